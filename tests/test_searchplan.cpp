// Searches and statistics over most of the permits read the table in its own
// order; a narrow date range walks the date index. The rows are the same
// either way.
#include "records/permitstatistics.h"
#include "records/permitstore.h"
#include "tests/support/testsupport.h"

namespace {

// Day 0: permit P000 is issued on this date.
const QDate kFirst(2025, 1, 1);
constexpr int kPermits = 240;

// Permits issued one a day, entered in a scrambled order of their dates (as
// a restore or years of late entries leave them), with a line each.
void addPermits(const TestDatabase &db)
{
    Transaction t(db.module()->kvxDB);
    for (int i = 0; i < kPermits; ++i) {
        // 97 shares no factor with 240, so i from 0 to 239 gives each day exactly once, scrambled:
        // i=1 gives day 97, i=2 day 194, i=3 day 291-240=51.
        const int day = (i * 97) % kPermits;
        // Padded to three digits, so day 51 is P051 and the numbers sort as the days do.
        const QString bh = QStringLiteral("P%1").arg(day, 3, 10, QLatin1Char('0'));
        // jsdw cycles through seven values, gcmc is 路 on every third day and 楼 otherwise, and htjg
        // is half the day number.
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,htjg) values(?,?,?,?,?)",
                {bh, kFirst.addDays(day).toString(Qt::ISODate), QStringLiteral("建设单位%1").arg(day % 7),
                 day % 3 ? QStringLiteral("楼") : QStringLiteral("路"), day * 0.5});
        // jjmj and jjmj_up are a quarter of the day number; jjmj_dn is 0.
        db.exec("insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values(?,1,?,?,0)", {bh, day * 0.25, day * 0.25});
    }
    // All 480 inserts are committed together here.
    t.commit();
}

// How the engine runs a statement of the program: the details of its plan.
QString planOf(Connection *c, const QString &statement, const PermitFilter &f)
{
    // The statement is only explained, not run; the detail column of each plan row is collected.
    Query q(c);
    q.sql().add(QStringLiteral("explain query plan ") + statement);
    // rq1, rq2 and gcmc come from the filter, the dates in ISO form and the name wrapped in %, so
    // an empty name becomes %%.
    q.setParam("rq1", f.from.toString(Qt::ISODate));
    q.setParam("rq2", f.to.toString(Qt::ISODate));
    q.setParam("gcmc", "%" + f.gcmc + "%");
    q.open();
    QStringList details;
    for (; !q.eof(); q.next())
        details << q.fieldByName("detail").asString();
    return details.join(QStringLiteral("; "));
}

QStringList column(const Query &q, const QString &name)
{
    QStringList values;
    const ResultSet &r = q.result();
    // The column index is looked up for each row; the texts come back in result order.
    for (int row = 0; row < r.rowCount(); ++row)
        values << r.text(row, r.columnIndex(name));
    return values;
}

} // namespace

class SearchPlanTest : public QObject {
    Q_OBJECT
private slots:
    void searchTakesThePlanOfItsRange_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("gcmc");
        QTest::addColumn<bool>("wholeTable");
        // Each search starts on day 10: all 240 days reach past the last permit and select the 230
        // from day 10 on, one in ten selects 24, a week 7 and one day 1; only the last three
        // should walk the date index.
        QTest::newRow("every permit") << kPermits << "" << true;
        QTest::newRow("every permit, filtered") << kPermits << "楼" << true;
        QTest::newRow("one in ten") << kPermits / 10 << "" << true;
        QTest::newRow("a week") << 7 << "" << false;
        QTest::newRow("a week, filtered") << 7 << "楼" << false;
        QTest::newRow("one day") << 1 << "" << false;
    }
    void searchTakesThePlanOfItsRange()
    {
        QFETCH(int, days);
        QFETCH(QString, gcmc);
        QFETCH(bool, wholeTable);
        TestDatabase db;
        addPermits(db);
        Connection *c = db.module()->kvxDB;
        PermitStore store(c);
        // From day 10 to day 10+days-1 inclusive, so a week runs from 2025-01-11 to 2025-01-17;
        // the name filter is the last member.
        const PermitFilter f{kFirst.addDays(10), kFirst.addDays(10 + days - 1), {}, {}, {}, gcmc};
        for (const auto source : {PermitStore::Source::Table, PermitStore::Source::View}) {
            Query q(c);
            store.search(&q, f, source);
            const QString plan = planOf(c, q.sql().text(), f);
            // The index must appear exactly when the row expects no whole-table scan; the plan is
            // printed on failure.
            QVERIFY2(plan.contains("USING INDEX sgxkz_fzrq") != wholeTable, qPrintable(plan));
            // The same permits as the range and filter select however run.
            QString expected = QStringLiteral("select bh from sgxkz where fzrq between ? and ?");
            if (!gcmc.isEmpty())
                expected += QStringLiteral(" and gcmc like '%") + gcmc + QStringLiteral("%'");
            QStringList want;
            for (const QVariantList &row : db.rows(expected, {f.from.toString(Qt::ISODate), f.to.toString(Qt::ISODate)}))
                want << row[0].toString();
            QStringList got = column(q, "bh");
            // Only the set of permits is compared, so both lists are sorted first.
            got.sort();
            want.sort();
            // Two lists that are both empty would compare equal; within a week two days in three
            // carry 楼, so every row selects something.
            QVERIFY(!want.isEmpty());
            QCOMPARE(got, want);
        }
    }

    // The groups and their sums are those of the statement as it stood, in
    // the same order, whichever plan runs.
    void statisticsTakeThePlanOfTheirRange_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("wholeTable");
        QTest::newRow("every permit") << kPermits << true;
        QTest::newRow("a week") << 7 << false;
    }
    void statisticsTakeThePlanOfTheirRange()
    {
        QFETCH(int, days);
        QFETCH(bool, wholeTable);
        TestDatabase db;
        addPermits(db);
        Connection *c = db.module()->kvxDB;
        // From day 0: every permit covers all 240 days, a week the first 7.
        const PermitFilter f{kFirst, kFirst.addDays(days - 1), {}, {}, {}, {}};
        for (int index = 0; index < PermitStatistics::categories().size(); ++index) {
            Query q(c);
            PermitStatistics::run(&q, index, f.from, f.to);
            const QString plan = planOf(c, q.sql().text(), f);
            QVERIFY2(plan.contains("USING INDEX sgxkz_fzrq") != wholeTable, qPrintable(plan));
            // The category's grouping column goes into the reference statement.
            const QString column = PermitStatistics::categoryColumn(index);
            const QList<QVariantList> asItStood = db.rows(
                QStringLiteral("select %1 as xm,count(*) as cnt,sum(htjg) as je,sum(jjmj) as mj,sum(jjmj_up) as mj_up,"
                               "sum(jjmj_dn) as mj_dn from v_sgxkz where fzrq>=? and fzrq<=? group by %1")
                    .arg(column),
                {f.from.toString(Qt::ISODate), f.to.toString(Qt::ISODate)});
            QCOMPARE(q.recordCount(), int(asItStood.size()));
            for (int row = 0; row < q.recordCount(); ++row) {
                QCOMPARE(q.result().text(row, 0), asItStood[row][0].toString());
                // Columns 1 to 5 are the count and the four sums, compared as numbers.
                for (int col = 1; col < 6; ++col)
                    QCOMPARE(q.result().number(row, col), asItStood[row][col].toDouble());
            }
        }
    }
};

PERMIT_TEST_MAIN(SearchPlanTest)
#include "test_searchplan.moc"
