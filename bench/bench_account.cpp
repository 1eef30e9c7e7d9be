// Business statistics over a large file: builds permits with three annex
// lines each in a file laid out as an earlier build made it, times its
// upgrade on opening, then times the statistics window's "统计" over the whole
// range (statement, grid load, footers) beside the same grouping over sgxkz
// alone, and prints both and their ratio.
// Usage: bench_account [permits]   (default 1,000,000)
#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/datagrid.h"
#include "records/unitpaperaccount.h"
#include "shell/dataunit.h"
#include "shell/newdatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <cstdio>

namespace {

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// The layout of an earlier build: no kept totals, the view sums the lines.
void makeEarlierLayout(sqlite3 *db)
{
    exec(db, "DROP TRIGGER sgxkz_fj_ai; DROP TRIGGER sgxkz_fj_ad; DROP TRIGGER sgxkz_fj_au;"
             "DROP TRIGGER sgxkz_ai; DROP TRIGGER sgxkz_au_bh; DROP VIEW v_sgxkz;"
             "ALTER TABLE sgxkz DROP COLUMN jjmj; ALTER TABLE sgxkz DROP COLUMN jjmj_up;"
             "ALTER TABLE sgxkz DROP COLUMN jjmj_dn;"
             "CREATE VIEW v_sgxkz AS SELECT s.cid, s.bh, s.fzrq, s.jsdw, s.gcmc, s.jsdz, s.jsgm, s.htjg,"
             " s.kcdw, s.sjdw, s.sgdw, s.jldw, s.kcdwxmfzr, s.sjdwxmfzr, s.sgdwxmfzr,"
             " s.zjlgcs, s.kgrq, s.jgrq, s.bz, s.zjbh, s.czy, s.czsj,"
             " coalesce((SELECT sum(f.jjmj) FROM sgxkz_fj f WHERE f.bh = s.bh), 0) AS jjmj,"
             " coalesce((SELECT sum(f.jjmj_up) FROM sgxkz_fj f WHERE f.bh = s.bh), 0) AS jjmj_up,"
             " coalesce((SELECT sum(f.jjmj_dn) FROM sgxkz_fj f WHERE f.bh = s.bh), 0) AS jjmj_dn"
             " FROM sgxkz s; PRAGMA user_version = 0;");
}

void fill(sqlite3 *db, int permits)
{
    exec(db, "BEGIN");
    sqlite3_stmt *p = nullptr, *l = nullptr;
    check(sqlite3_prepare_v2(db,
                             "insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,htjg,kcdw,sjdw,sgdw,jldw,czy) "
                             "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,'管理员')",
                             -1, &p, nullptr),
          db, "prepare permit");
    check(sqlite3_prepare_v2(db,
                             "insert into sgxkz_fj(bh,jsdw,gcmc,jsdz,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,czy) "
                             "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,'管理员')",
                             -1, &l, nullptr),
          db, "prepare line");
    auto text = [](sqlite3_stmt *st, int i, const QString &s) {
        const QByteArray b = s.toUtf8();
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    const QDate start(1996, 1, 1); // thirty years of permits
    const QStringList scale = {"框架六层", "框剪十八层", "砖混三层", "钢结构单层", "框剪三十二层"};
    for (int r = 0; r < permits; ++r) {
        const QString bh = QStringLiteral("500105%1").arg(r, 8, 10, QLatin1Char('0'));
        const QString owner = QStringLiteral("重庆建设单位%1有限公司").arg((r * 7919) % 20000);
        const QString project = QStringLiteral("滨江花园%1号楼").arg(r % 40 + 1);
        const QString address = QStringLiteral("建新北路%1号").arg(r % 300 + 1);
        text(p, 1, bh);
        text(p, 2, start.addDays(qint64(r) * 10950 / permits).toString(Qt::ISODate));
        text(p, 3, owner);
        text(p, 4, project);
        text(p, 5, address);
        text(p, 6, scale[r % scale.size()]);
        sqlite3_bind_double(p, 7, (r % 100000) / 10.0);
        text(p, 8, QStringLiteral("勘察单位%1").arg(r % 30));
        text(p, 9, QStringLiteral("设计单位%1").arg(r % 200));
        text(p, 10, QStringLiteral("施工单位%1").arg(r % 1500));
        text(p, 11, QStringLiteral("监理单位%1").arg(r % 300));
        check(sqlite3_step(p), db, "insert permit");
        sqlite3_reset(p);
        for (int x = 1; x <= 3; ++x) {
            text(l, 1, bh);
            text(l, 2, owner);
            text(l, 3, project);
            text(l, 4, address);
            sqlite3_bind_int(l, 5, x);
            text(l, 6, QStringLiteral("%1号楼").arg(x));
            const double up = (r % 997) * 3.5 + x, dn = x == 1 ? (r % 13) * 10.25 : 0;
            sqlite3_bind_double(l, 7, up + dn);
            sqlite3_bind_double(l, 8, up);
            sqlite3_bind_double(l, 9, dn);
            sqlite3_bind_int(l, 10, 6 + x);
            sqlite3_bind_int(l, 11, 6);
            sqlite3_bind_int(l, 12, x);
            check(sqlite3_step(l), db, "insert line");
            sqlite3_reset(l);
        }
    }
    sqlite3_finalize(p);
    sqlite3_finalize(l);
    exec(db, "COMMIT");
}

sqlite3 *handleOf(Connection *c)
{
    return *static_cast<sqlite3 **>(c->database().driver()->handle().data());
}

// The same grouping over sgxkz alone, stepped straight through SQLite.
double groupOverTable(Connection *c, int *groups)
{
    sqlite3 *db = handleOf(c);
    sqlite3_stmt *st = nullptr;
    QElapsedTimer t;
    t.start();
    check(sqlite3_prepare_v2(db,
                             "select jsdw as xm,count(*) as cnt,sum(htjg) as je from sgxkz "
                             "where fzrq>=?1 and fzrq<=?2 group by jsdw",
                             -1, &st, nullptr),
          db, "prepare grouping");
    sqlite3_bind_text(st, 1, "1990-01-01", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "2030-12-31", -1, SQLITE_STATIC);
    int n = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        ++n;
    check(rc, db, "grouping");
    sqlite3_finalize(st);
    *groups = n;
    return t.nsecsElapsed() / 1e6;
}

double windowRun(Tfrmpaperaccount &w)
{
    QElapsedTimer t;
    t.start();
    w.btnfind->click(); // statement, grid load, footers
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setupApplication(app, QStringLiteral("bench"));
    const int permits = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("licensedb.dll"));
    createDatabase(path, QString(), false);
    QElapsedTimer t;
    {
        sqlite3 *db = nullptr;
        check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
        makeEarlierLayout(db);
        t.start();
        fill(db, permits);
        std::printf("built %d permits, %d lines (earlier layout): %.1f s\n", permits, permits * 3,
                    t.nsecsElapsed() / 1e9);
        sqlite3_close(db);
    }

    t.restart();
    Tdatam::setProgramFolderOverride(dir.path());
    Tdatam module(nullptr, path); // opening upgrades the file
    std::printf("upgrade on opening (totals of every permit): %.1f s\n", t.nsecsElapsed() / 1e9);

    Tfrmpaperaccount w;
    w.dtp_rq1->setDate(QDate(1990, 1, 1));
    w.dtp_rq2->setDate(QDate(2030, 12, 31));
    w.cmb_categ->setCurrentIndex(0);

    int groups = 0;
    double best[2] = {1e300, 1e300};
    for (int round = 0; round < 3; ++round) {
        const double table = groupOverTable(module.kvxDB, &groups);
        const double window = windowRun(w);
        std::printf("round %d: grouping over sgxkz alone %.0f ms, window's 统计 %.0f ms\n", round + 1, table, window);
        best[0] = std::min(best[0], table);
        best[1] = std::min(best[1], window);
    }
    std::printf("groups: %d (window %d); footer 业务宗数 %s, 合同金额 %s, 建筑面积 %s\n", groups,
                w.DBGridEh1->rowCount(), qPrintable(w.DBGridEh1->footerText(1)),
                qPrintable(w.DBGridEh1->footerText(2)), qPrintable(w.DBGridEh1->footerText(3)));
    std::printf("best: sgxkz alone %.0f ms, window %.0f ms, ratio %.2f (goal <= 1.50)\n", best[0], best[1],
                best[1] / best[0]);

    // What keeping the totals costs a write: lines of new permits, one transaction each.
    Query q(module.kvxDB);
    const int writes = 300;
    t.restart();
    for (int i = 0; i < writes; ++i) {
        Transaction tr(module.kvxDB);
        q.sql().clear();
        q.sql().add(QStringLiteral("insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values(:bh,4,1,1,0)"));
        q.setParam(QStringLiteral("bh"), QStringLiteral("500105%1").arg(i * 997, 8, 10, QLatin1Char('0')));
        q.execSql();
        tr.commit();
    }
    std::printf("line insert with kept totals: %.2f ms each (own transaction, includes the disk sync)\n",
                t.nsecsElapsed() / 1e6 / writes);
    Tdatam::setProgramFolderOverride(QString());
    return 0;
}
