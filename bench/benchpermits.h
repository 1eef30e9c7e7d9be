/*
 * Fills the permit table at path with rows permits in one transaction, binding all twenty columns
 * from fixed lists picked at random; the issue date is 2015-01-01 plus r modulo 3,650 days, so
 * dates rise with entry order and start again every 3,650 rows, and the start and end texts follow
 * it by 30 and 400 days. No annex lines are written.
 */
#pragma once
// Permits for the benchmarks: every column filled as an office fills it,
// issue dates spread over ten years from 2015.

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

inline void fillPermits(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    // Twenty positional parameters, matching the bind indexes 1 to 20 below.
    sqlite3_prepare_v2(db,
                       "insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,htjg,kcdw,sjdw,sgdw,jldw,kcdwxmfzr,sjdwxmfzr,"
                       "sgdwxmfzr,zjlgcs,kgrq,jgrq,bz,zjbh,czy) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    const QStringList cities = {"江北区", "渝中区", "南岸区", "沙坪坝区", "九龙坡区", "渝北区", "巴南区", "北碚区"};
    const QStringList owners = {"重庆市城市建设投资有限公司", "重庆龙湖地产发展有限公司", "重庆市第一人民医院",
                                "重庆大学", "重庆市江北区教育委员会", "重庆万科房地产有限公司",
                                "重庆市交通开发投资集团", "重庆两江新区开发投资集团有限公司"};
    const QStringList projects = {"滨江花园", "观音桥商业中心", "第二实验小学教学楼", "人民医院住院部大楼",
                                  "两江新城安置房", "科技产业园研发楼", "中央公园住宅小区", "体育馆改造工程"};
    const QStringList survey = {"重庆市勘测院", "中冶赛迪工程技术股份有限公司", "重庆市地质矿产勘查开发局"};
    const QStringList design = {"重庆市设计院", "中国建筑西南设计研究院有限公司", "重庆大学建筑规划设计研究总院"};
    const QStringList build = {"中国建筑第八工程局有限公司", "重庆建工集团股份有限公司", "重庆城建控股（集团）有限责任公司",
                               "中铁二十局集团有限公司"};
    const QStringList supervise = {"重庆赛迪工程咨询有限公司", "重庆联盛建设项目管理有限公司", "重庆华兴工程咨询有限公司"};
    const QStringList people = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵强", "黄敏", "周杰", "吴婷"};
    const QStringList scale = {"框架六层", "框剪十八层", "砖混三层", "钢结构单层", "框剪三十二层"};
    // The global generator is seeded anew each run, so names and sums differ between runs while
    // dates, numbers and counts repeat.
    auto *rnd = QRandomGenerator::global();
    // A uniform index in [0, size) of the list.
    auto pick = [&](const QStringList &l) { return l[rnd->bounded(int(l.size()))]; };
    auto bind = [&](int i, const QString &s) {
        const QByteArray b = s.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since b is gone when the lambda returns.
        sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
    };
    const QDate start(2015, 1, 1);
    for (int r = 0; r < rows; ++r) {
        // Row 3,650 wraps back to 2015-01-01; row 400 gets 2016-02-05.
        const QDate d = start.addDays(r % 3650);
        bind(1, QStringLiteral("500105%1").arg(r, 8, 10, QLatin1Char('0')));
        bind(2, d.toString(Qt::ISODate));
        bind(3, pick(owners));
        // Row 45 ends in 6号楼 (45 % 40 + 1).
        bind(4, pick(projects) + QString::number(r % 40 + 1) + QStringLiteral("号楼"));
        bind(5, pick(cities) + QStringLiteral("建新北路") + QString::number(r % 300 + 1) + QStringLiteral("号"));
        bind(6, pick(scale));
        // Contract price from 0.0 to 9,999.9.
        sqlite3_bind_double(st, 7, rnd->bounded(100000) / 10.0);
        bind(8, pick(survey));
        bind(9, pick(design));
        bind(10, pick(build));
        bind(11, pick(supervise));
        bind(12, pick(people));
        bind(13, pick(people));
        bind(14, pick(people));
        bind(15, pick(people));
        // For 2015-01-01 these read 2015年1月31日 and 2016年2月5日.
        bind(16, d.addDays(30).toString(QStringLiteral("yyyy年M月d日")));
        bind(17, d.addDays(400).toString(QStringLiteral("yyyy年M月d日")));
        // A note on every seventh row, those with r % 7 zero; the rest are empty.
        bind(18, r % 7 ? QString() : QStringLiteral("变更建设单位，重新核发"));
        // Number by the issue year and r % 1000, so it repeats within a year.
        bind(19, QStringLiteral("渝建施字（%1）%2号").arg(d.year()).arg(r % 1000));
        bind(20, pick(people));
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
