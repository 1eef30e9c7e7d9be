// What altering, renumbering and deleting a permit costs with its annex
// lines, and what a search and the statistics over most permits cost, each
// beside a baseline from the same run:
//  1. a permit with 0, 1,000 and 5,000 lines altered (number kept),
//     renumbered and deleted through the permit store, beside the same
//     statements with the triggers of the build before (a file of its own,
//     run straight through SQLite);
//  2. 缮证查询's 查找 (rows and footers shown) and 业务统计's 统计 over every
//     permit and over one month, at 100,000 and 1,000,000 permits whose
//     issue dates are not in the order they were entered, beside the sqlite3
//     shell running the statements the program ran before (today's), and
//     the program's own query with today's statement.
// Usage: bench_permits [largest permit count [changes|searches]]
// (default 1,000,000, both parts)
// Needs the sqlite3 shell (scripts/install-deps.sh installs it).
#include "bench/benchdata.h"
#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "records/permitstatistics.h"
#include "records/permitstore.h"
#include "records/unitPaperAppend.h"
#include "records/unitpaperaccount.h"
#include "records/unitpaperalter.h"
#include "records/unitpaperdelete.h"
#include "records/unitpaperfind.h"
#include "shell/dataunit.h"
#include "shell/newdatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Bench::check;
using Bench::exec;
using Bench::bindText;

// Opens the file without the program's module, ending the program through check if it fails; the
// five-second busy timeout lets a write wait for a lock held by another connection on the same
// file, such as the module's connection on the changes file, instead of failing at once.
sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Runs `work` `rounds` times; the fastest, in milliseconds.
double best(int rounds, const std::function<void()> &prepare, const std::function<void()> &work)
{
    // Starts so high that the first round always replaces it; with zero rounds the result stays
    // 1e300.
    double fastest = 1e300;
    for (int i = 0; i < rounds; ++i) {
        // prepare runs before the timer starts, so building a fresh permit for each round is not
        // counted; only work is timed.
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        fastest = std::min(fastest, t.nsecsElapsed() / 1e6);
    }
    return fastest;
}

// ------------------------------------------------------------ 1. the changes

// The triggers of the build before: every line an update touches re-sums
// its permit, also when nothing of it changes.
const char *const kTriggersBefore = R"sql(
DROP TRIGGER sgxkz_fj_au; DROP TRIGGER sgxkz_au_bh;
CREATE TRIGGER sgxkz_fj_au AFTER UPDATE OF bh, jjmj, jjmj_up, jjmj_dn ON sgxkz_fj
BEGIN
    UPDATE sgxkz SET (jjmj, jjmj_up, jjmj_dn) =
        (SELECT coalesce(sum(f.jjmj), 0), coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0)
         FROM sgxkz_fj f WHERE f.bh = sgxkz.bh)
    WHERE bh = old.bh OR bh = new.bh;
END;
CREATE TRIGGER sgxkz_au_bh AFTER UPDATE OF bh ON sgxkz
BEGIN
    UPDATE sgxkz SET (jjmj, jjmj_up, jjmj_dn) =
        (SELECT coalesce(sum(f.jjmj), 0), coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0)
         FROM sgxkz_fj f WHERE f.bh = new.bh)
    WHERE cid = new.cid;
END;
)sql";

// Other permits around the one measured, with three lines each.
void addNeighbours(sqlite3 *db, int permits)
{
    // One transaction for all neighbours, so the 2,000 permits cost one commit instead of one disk
    // sync each.
    exec(db, "BEGIN");
    for (int r = 0; r < permits; ++r) {
        // Each neighbour's three lines sum to jjmj 35 (10+20+5), jjmj_up 30 (10+15+5) and jjmj_dn
        // 5; the lines go in before their permit, the same order addPermit uses.
        const QString sql = QStringLiteral(
                                "insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values('N%1',1,10,10,0),('N%1',2,20,15,5),('N%1',3,5,5,0);"
                                "insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz) values('N%1','2020-01-01','建设单位','工程','地址');")
                                .arg(r);
        exec(db, sql.toUtf8().constData());
    }
    exec(db, "COMMIT");
}

