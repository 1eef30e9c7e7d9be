#pragma once
// What the benchmarks share: SQLite calls that end the program on an error,
// and a file filled with permits as an office keeps them.

#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace Bench {

inline void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

inline void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

inline void bindText(sqlite3_stmt *st, int i, const QString &s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Permits over thirty years, three annex lines each, in one transaction;
// only the columns every layout has are written. With `scattered` the issue
// dates are not in the order the permits were entered (as after years of
// late entries or a restore), else they rise with it.
inline void fillPermits(sqlite3 *db, int permits, bool scattered)
{
    exec(db, "BEGIN");
    sqlite3_stmt *p = nullptr, *l = nullptr;
    check(sqlite3_prepare_v2(db,
                             "insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,htjg,kcdw,sjdw,sgdw,jldw,kcdwxmfzr,"
                             "sjdwxmfzr,sgdwxmfzr,zjlgcs,kgrq,jgrq,bz,zjbh,czy) "
                             "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,'张伟','王芳','李娜','刘洋','2020年3月',"
                             "'2022年6月','',?12,'管理员')",
                             -1, &p, nullptr),
          db, "prepare permit");
    check(sqlite3_prepare_v2(db,
                             "insert into sgxkz_fj(bh,jsdw,gcmc,jsdz,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,czy) "
                             "values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,'管理员')",
                             -1, &l, nullptr),
          db, "prepare line");
    const QDate start(1996, 1, 1);
    const QStringList scale = {"框架六层", "框剪十八层", "砖混三层", "钢结构单层", "框剪三十二层"};
    for (int r = 0; r < permits; ++r) {
        const QString bh = QStringLiteral("500105%1").arg(r, 8, 10, QLatin1Char('0'));
        const QString owner = QStringLiteral("重庆建设单位%1有限公司").arg((r * 7919) % 20000);
        const QString project = QStringLiteral("滨江花园%1号楼").arg(r % 40 + 1);
        const QString address = QStringLiteral("建新北路%1号").arg(r % 300 + 1);
        bindText(p, 1, bh);
        const qint64 day = scattered ? (qint64(r) * 7919) % permits : r;
        bindText(p, 2, start.addDays(day * 10950 / permits).toString(Qt::ISODate));
        bindText(p, 3, owner);
        bindText(p, 4, project);
        bindText(p, 5, address);
        bindText(p, 6, scale[r % scale.size()]);
        sqlite3_bind_double(p, 7, (r % 100000) / 10.0);
        bindText(p, 8, QStringLiteral("勘察单位%1").arg(r % 30));
        bindText(p, 9, QStringLiteral("设计单位%1").arg(r % 200));
        bindText(p, 10, QStringLiteral("施工单位%1").arg(r % 1500));
        bindText(p, 11, QStringLiteral("监理单位%1").arg(r % 300));
        bindText(p, 12, QStringLiteral("渝建施%1").arg(r));
        check(sqlite3_step(p), db, "insert permit");
        sqlite3_reset(p);
        for (int x = 1; x <= 3; ++x) {
            bindText(l, 1, bh);
            bindText(l, 2, owner);
            bindText(l, 3, project);
            bindText(l, 4, address);
            sqlite3_bind_int(l, 5, x);
            bindText(l, 6, QStringLiteral("%1号楼").arg(x));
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

} // namespace Bench
