// Business statistics over a large file: builds permits with three annex
// lines each in a file laid out as an earlier build made it, times its
// upgrade on opening, then times the statistics window's "统计" over the whole
// range (statement, grid load, footers) beside the same grouping over sgxkz
// alone, and prints both and their ratio.
// Usage: bench_account [permits]   (default 1,000,000)
#include "bench/benchdata.h"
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
#include <QTemporaryDir>
#include <sqlite3.h>
#include <cstdio>

namespace {

using Bench::check;
using Bench::exec;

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

// The same grouping over sgxkz alone, stepped straight through SQLite.
double groupOverTable(Connection *c, int *groups)
{
    sqlite3 *db = engineHandle(c);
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
        Bench::fillPermits(db, permits, false);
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