// A permit numbered bh with `lines` lines; its cid.
qint64 addPermit(sqlite3 *db, const QString &bh, int lines, const QDate &fzrq = QDate(2026, 3, 1))
{
    // Lines and permit go in one transaction; the rowid returned is the sgxkz row's, since that
    // insert is the last one before COMMIT, and the callers use it as the cid.
    exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "insert into sgxkz_fj(bh,jsdw,gcmc,jsdz,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,bz) "
                             "values(?1,'重庆建设单位','滨江花园','建新北路1号',?2,?3,?4,?5,?6,7,6,1,'备注')",
                             -1, &st, nullptr),
          db, "prepare line");
    for (int x = 1; x <= lines; ++x) {
        bindText(st, 1, bh);
        sqlite3_bind_int(st, 2, x);
        bindText(st, 3, QStringLiteral("%1号楼").arg(x));
        sqlite3_bind_double(st, 4, x * 3.5 + 10.25);
        sqlite3_bind_double(st, 5, x * 3.5);
        sqlite3_bind_double(st, 6, 10.25);
        check(sqlite3_step(st), db, "insert line");
        // Reset keeps the bindings, but every one is bound again on the next pass anyway.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // bh and the date are spliced into the text, so a number holding a quote would break the
    // statement; the default date 2026-03-01 is the one alterBefore writes back.
    const QString permit = QStringLiteral("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,htjg,bz,czy) values('%1',"
                                          "'%2','重庆建设单位','滨江花园','建新北路1号','框架六层',120.5,'备注','管理员')")
                               .arg(bh, fzrq.toString(Qt::ISODate));
    exec(db, permit.toUtf8().constData());
    exec(db, "COMMIT");
    return sqlite3_last_insert_rowid(db);
}

// The statements the program ran before for an alter (number `bh` written)
// and a delete, straight through SQLite.
void alterBefore(sqlite3 *db, qint64 cid, const QString &oldBh, const QString &bh)
{
    // IMMEDIATE takes the write lock at BEGIN. sqlite3_exec runs all three statements, the select
    // with its rows dropped; setting bh on every line fires the old sgxkz_fj_au once per line,
    // each re-summing the permit, even when bh equals oldBh, since an UPDATE OF trigger fires
    // whenever the column is in the SET list.
    exec(db, "BEGIN IMMEDIATE");
    const QString sql = QStringLiteral(
        "select bh from sgxkz where cid=%1;"
        "update sgxkz set bh='%2',fzrq='2026-03-01',jsdw='重庆建设单位',gcmc='滨江花园',jsdz='建新北路1号',jsgm='框架六层',"
        "htjg=120.5,kcdw='',sjdw='',sgdw='',jldw='',kcdwxmfzr='',sjdwxmfzr='',sgdwxmfzr='',zjlgcs='',kgrq='',jgrq='',"
        "bz='备注',zjbh='' where cid=%1;"
        "update sgxkz_fj set bh='%2',jsdw='重庆建设单位',gcmc='滨江花园',jsdz='建新北路1号',bz='备注' where bh='%3';")
                            .arg(cid)
                            .arg(bh, oldBh);
    exec(db, sql.toUtf8().constData());
    exec(db, "COMMIT");
}

// The same shape for a delete: the two selects run with their results dropped, then the lines go
// before the permit.
void deleteBefore(sqlite3 *db, qint64 cid, const QString &bh)
{
    exec(db, "BEGIN IMMEDIATE");
    const QString sql = QStringLiteral("select bh from sgxkz where cid=%1;"
                                       "select count(*) from sgxkz where bh='%2' and cid<>%1;"
                                       "delete from sgxkz_fj where bh='%2';"
                                       "delete from sgxkz where cid=%1;")
                            .arg(cid)
                            .arg(bh);
    exec(db, sql.toUtf8().constData());
    exec(db, "COMMIT");
}

// Answers every question 确定, as the clerk does.
class Confirm : public Dialogs::Script {
public:
    // Every question gets 确定, and a file question gets an empty name.
    Dialogs::Answer answer(const Dialogs::Shown &) override { return Dialogs::Answer::Ok; }
    QString fileName(const Dialogs::Shown &) override { return QString(); }
};

// 修改缮证 listing the one permit of its day: 修改, 保存 in the entry
// window, which is then closed, and the list found again, as the clerk does.
double alterInWindow(const QDate &day)
{
    // Both dates set to one day, so the list holds only the permit added for that day.
    Tfrmpaperalter w;
    w.dtp_rq1->setDate(day);
    w.dtp_rq2->setDate(day);
    w.btnfind->click();
    // Queued before the click, the zero timer fires in the event loop the entry window runs while
    // btnalter->click has not returned; it finds that window as the active modal widget, saves and
    // closes it, so the time covers opening, saving, closing and the search again.
    QTimer::singleShot(0, [] {
        if (auto *entry = qobject_cast<TfrmPaperAppend *>(QApplication::activeModalWidget())) {
            entry->btnsave->click();
            entry->close();
        }
    });
    QElapsedTimer t;
    t.start();
    w.btnalter->click();
    return t.nsecsElapsed() / 1e6;
}

// 删除缮证 listing the one permit of its day: 删除, 确定, the list found again.
double deleteInWindow(const QDate &day)
{
    // No timer is needed here: the Confirm script answers the delete question.
    Tfrmpaperdelete w;
    w.dtp_rq1->setDate(day);
    w.dtp_rq2->setDate(day);
    w.btnfind->click();
    QElapsedTimer t;
    t.start();
    w.btndelete->click();
    return t.nsecsElapsed() / 1e6;
}

// Three files from one schema: the changes file keeps the current triggers, the before file gets
// the old two, and the bare file has none.
void benchChanges(const QString &folder)
{
    std::printf("\n1. Altering, renumbering and deleting a permit (best of 3, each its own transaction with "
                "the disk sync; 2,000 other permits in the file).\n   program: the permit store; before: the "
                "statements and triggers of the build before; no triggers: the statements alone, in a file\n"
                "   without any trigger (what writing the rows costs by itself)\n");
    const QString now = folder + QStringLiteral("/changes.dll"), before = folder + QStringLiteral("/before.dll"),
                  bare = folder + QStringLiteral("/bare.dll");
    for (const QString &file : {now, before, bare}) {
        createDatabase(file, QString(), false);
        sqlite3 *db = openRaw(file);
        // kTriggersBefore drops the current sgxkz_fj_au and sgxkz_au_bh by name before recreating
        // them, and exec ends the program if either is missing.
        if (file == before)
            exec(db, kTriggersBefore);
        // All five triggers go, so the bare column measures the row writes alone.
        if (file == bare)
            exec(db, "DROP TRIGGER sgxkz_fj_ai; DROP TRIGGER sgxkz_fj_ad; DROP TRIGGER sgxkz_fj_au;"
                     "DROP TRIGGER sgxkz_ai; DROP TRIGGER sgxkz_au_bh;");
        addNeighbours(db, 2000);
        sqlite3_close(db);
    }
    // Separate connections on the before and bare files carry the old statements; the store never
    // touches them.
    sqlite3 *old = openRaw(before), *none = openRaw(bare);

    // The store writes through the module's connection; raw is a second connection on the same
    // file that adds the permits, relying on the busy timeout if the two meet on a lock.
    Tdatam module(nullptr, now);
    PermitStore store(module.kvxDB);
    sqlite3 *raw = openRaw(now);
    std::printf("%-6s | %-21s | %-33s | %-33s\n", "lines", "alter, number kept", "renumber", "delete");
    std::printf("%-6s | %-10s %-10s | %-10s %-10s %-11s | %-10s %-10s %-11s   (ms)\n", "", "program", "before",
                "program", "before", "no triggers", "program", "before", "no triggers");
    // The 0-line times of the store's alter, renumber and delete, the divisors of the 5,000-line
    // ratios.
    double base[3] = {0, 0, 0};
    for (const int lines : {0, 1000, 5000}) {
        const QString bh = QStringLiteral("B%1").arg(lines);
        qint64 cid = 0, oldCid = 0, bareCid = 0;
        Permit p;
        RowImage read;
        double t[8];
        int round = 0;
        // Each round adds a new permit to all three files, so every timed change works on an
        // untouched one; round runs across all eight measurements, so 1,000 lines makes B1000-0 to
        // B1000-23. p and read come from the store's load of the new cid.
        const auto fresh = [&] {
            const QString n = QStringLiteral("%1-%2").arg(bh).arg(round++);
            cid = addPermit(raw, n, lines);
            oldCid = addPermit(old, n, lines);
            bareCid = addPermit(none, n, lines);
            p = *store.load(cid, &read);
        };
        // Appended to the number, B1000-3 becoming B1000-3-新, to measure a renumber.
        const QString renumbered = QStringLiteral("-新");
        // The save of an unchanged permit, as 修改缮证 saves it.
        t[0] = best(3, fresh, [&] { store.update(p, read); });
        // Old number passed as the new one: the number-kept alter, whose line update still fires
        // the old trigger per line.
        t[1] = best(3, fresh, [&] { alterBefore(old, oldCid, p.bh, p.bh); });
        t[2] = best(3, fresh, [&] {
            Permit q = p;
            q.bh += renumbered;
            store.update(q, read);
        });
        t[3] = best(3, fresh, [&] { alterBefore(old, oldCid, p.bh, p.bh + renumbered); });
        t[4] = best(3, fresh, [&] { alterBefore(none, bareCid, p.bh, p.bh + renumbered); });
        // Each delete removes the permit fresh just added, so no round deletes a permit already
        // gone.
        t[5] = best(3, fresh, [&] { store.remove(cid); });
        t[6] = best(3, fresh, [&] { deleteBefore(old, oldCid, p.bh); });
        t[7] = best(3, fresh, [&] { deleteBefore(none, bareCid, p.bh); });
        if (lines == 0) {
            base[0] = t[0];
            base[1] = t[2];
            base[2] = t[5];
        }
        std::printf("%-6d | %-10.1f %-10.1f | %-10.1f %-10.1f %-11.1f | %-10.1f %-10.1f %-11.1f\n", lines, t[0], t[1],
                    t[2], t[3], t[4], t[5], t[6], t[7]);
        // A ratio of 1.00× would mean 5,000 lines cost nothing over none; 4 ms at 0 lines and 6 ms
        // at 5,000 prints 1.50×.
        if (lines == 5000)
            std::printf("5,000 lines against none, permit store: alter %.2f×, renumber %.2f×, delete %.2f×\n",
                        t[0] / base[0], t[2] / base[1], t[5] / base[2]);
    }

    // The same as the clerk does it, in the windows.
    std::printf("In the windows (the entry window's 保存 in 修改缮证; 删除 in 删除缮证, each with its search again):\n");
    std::printf("%-6s | %-20s | %-20s\n", "lines", "修改缮证 保存 (ms)", "删除缮证 删除 (ms)");
    cur_uid = QStringLiteral("admin");
    Confirm confirm;
    // Dialogs are answered by confirm until the script is cleared after the loop.
    Dialogs::setScript(&confirm);
    double window[2] = {0, 0};
    // Two fresh days per round from 2027-01-01, later than every other permit's date, so each
    // window lists one permit: round 0 adds W1 on 2027-01-01 and W2 on 2027-01-02, round 1 W3 and
    // W4.
    int day = 0;
    for (const int lines : {0, 1000, 5000}) {
        // The best of three rounds, so both start above any time.
        double t[2] = {1e300, 1e300};
        for (int round = 0; round < 3; ++round) {
            const QDate alterDay = QDate(2027, 1, 1).addDays(day++), deleteDay = QDate(2027, 1, 1).addDays(day++);
            addPermit(raw, QStringLiteral("W%1").arg(day - 1), lines, alterDay);
            addPermit(raw, QStringLiteral("W%1").arg(day), lines, deleteDay);
            t[0] = std::min(t[0], alterInWindow(alterDay));
            t[1] = std::min(t[1], deleteInWindow(deleteDay));
        }
        // The 0-line window times, divisors of the 5,000-line ratio.
        if (lines == 0)
            std::copy(t, t + 2, window);
        std::printf("%-6d | %-20.1f | %-20.1f\n", lines, t[0], t[1]);
        if (lines == 5000)
            std::printf("5,000 lines against none, in the windows: alter %.2f×, delete %.2f× (goal <= 1.5)\n",
                        t[0] / window[0], t[1] / window[1]);
    }
    // Cleared so that later dialogs are no longer answered by confirm.
    Dialogs::setScript(nullptr);
    sqlite3_close(raw);
    sqlite3_close(old);
    sqlite3_close(none);
}

// ------------------------------------------------- 2. searches and statistics

const QString kSearchBefore = QStringLiteral("select * from v_sgxkz where fzrq>='%1' and fzrq<='%2';");
// '%1' and '%2' are filled with arg for the shell, or turned into :rq1 and :rq2 for the program's
// query.
const QString kStatisticsBefore =
    QStringLiteral("select jsdw as xm,count(*) as cnt,sum(htjg) as je,sum(jjmj) as mj,sum(jjmj_up) as mj_up,"
                   "sum(jjmj_dn) as mj_dn  from v_sgxkz where fzrq>='%1' and fzrq<='%2' group by jsdw;");

// The sqlite3 shell running a statement, its rows written to /dev/null.
double shell(const QString &path, const QString &statement)
{
    // The time includes starting the process and opening the file as well as the statement; -batch
    // runs it without prompts, and a failure or non-zero exit ends the program.
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, statement});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
}

// The program's own query with a statement, all rows read.
double programQuery(Connection *c, const QString &statement, const QDate &from, const QDate &to)
{
    // The dates bind as ISO text, so comparing them with fzrq as strings follows date order; only
    // open is timed.
    Query q(c);
    q.sql().add(statement);
    q.setParam(QStringLiteral("rq1"), from.toString(Qt::ISODate));
    q.setParam(QStringLiteral("rq2"), to.toString(Qt::ISODate));
    QElapsedTimer t;
    t.start();
    q.open();
    return t.nsecsElapsed() / 1e6;
}

// Events the click posted are handled inside the timing, so the measure covers what the click sets
// going.
double click(QPushButton *b)
{
    QElapsedTimer t;
    t.start();
    b->click(); // statement, grid load, footers
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

// One file per count, licensedb-100000.dll for 100,000 permits.
void benchSearches(const QString &folder, int permits)
{
    const QString path = folder + QStringLiteral("/licensedb-%1.dll").arg(permits);
    createDatabase(path, QString(), false);
    QElapsedTimer t;
    t.start();
    {
        // Filled with the triggers away; the program puts them back, totals
        // recomputed, when it opens the file.
        sqlite3 *db = openRaw(path);
        // With the triggers gone, filling a million permits does no per-line re-sum.
        exec(db, "DROP TRIGGER sgxkz_fj_ai; DROP TRIGGER sgxkz_fj_ad; DROP TRIGGER sgxkz_fj_au;"
                 "DROP TRIGGER sgxkz_ai; DROP TRIGGER sgxkz_au_bh;");
        // Scattered, the issue dates do not rise with the order the rows were entered.
        Bench::fillPermits(db, permits, true);
        sqlite3_close(db);
    }
    std::printf("\n2. %d permits, %d lines (issue dates out of entry order): built in %.1f s", permits, permits * 3,
                t.nsecsElapsed() / 1e9);
    t.restart();
    // Opening through the module is timed, as it puts the triggers back and recomputes the totals.
    Tdatam module(nullptr, path);
    std::printf(", opened (triggers put back, totals summed) in %.1f s\n", t.nsecsElapsed() / 1e9);

    Tfrmpaperfind find;
    Tfrmpaperaccount account;
    // Category 0, the same 0 passed to PermitStatistics::run below, so the window and the captured
    // statement group alike.
    account.cmb_categ->setCurrentIndex(0);
    struct Range {
        const char *name;
        QDate from, to;
    };
    // 1990 to 2030 covers every date fillPermits writes, from 1996 through thirty years on.
    const Range ranges[] = {{"every permit", QDate(1990, 1, 1), QDate(2030, 12, 31)},
                            {"one month", QDate(2010, 3, 1), QDate(2010, 3, 31)}};
    std::printf("%-13s %-10s | %-14s %-14s %-18s %-18s | %s\n", "range", "", "program (ms)", "sqlite3 today",
                "program's query", "query, today's", "program / sqlite3");
    for (const Range &r : ranges) {
        find.dtp_rq1->setDate(r.from);
        find.dtp_rq2->setDate(r.to);
        account.dtp_rq1->setDate(r.from);
        account.dtp_rq2->setDate(r.to);
        const QString from = r.from.toString(Qt::ISODate), to = r.to.toString(Qt::ISODate);
        // The program's statement for this range, built from the store's own range condition.
        const QString searchNow = PermitStore::searchFirstLine(PermitStore::Source::View,
                                                               PermitStore(module.kvxDB).rangeCondition(r.from, r.to));
        // run fills the query's statement; its text is kept as the program's statistics statement
        // and the query is closed.
        Query stats(module.kvxDB);
        PermitStatistics::run(&stats, 0, r.from, r.to);
        const QString statisticsNow = stats.sql().text();
        stats.close();
        // From here on, best names this array and hides the best function.
        double best[2][4];
        std::fill(&best[0][0], &best[0][0] + 8, 1e300);
        for (int round = 0; round < 3; ++round) {
            // Columns per row: the window's 查找 or 统计, the shell with the old statement, the
            // program's query with its current statement, and the program's query with the old
            // one; for 统计 that is kStatisticsBefore with ';' removed and "fzrq>='%1'" turned into
            // "fzrq>=:rq1".
            const double s[2][4] = {
                {click(find.btnfind), shell(path, kSearchBefore.arg(from, to)),
                 programQuery(module.kvxDB, searchNow, r.from, r.to),
                 programQuery(module.kvxDB, PermitStore::searchFirstLine(PermitStore::Source::View), r.from, r.to)},
                {click(account.btnfind), shell(path, kStatisticsBefore.arg(from, to)),
                 programQuery(module.kvxDB, statisticsNow, r.from, r.to),
                 programQuery(module.kvxDB, QString(kStatisticsBefore).replace(QLatin1Char(';'), QString())
                                                .replace(QStringLiteral("'%1'"), QStringLiteral(":rq1"))
                                                .replace(QStringLiteral("'%2'"), QStringLiteral(":rq2")),
                              r.from, r.to)}};
            // The best of three for each of the eight cells.
            for (int k = 0; k < 2; ++k)
                for (int i = 0; i < 4; ++i)
                    best[k][i] = std::min(best[k][i], s[k][i]);
        }
        // The year of from tells the ranges apart: the every-permit range has the goal 0.80, the
        // month the old shell time itself.
        std::printf("%-13s %-10s | %-14.0f %-14.0f %-18.0f %-18.0f | %.2f (goal <= %s)\n", r.name, "查找",
                    best[0][0], best[0][1], best[0][2], best[0][3], best[0][0] / best[0][1],
                    r.from.year() == 1990 ? "0.80" : "today's");
        std::printf("%-13s %-10s | %-14.0f %-14.0f %-18.0f %-18.0f | %.2f (goal <= %s)\n", "", "统计", best[1][0],
                    best[1][1], best[1][2], best[1][3], best[1][0] / best[1][1],
                    r.from.year() == 1990 ? "0.60" : "today's");
    }
    // The grids keep the last search, so the counts are the one month's.
    std::printf("rows shown by 查找: %d, footer 发证日期 %s; groups shown by 统计: %d\n", find.DBGridEh1->rowCount(),
                qPrintable(find.DBGridEh1->footerText(1)), account.DBGridEh1->rowCount());
}

} // namespace

// Default 1,000,000 searches at 100,000 and 1,000,000; a second argument changes skips the
// searches, searches skips the changes, and anything else runs both.
int main(int argc, char **argv)
{
    // Offscreen, so the windows can be built and clicked without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setupApplication(app, QStringLiteral("bench"));
    const int largest = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QString part = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir dir;
    // The program folder points at the temporary directory for the run and is cleared before exit;
    // QTemporaryDir removes the directory when it goes out of scope.
    Tdatam::setProgramFolderOverride(dir.path());
    if (part != QLatin1String("searches"))
        benchChanges(dir.path());
    if (part != QLatin1String("changes"))
        for (const int permits : {largest / 10, largest})
            benchSearches(dir.path(), permits);
    Tdatam::setProgramFolderOverride(QString());
    return 0;
}
