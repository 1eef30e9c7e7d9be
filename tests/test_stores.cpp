// The stores under the windows: permits, annex lines, dictionary and
// operators, each call on a query of its own.
#include "platform/database.h"
#include "platform/passwords.h"
#include "records/annexstore.h"
#include "records/permitstore.h"
#include "shell/dictionarystore.h"
#include "shell/operatorstore.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QSemaphore>
#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace {

// Builds a permit from the fields the tests vary. jsdz and czy are fixed; czy "王五" is the operator
// that updateCarriesTheNumberIntoTheLines expects to survive an update.
Permit permit(const QString &bh, const QDate &fzrq, const QString &jsdw = QStringLiteral("城建公司"),
              const QString &gcmc = QStringLiteral("幸福小区"), const QString &zjbh = QString())
{
    Permit p;
    p.bh = bh;
    p.fzrq = fzrq;
    p.jsdw = jsdw;
    p.gcmc = gcmc;
    p.jsdz = QStringLiteral("北环路8号");
    p.zjbh = zjbh;
    p.czy = QStringLiteral("王五");
    return p;
}

// jjmj_up and jjmj_dn default to 80.25 and 20.25. cs_up 6 and cs_dn 1 give the stored cs of 6 + 1
// = 7 checked in annexLineWrites.
AnnexLine line(const QString &bh, double xh, double up = 80.25, double dn = 20.25)
{
    AnnexLine l;
    l.bh = bh;
    l.jsdw = QStringLiteral("城建公司");
    l.gcmc = QStringLiteral("幸福小区");
    l.jsdz = QStringLiteral("北环路8号");
    l.jsdwxmfzr = QStringLiteral("甲");
    l.xh = xh;
    l.xmmc = QStringLiteral("1号楼");
    l.jjmj_up = up;
    l.jjmj_dn = dn;
    l.cs_up = 6;
    l.cs_dn = 1;
    l.bz = QStringLiteral("旧备注");
    l.czy = QStringLiteral("李四");
    return l;
}

// Reads one column from every row of the query's result and sorts the texts, so the tests compare
// sets of values whatever order the query returns.
QStringList numbersIn(const Query &q, const char *column = "bh")
{
    QStringList out;
    const int col = q.result().columnIndex(QLatin1String(column));
    for (int r = 0; r < q.result().rowCount(); ++r)
        out.append(q.result().text(r, col));
    std::sort(out.begin(), out.end());
    return out;
}

// All test dates fall in 2024, a leap year, so day(2, 29) is a real date.
QDate day(int month, int d)
{
    return QDate(2024, month, d);
}

} // namespace

// Each slot below opens a TestDatabase of its own, so no case sees another's rows.
class TestStores : public QObject {
    Q_OBJECT
private slots:
    void searchFilters_data();
    void searchFilters();
    void searchViewCarriesAnnexTotals();
    void searchLeavesSharedQueriesAlone();
    void loadGivesBackWhatWasInserted();
    void numberTaken_data();
    void numberTaken();
    void saveNewRefusesATakenNumber();
    void updateCarriesTheNumberIntoTheLines();
    void updateRefusesATakenNumberAndReportsAGonePermit();
    void removeTakesOnlyItsOwnLines();
    void clearAllEmptiesBothTables();
    void nextLineNumber_data();
    void nextLineNumber();
    void annexLineWrites();
    void dictionaryOrderAndFilter();
    void dictionaryWrites();
    void operatorPasswordsAreHashed();
    void accountTaken_data();
    void accountTaken();
    void operatorListsAndAdmin();
    void setPermissionsInOneTransaction();
    void removeOneTakesExactlyThatAccount();
    void accountAddedOnceByTwoCopies();
    void oddTextsRoundTrip_data();
    void oddTextsRoundTrip();
};

// The fixture of the search cases.
static void addSearchPermits(const PermitStore &store)
{
    // Three permits fall between 1 and 10 March. JS-12-004 (29 February) and JS-12-005 (11 March)
    // lie just outside that range. "JS 12 002" uses blanks and "js-99-003" lower case, for the
    // blank and letter-case cases.
    store.insert(permit("JS-12-001", day(3, 1), "城建公司", "幸福小区1号楼", "Z100"));
    store.insert(permit("JS 12 002", day(3, 5), "O'Brien建设", "花园", "Z200"));
    store.insert(permit("js-99-003", day(3, 10), "城建公司", "学校楼", "Z300"));
    store.insert(permit("JS-12-004", day(2, 29), "城建公司", "楼", "Z400"));
    store.insert(permit("JS-12-005", day(3, 11), "城建公司", "楼", "Z500"));
}

void TestStores::searchFilters_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("bh");
    QTest::addColumn<QString>("zjbh");
    QTest::addColumn<QString>("jsdw");
    QTest::addColumn<QString>("gcmc");
    QTest::addColumn<bool>("view");
    QTest::addColumn<QStringList>("expected");

    // The permits dated 1 to 10 March; every case over that range starts from these three.
    const QStringList inRange{"JS 12 002", "JS-12-001", "js-99-003"};
    QTest::newRow("both ends of the range included") << day(3, 1) << day(3, 10) << "" << "" << "" << "" << false << inRange;
    QTest::newRow("one day") << day(3, 5) << day(3, 5) << "" << "" << "" << "" << false << QStringList{"JS 12 002"};
    QTest::newRow("start after end") << day(3, 10) << day(3, 1) << "" << "" << "" << "" << false << QStringList{};
    // Filters made only of blanks, tabs or a newline act as no filter, so the same three permits
    // come back.
    QTest::newRow("blank filters add nothing") << day(3, 1) << day(3, 10) << " \t " << "\n" << "  " << "" << false << inRange;
    // " 12 " is matched as typed, blanks included, so JS 12 002 has it and JS-12-001 does not.
    QTest::newRow("blanks around the text are kept") << day(3, 1) << day(3, 10) << " 12 " << "" << "" << "" << false
                                                     << QStringList{"JS 12 002"};
    QTest::newRow("letter case ignored") << day(3, 1) << day(3, 10) << "JS-99" << "" << "" << "" << false
                                         << QStringList{"js-99-003"};
    QTest::newRow("apostrophe") << day(3, 1) << day(3, 10) << "" << "" << "O'Brien" << "" << false
                                << QStringList{"JS 12 002"};
    // A lone apostrophe is matched as text; no stored number holds one, so nothing is found.
    QTest::newRow("apostrophe alone") << day(3, 1) << day(3, 10) << "'" << "" << "" << "" << false << QStringList{};
    QTest::newRow("chinese anywhere in the name") << day(3, 1) << day(3, 10) << "" << "" << "" << "楼" << false
                                                  << QStringList{"JS-12-001", "js-99-003"};
    // bh containing 12 keeps JS-12-001 and JS 12 002. jsdw containing 城建 drops O'Brien建设, and gcmc
    // containing 楼 leaves JS-12-001.
    QTest::newRow("several filters narrow") << day(3, 1) << day(3, 10) << "12" << "" << "城建" << "楼" << false
                                            << QStringList{"JS-12-001"};
    QTest::newRow("document number") << day(1, 1) << day(12, 31) << "" << "Z2" << "" << "" << false
                                     << QStringList{"JS 12 002"};
    // U+3000 is not dropped as a blank: it filters, and no project name contains it.
    QTest::newRow("full-width blank is text") << day(3, 1) << day(3, 10) << "" << "" << "" << "\u3000" << false
                                              << QStringList{};
    QTest::newRow("view lists the same permits") << day(3, 1) << day(3, 10) << "" << "" << "" << "" << true << inRange;
    // Over the whole year, bh 12 with gcmc 楼 gives JS-12-001 (幸福小区1号楼) plus JS-12-004 and
    // JS-12-005 from outside March. JS 12 002 (花园) stays out.
    QTest::newRow("view with filters") << day(1, 1) << day(12, 31) << "12" << "" << "" << "楼" << true
                                       << QStringList{"JS-12-001", "JS-12-004", "JS-12-005"};
}

void TestStores::searchFilters()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, bh);
    QFETCH(QString, zjbh);
    QFETCH(QString, jsdw);
    QFETCH(QString, gcmc);
    QFETCH(bool, view);
    QFETCH(QStringList, expected);

    TestDatabase db;
    PermitStore store(db.module()->kvxDB);
    addSearchPermits(store);
    Query q(db.module()->kvxDB);
    // PermitFilter's fields run from, to, bh, zjbh, jsdw, gcmc; the third argument picks the table
    // or the view as source.
    store.search(&q, PermitFilter{from, to, bh, zjbh, jsdw, gcmc},
                 view ? PermitStore::Source::View : PermitStore::Source::Table);
    QVERIFY(q.active());
    QCOMPARE(numbersIn(q), expected);
    // The alter and delete windows get every column of the permit, cid included.
    QVERIFY(q.result().columnIndex("cid") >= 0);
    // The permit row itself now keeps its annex totals, so table and view carry them alike.
    QVERIFY(q.result().columnIndex("jjmj") >= 0);
}

void TestStores::searchViewCarriesAnnexTotals()
{
    TestDatabase db;
    PermitStore permits(db.module()->kvxDB);
    AnnexStore annex(db.module()->kvxDB);
    permits.insert(permit("A-1", day(3, 1)));
    annex.insert(line("A-1", 1, 80.25, 20.25));
    annex.insert(line("a-1", 2, 10, 0)); // the number ignores letter case
    Query q(db.module()->kvxDB);
    // A window may pass its own first line.
    permits.search(&q, PermitFilter{day(3, 1), day(3, 1), {}, {}, {}, {}},
                   QStringLiteral("select bh,jjmj,jjmj_up,jjmj_dn from v_sgxkz where fzrq>=:rq1 and fzrq<=:rq2 "));
    // Both lines count towards A-1. jjmj_up is 80.25 + 10 = 90.25, jjmj_dn is 20.25 + 0, and jjmj
    // is their total, 110.5.
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.fieldByName("jjmj").asFloat(), 110.5);
    QCOMPARE(q.fieldByName("jjmj_up").asFloat(), 90.25);
    QCOMPARE(q.fieldByName("jjmj_dn").asFloat(), 20.25);
}

void TestStores::searchLeavesSharedQueriesAlone()
{
    TestDatabase db;
    PermitStore store(db.module()->kvxDB);
    addSearchPermits(store);
    // The shared quy1 shows all five permits of the year. The calls below must neither re-run it
    // nor move it off that result.
    Query *shown = db.module()->quy1;
    store.search(shown, PermitFilter{day(1, 1), day(12, 31), {}, {}, {}, {}});
    QCOMPARE(shown->recordCount(), 5);
    // Every other call runs on a query of its own.
    QVERIFY(store.numberTaken("JS-12-001"));
    QVERIFY(store.load(1).has_value());
    QVERIFY(store.remove(1));
    AnnexStore(db.module()->kvxDB).nextLineNumber("x");
    OperatorStore(db.module()->kvxDB).accounts();
    DictionaryStore(db.module()->kvxDB).items("建设单位");
    QVERIFY(shown->active());
    // Still 5 even after remove(1) deleted a permit, so no call re-ran the shared query.
    QCOMPARE(shown->recordCount(), 5);
}

void TestStores::loadGivesBackWhatWasInserted()
{
    TestDatabase db;
    PermitStore store(db.module()->kvxDB);
    // The blanks around " B-7 ", the apostrophe in jsdw and the CR LF inside bz must all come back
    // unchanged.
    Permit p = permit(" B-7 ", day(4, 2), "建设'单位", "工程", "Z-9");
    p.jsgm = "三层";
    p.htjg = 1234.56;
    p.kcdw = "勘察";
    p.sjdw = "设计";
    p.sgdw = "施工";
    p.jldw = "监理";
    p.kcdwxmfzr = "甲";
    p.sjdwxmfzr = "乙";
    p.sgdwxmfzr = "丙";
    p.zjlgcs = "丁";
    p.kgrq = "2024年5月";
    p.jgrq = "";
    p.bz = "第一行\r\n第二行";
    const qint64 cid = store.insert(p);
    QVERIFY(cid > 0);

    const std::optional<Permit> back = store.load(cid);
    QVERIFY(back.has_value());
    QCOMPARE(back->cid, cid);
    for (auto member : {&Permit::bh, &Permit::jsdw, &Permit::gcmc, &Permit::jsdz, &Permit::jsgm, &Permit::kcdw,
                        &Permit::sjdw, &Permit::sgdw, &Permit::jldw, &Permit::kcdwxmfzr, &Permit::sjdwxmfzr,
                        &Permit::sgdwxmfzr, &Permit::zjlgcs, &Permit::kgrq, &Permit::jgrq, &Permit::bz,
                        &Permit::zjbh, &Permit::czy})
        QCOMPARE((*back).*member, p.*member);
    QCOMPARE(back->fzrq, p.fzrq);
    QCOMPARE(back->htjg, 1234.56);
    // czsj was not set by the test, so the store fills it.
    QVERIFY(!back->czsj.isEmpty());
    // Empty optional texts are stored as empty texts, not null.
    QCOMPARE(db.scalar("select count(*) from sgxkz where jgrq is null").toInt(), 0);
    // fzrq is kept as ISO date text.
    QCOMPARE(db.scalar("select fzrq from sgxkz where cid=?", {cid}).toString(), QStringLiteral("2024-04-02"));
    // A cid with no row gives an empty optional.
    QVERIFY(!store.load(cid + 100).has_value());
}

void TestStores::numberTaken_data()
{
    QTest::addColumn<QString>("bh");
    QTest::addColumn<int>("except"); // 0 none, 1 the first permit, 2 the second
    QTest::addColumn<bool>("taken");
    // The stored numbers are AB-1, cd-2 and O'1. A match ignores letter case but not blanks, and
    // the excepted permit's own number does not count against it.
    QTest::newRow("stored") << "AB-1" << 0 << true;
    QTest::newRow("other letter case") << "ab-1" << 0 << true;
    QTest::newRow("except its own permit") << "AB-1" << 1 << false;
    QTest::newRow("own permit in other case") << "aB-1" << 1 << false;
    QTest::newRow("except another permit") << "AB-1" << 2 << true;
    QTest::newRow("blanks count") << "AB-1 " << 0 << false;
    QTest::newRow("not stored") << "ZZ-9" << 0 << false;
    QTest::newRow("apostrophe") << "O'1" << 0 << true;
}

void TestStores::numberTaken()
{
    QFETCH(QString, bh);
    QFETCH(int, except);
    QFETCH(bool, taken);
    TestDatabase db;
    PermitStore store(db.module()->kvxDB);
    const qint64 first = store.insert(permit("AB-1", day(1, 1)));
    const qint64 second = store.insert(permit("cd-2", day(1, 1)));
    store.insert(permit("O'1", day(1, 1)));
    std::optional<qint64> exceptCid;
    if (except)
        exceptCid = except == 1 ? first : second;
    QCOMPARE(store.numberTaken(bh, exceptCid), taken);
}

void TestStores::saveNewRefusesATakenNumber()
{
    TestDatabase db;
    PermitStore store(db.module()->kvxDB);
    qint64 cid = 0;
    QCOMPARE(store.saveNew(permit("N-1", day(1, 1)), &cid), PermitStore::Outcome::Saved);
    QVERIFY(cid > 0);
    qint64 other = -1;
    // "n-1" differs from N-1 only in letter case and is refused. other stays at its -1, and the
    // table still holds the one row.
    QCOMPARE(store.saveNew(permit("n-1", day(1, 2)), &other), PermitStore::Outcome::NumberTaken);
    QCOMPARE(other, qint64(-1));
    QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 1);
}

void TestStores::updateCarriesTheNumberIntoTheLines()
{
    TestDatabase db;
    PermitStore permits(db.module()->kvxDB);
    AnnexStore annex(db.module()->kvxDB);
    const qint64 cid = permits.insert(permit("OLD-1", day(1, 1)));
    permits.insert(permit("OTHER", day(1, 1)));
    annex.insert(line("OLD-1", 1));
    annex.insert(line("OLD-1", 2));
    annex.insert(line("OTHER", 1));

    // read holds the row as loaded. Passing &read as well lets the update store the row it wrote
    // there, so the second update below starts from that saved row.
    RowImage read;
    Permit p = *permits.load(cid, &read);
    p.bh = "NEW-1";
    p.jsdw = "新单位";
    p.gcmc = "新工程";
    p.jsdz = "新地址";
    p.bz = "新备注";
    p.czy = "别人"; // the operator who entered it stays
    QCOMPARE(permits.update(p, read, &read), PermitStore::Outcome::Saved);

    QCOMPARE(db.scalar("select czy from sgxkz where cid=?", {cid}).toString(), QStringLiteral("王五"));
    // Both OLD-1 lines move to NEW-1 and take the new jsdw, gcmc, jsdz and bz. Their own
    // jsdwxmfzr, 甲, stays, and the OTHER line keeps its old texts.
    const auto moved = db.rows("select bh,jsdw,gcmc,jsdz,bz,jsdwxmfzr from sgxkz_fj where bh='NEW-1'");
    QCOMPARE(moved.size(), 2);
    for (const auto &r : moved)
        QCOMPARE(r, (QVariantList{"NEW-1", "新单位", "新工程", "新地址", "新备注", "甲"}));
    QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='OTHER' and jsdw='城建公司'").toInt(), 1);

    // Only the letter case of its own number changes.
    p.bh = "new-1";
    // A number that differs from the permit's own only in letter case is not taken, and the two
    // lines follow it to exactly "new-1".
    QCOMPARE(permits.update(p, read), PermitStore::Outcome::Saved);
    QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='new-1'").toInt(), 2);
}

void TestStores::updateRefusesATakenNumberAndReportsAGonePermit()
{
    TestDatabase db;
    PermitStore permits(db.module()->kvxDB);
    AnnexStore annex(db.module()->kvxDB);
    const qint64 cid = permits.insert(permit("A-1", day(1, 1)));
    permits.insert(permit("B-2", day(1, 1)));
    annex.insert(line("A-1", 1));

    RowImage read;
    Permit p = *permits.load(cid, &read);
    p.bh = "b-2";
    p.gcmc = "改了";
    // "b-2" is taken by B-2 regardless of letter case. Nothing is written: gcmc keeps its value
    // and the line stays under A-1.
    QCOMPARE(permits.update(p, read), PermitStore::Outcome::NumberTaken);
    QCOMPARE(db.scalar("select gcmc from sgxkz where cid=?", {cid}).toString(), QStringLiteral("幸福小区"));
    QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='A-1'").toInt(), 1);

    // A cid with no row is reported as Gone, and the real row stays as it was.
    p.cid = cid + 100;
    p.bh = "A-1";
    QCOMPARE(permits.update(p, read), PermitStore::Outcome::Gone);
    QCOMPARE(db.scalar("select gcmc from sgxkz where cid=?", {cid}).toString(), QStringLiteral("幸福小区"));
}

void TestStores::removeTakesOnlyItsOwnLines()
{
    TestDatabase db;
    PermitStore permits(db.module()->kvxDB);
    AnnexStore annex(db.module()->kvxDB);
    const qint64 gone = permits.insert(permit("R-1", day(1, 1)));
    permits.insert(permit("R-10", day(1, 1))); // "R-1" is a prefix of its number
    annex.insert(line("R-1", 1));
    annex.insert(line("r-1", 2));
    annex.insert(line("R-10", 1));

    // R-1's lines go, whether filed as R-1 or r-1, while R-10's line stays: lines are matched on
    // the whole number, ignoring only letter case.
    QVERIFY(permits.remove(gone));
    QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 1);
    QCOMPARE(db.rows("select bh from sgxkz_fj"), (QList<QVariantList>{{"R-10"}}));

    // A permit that is already gone is reported, and nothing else goes.
    QVERIFY(!permits.remove(gone));
    QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 1);

    // Two permits under one number (stored before the number test existed)
    // share their lines: removing one keeps them for the other.
    db.exec("insert into sgxkz(bh,fzrq) values('S-1','2024-01-01')");
    db.exec("insert into sgxkz(bh,fzrq) values('S-1','2024-01-02')");
    annex.insert(line("S-1", 1));
    const qint64 first = db.scalar("select min(cid) from sgxkz where bh='S-1'").toLongLong();
    // Removing the first S-1 permit succeeds but keeps the S-1 line, because the second S-1 permit
    // still holds it.
    QVERIFY(permits.remove(first));
    QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='S-1'").toInt(), 1);
}

void TestStores::clearAllEmptiesBothTables()
{
    // This database starts with permits, as the check below confirms. clearAll reports how many
    // rows it took from each table.
    TestDatabase db(true);
    const int permits = db.scalar("select count(*) from sgxkz").toInt();
    const int lines = db.scalar("select count(*) from sgxkz_fj").toInt();
    QVERIFY(permits > 0);
    const PermitStore::Cleared cleared = PermitStore(db.module()->kvxDB).clearAll();
    QCOMPARE(cleared.permits, permits);
    QCOMPARE(cleared.lines, lines);
    QCOMPARE(db.scalar("select count(*) from sgxkz").toInt() + db.scalar("select count(*) from sgxkz_fj").toInt(), 0);
    // Operators and the dictionary stay.
    QVERIFY(db.scalar("select count(*) from usr").toInt() > 0);
}

void TestStores::nextLineNumber_data()
{
    QTest::addColumn<QString>("bh");
    QTest::addColumn<qint64>("next");
    // L-1 holds 1, 5 and 2, so the next number is 5 + 1 = 6, even though 3 and 4 are free; "l-1"
    // finds the same lines. L-2 has 1, giving 2. L-10's 40 is not counted for L-1, and a number
    // with no lines starts at 1.
    QTest::newRow("no lines") << "EMPTY" << qint64(1);
    QTest::newRow("after the highest, gaps kept") << "L-1" << qint64(6);
    QTest::newRow("number in other letter case") << "l-1" << qint64(6);
    QTest::newRow("lines of another permit not counted") << "L-2" << qint64(2);
}

void TestStores::nextLineNumber()
{
    QFETCH(QString, bh);
    QFETCH(qint64, next);
    TestDatabase db;
    AnnexStore annex(db.module()->kvxDB);
    // The inserts come out of order, so the highest number decides, not the last one added.
    for (double xh : {1.0, 5.0, 2.0})
        annex.insert(line("L-1", xh));
    annex.insert(line("L-2", 1));
    annex.insert(line("L-10", 40));
    QCOMPARE(annex.nextLineNumber(bh), next);
}

void TestStores::annexLineWrites()
{
    TestDatabase db;
    AnnexStore annex(db.module()->kvxDB);
    const qint64 cid = annex.insert(line("A-1", 1, 0.1, 0.2));
    annex.insert(line("A-1", 2));
    annex.insert(line("B-1", 1));
    // jjmj is stored as jjmj_up + jjmj_dn and compares equal to 0.1 + 0.2 computed in double. cs
    // is cs_up + cs_dn, 6 + 1 = 7.
    QCOMPARE(db.rows("select jjmj,cs,czy from sgxkz_fj where cid=?", {cid}),
             (QList<QVariantList>{{0.1 + 0.2, 7, "李四"}}));

    RowImage read;
    AnnexLine l = *annex.load(cid, &read);
    l.xmmc = "改名";
    l.cs_up = 10;
    l.cs_dn = 2;
    l.jjmj_up = 5;
    l.jjmj_dn = 5;
    l.jsdwxmfzr = "乙";
    l.czy = "别人";
    // The alter recomputes jjmj as 5 + 5 = 10.0 and cs as 10 + 2 = 12 and changes xmmc and
    // jsdwxmfzr. czy stays 李四, the operator of the insert.
    QCOMPARE(annex.alter(l, read), RowSave::Saved);
    QCOMPARE(db.rows("select xmmc,jjmj,cs,jsdwxmfzr,czy from sgxkz_fj where cid=?", {cid}),
             (QList<QVariantList>{{"改名", 10.0, 12, "乙", "李四"}}));

    // A line that another copy deleted meanwhile is reported, not saved.
    QVERIFY(annex.remove(cid));
    // The second remove finds nothing. alter with the old read then reports Gone, and load finds
    // no row.
    QVERIFY(!annex.remove(cid));
    QCOMPARE(annex.alter(l, read), RowSave::Gone);
    QVERIFY(!annex.load(cid).has_value());

    // Gives the jsdwxmfzr of A-1's lines, 甲, and an empty text for a number with no lines.
    QCOMPARE(annex.personInCharge("A-1"), QStringLiteral("甲"));
    QCOMPARE(annex.personInCharge("none"), QString());
    int written = -1;
    Query listed(db.module()->kvxDB);
    annex.lines(&listed, "a-1");
    // After the removal, A-1 has one line left (xh 2), and "a-1" finds it, so written is 1.
    // headerAsRead turns the listed result into the row image that saveHeader takes as read.
    QCOMPARE(annex.saveHeader("a-1", "丙", "新备注", AnnexStore::headerAsRead(listed.result()), &written),
             RowSave::Saved);
    QCOMPARE(written, 1);
    // A number without lines writes nothing, yet still reports Saved with written 0.
    QCOMPARE(annex.saveHeader("none", "丙", "新备注", {}, &written), RowSave::Saved);
    QCOMPARE(written, 0);
    QCOMPARE(db.scalar("select count(*) from sgxkz_fj where jsdwxmfzr='丙' and bz='新备注'").toInt(), 1);

    Query shown(db.module()->kvxDB);
    annex.insert(line("A-1", 0.5));
    annex.lines(&shown, "A-1");
    QCOMPARE(shown.recordCount(), 2);
    // The first record holds xh 0.5, added last, so lines are listed in xh order.
    QCOMPARE(shown.fieldByName("xh").asFloat(), 0.5);
}

void TestStores::dictionaryOrderAndFilter()
{
    TestDatabase db;
    DictionaryStore dict(db.module()->kvxDB);
    dict.insert({0, "建设规模", 10, "十层"});
    dict.insert({0, "建设规模", 2, "二层"});
    dict.insert({0, "建设单位", 5, "城建'公司"});
    dict.insert({0, "其他", 1, "不在列表"});
    // Items are ordered by sort as a number, 2 before 10, where text order would put "10" first. A
    // category with no items gives an empty list.
    QCOMPARE(dict.items("建设规模"), (QStringList{"二层", "十层"}));
    QCOMPARE(dict.items("建设单位"), (QStringList{"城建'公司"}));
    QCOMPARE(dict.items("监理单位"), QStringList{});

    Query q(db.module()->kvxDB);
    dict.list(&q);
    QCOMPARE(q.recordCount(), 4);
    QStringList order;
    for (; !q.eof(); q.next())
        order << q.fieldByName("categ").asString() + "/" + q.fieldByName("sort").asString();
    // In the full list the two 建设规模 entries stand together, sort 2 before 10.
    QCOMPARE(order.mid(order.indexOf("建设规模/2"), 2), (QStringList{"建设规模/2", "建设规模/10"}));
    dict.list(&q, QStringLiteral("建设规模"));
    QCOMPARE(numbersIn(q, "itemval"), (QStringList{"二层", "十层"}));
    // An unknown category gives an empty result, not the whole list.
    dict.list(&q, QStringLiteral("无此分类"));
    QCOMPARE(q.recordCount(), 0);
    QCOMPARE(DictionaryStore::categories().size(), 8);
}

void TestStores::dictionaryWrites()
{
    TestDatabase db;
    DictionaryStore dict(db.module()->kvxDB);
    // The category keeps its surrounding blanks, and the apostrophe in itemval is stored as is.
    const qint64 cid = dict.insert({0, " 建设单位 ", 3, "甲'乙"});
    const std::optional<DictItem> item = dict.load(cid);
    QVERIFY(item.has_value());
    QCOMPARE(item->categ, QStringLiteral(" 建设单位 "));
    QCOMPARE(item->sort.toInt(), 3);
    QCOMPARE(item->itemval, QStringLiteral("甲'乙"));

    RowImage read;
    dict.load(cid, &read);
    QCOMPARE(dict.update({cid, "施工单位", 7, "丙"}, read), RowSave::Saved);
    QCOMPARE(dict.items("施工单位"), QStringList{"丙"});
    // What was read before that save no longer stands.
    QCOMPARE(dict.update({cid, "监理单位", 8, "丁"}, read), RowSave::Changed);
    QCOMPARE(dict.items("施工单位"), QStringList{"丙"});
    QVERIFY(dict.remove(cid));
    QVERIFY(!dict.remove(cid));
    // Once the item is removed, the stale read gives Gone, not Changed.
    QCOMPARE(dict.update({cid, "施工单位", 7, "丙"}, read), RowSave::Gone);
    QVERIFY(!dict.load(cid).has_value());
}

void TestStores::operatorPasswordsAreHashed()
{
    TestDatabase db;
    OperatorStore ops(db.module()->kvxDB);
    ops.insert("zhang", "张三", "secret", "--无--");
    ops.insert("li", "李四", "", "--无--");
    // Only a hash is kept: no pwd contains the plain text.
    const QString stored = db.scalar("select pwd from usr where uid='zhang'").toString();
    QVERIFY(Passwords::isHash(stored));
    QCOMPARE(db.scalar("select count(*) from usr where pwd like '%secret%'").toInt(), 0);
    QVERIFY(ops.verifyPassword("zhang", "secret"));
    QVERIFY(ops.verifyPassword("ZHANG", "secret")); // the account ignores letter case
    QVERIFY(!ops.verifyPassword("zhang", "Secret"));
    // An empty password verifies against an empty one, and an unknown account never verifies.
    QVERIFY(ops.verifyPassword("li", ""));
    QVERIFY(!ops.verifyPassword("nobody", ""));

    // An empty new password keeps the stored hash.
    RowImage read;
    ops.load("zhang", &read);
    // An empty new password leaves pwd exactly as stored, while xm changes to 张三丰.
    QCOMPARE(ops.update("zhang", "张三丰", "", "拼音", read), RowSave::Saved);
    QCOMPARE(db.scalar("select pwd from usr where uid='zhang'").toString(), stored);
    QCOMPARE(ops.load("zhang")->xm, QStringLiteral("张三丰"));
    ops.load("zhang", &read);
    QCOMPARE(ops.update("zhang", "张三丰", "new", "拼音", read), RowSave::Saved);
    QVERIFY(ops.verifyPassword("zhang", "new"));
    // An account with no row reports Gone.
    QCOMPARE(ops.update("nobody", "x", "y", "z", {}), RowSave::Gone);
    QCOMPARE(ops.update("ZHANG", "x", "y", "z", {}), RowSave::Gone); // the account exactly so written

    // setOwnPassword sets the password and ime together and returns false for an account with no
    // row.
    QVERIFY(ops.setOwnPassword("zhang", "mine", "--无--"));
    QVERIFY(ops.verifyPassword("zhang", "mine"));
    QCOMPARE(ops.load("zhang")->ime, QStringLiteral("--无--"));
    QVERIFY(!ops.setOwnPassword("nobody", "mine", "--无--"));
    // No pwd is found without the $argon2id$ prefix of an Argon2id hash.
    QCOMPARE(db.scalar("select count(*) from usr where pwd not like '$argon2id$%'").toInt(), 0);

    // remove ignores letter case, unlike update, so "ZHANG" takes zhang's row and a second remove
    // finds nothing.
    QVERIFY(ops.remove("ZHANG"));
    QVERIFY(!ops.remove("zhang"));
    QVERIFY(!ops.load("zhang").has_value());
}

void TestStores::accountTaken_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("except"); // "-" for none
    QTest::addColumn<bool>("taken");
    QTest::newRow("stored") << "zhang" << "-" << true;
    QTest::newRow("other letter case") << "ZHANG" << "-" << true;
    // The test expects "admin" to be present from the start, since this case inserts no such row.
    QTest::newRow("admin in capitals") << "ADMIN" << "-" << true;
    QTest::newRow("except itself") << "zhang" << "zhang" << false;
    QTest::newRow("except itself in other case") << "ZHANG" << "Zhang" << false;
    QTest::newRow("except another") << "zhang" << "admin" << true;
    QTest::newRow("blanks count") << "zhang " << "-" << false;
    QTest::newRow("apostrophe") << "o'neil" << "-" << true;
    QTest::newRow("not stored") << "wang" << "-" << false;
}

void TestStores::accountTaken()
{
    QFETCH(QString, uid);
    QFETCH(QString, except);
    QFETCH(bool, taken);
    TestDatabase db;
    // The SQL doubles the quote to store O'Neil; the apostrophe case then finds it as "o'neil".
    db.exec("insert into usr(uid,xm) values('zhang','张三'),('O''Neil','欧')");
    OperatorStore ops(db.module()->kvxDB);
    QCOMPARE(ops.accountTaken(uid, except == "-" ? std::nullopt : std::optional<QString>(except)), taken);
}

void TestStores::operatorListsAndAdmin()
{
    TestDatabase db;
    db.exec("insert into usr(uid,xm) values('wang','王'),('Admin','另一个'),('chen','陈')");
    OperatorStore ops(db.module()->kvxDB);
    // accounts() is unsorted (wang before chen) and lists admin and Admin as two accounts.
    QCOMPARE(ops.accounts(), (QStringList{"admin", "wang", "Admin", "chen"}));
    Query q(db.module()->kvxDB);
    ops.listExceptAdmin(&q);
    QStringList uids;
    for (; !q.eof(); q.next())
        uids << q.fieldByName("uid").asString();
    // listExceptAdmin leaves out both admin and Admin and orders the rest by uid.
    QCOMPARE(uids, (QStringList{"chen", "wang"}));
    ops.list(&q);
    QCOMPARE(q.recordCount(), 4);

    // The admin test ignores letter case, and an empty account is never admin.
    QVERIFY(ops.isAdminAccount("admin"));
    QVERIFY(ops.isAdminAccount("ADMIN"));
    QVERIFY(!ops.isAdminAccount("wang"));
    QVERIFY(!ops.isAdminAccount(""));
    db.exec("delete from usr where uid='admin'");
    QVERIFY(!ops.isAdminAccount("nobody"));
}

void TestStores::setPermissionsInOneTransaction()
{
    TestDatabase db;
    db.exec("insert into usr(uid,xm,qx) values('a','甲',',A10'),('b','乙',''),('c','丙','')");
    OperatorStore ops(db.module()->kvxDB);
    using W = OperatorStore::PermissionWrite;
    // Each write names uid, new qx and qx as read. a's ",A10" and b's "" match their rows and
    // save. nobody has no row and is listed as missing, without stopping the others.
    const auto saved = ops.setPermissions({W{"a", ",A11,A12", ",A10"}, W{"b", ",A11", ""}, W{"nobody", ",A11", {}}});
    QCOMPARE(saved.saved, 2);
    QCOMPARE(saved.missing, QStringList{"nobody"});
    QVERIFY(saved.changed.isEmpty());
    QCOMPARE(db.rows("select uid,qx from usr where uid in ('a','b','c') order by uid"),
             (QList<QVariantList>{{"a", ",A11,A12"}, {"b", ",A11"}, {"c", ""}}));

    // A row another copy changed since it was read stops every write.
    const auto stale = ops.setPermissions({W{"c", ",N4", ""}, W{"a", ",N4", ",A10"}});
    QCOMPARE(stale.saved, 0);
    QCOMPARE(stale.changed, QStringList{"a"});
    QCOMPARE(db.rows("select uid,qx from usr where uid in ('a','c') order by uid"),
             (QList<QVariantList>{{"a", ",A11,A12"}, {"c", ""}}));

    // A refused row undoes the rows written before it.
    db.exec("create trigger refuse_c before update on usr when new.uid='c' begin select raise(abort,'refused'); end");
    // The trigger aborts the update of c, the second write. setPermissions throws DbError, and a's
    // ",N4", written first, is undone.
    QVERIFY_THROWS_EXCEPTION(DbError, ops.setPermissions({W{"a", ",N4", ",A11,A12"}, W{"c", ",N4", ""}}));
    QCOMPARE(db.scalar("select qx from usr where uid='a'").toString(), QStringLiteral(",A11,A12"));
    QCOMPARE(ops.setPermissions({}).saved, 0);
}

// Deleting one account leaves a row that differs only in letter case, and
// deletes nothing when the account is held by several rows.
void TestStores::removeOneTakesExactlyThatAccount()
{
    TestDatabase db;
    db.exec("insert into usr(uid,xm) values('li','甲'),('LI','乙'),('wang','丙'),('wang','丁')");
    OperatorStore ops(db.module()->kvxDB);
    // removeOne returns how many rows hold exactly that account. "li" deletes its one row; the
    // uid='li' query then finds LI's 乙, since that comparison ignores case. A second call finds no
    // exact "li" and gives 0, and "wang" reports 2 and deletes neither.
    QCOMPARE(ops.removeOne("li"), 1);
    QCOMPARE(db.scalar("select group_concat(xm) from usr where uid='li'").toString(), QStringLiteral("乙"));
    QCOMPARE(ops.removeOne("li"), 0);
    QCOMPARE(ops.removeOne("wang"), 2);
    QCOMPARE(db.scalar("select count(*) from usr where uid='wang'").toInt(), 2);
}

// Another copy of the program adds the same account while this one saves:
// the test and the insert wait for its write and then see its row, so the
// account is stored once, not twice.
void TestStores::accountAddedOnceByTwoCopies()
{
    TestDatabase db;
    QSemaphore holding;
    // The other copy opens its own SQLite connection, takes the write lock with BEGIN IMMEDIATE,
    // inserts clerk, and holds the lock 400 ms before committing.
    std::thread other([&] {
        sqlite3 *h = nullptr;
        sqlite3_open(QFile::encodeName(db.path()).constData(), &h);
        sqlite3_exec(h, "BEGIN IMMEDIATE; insert into usr(uid,xm) values('clerk','甲')", nullptr, nullptr, nullptr);
        holding.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    });
    // Waiting here makes insertNew start only while the other copy holds the lock.
    holding.acquire();
    bool added = true;
    try {
        // "CLERK" matches "clerk" regardless of case, so once the other copy commits, insertNew
        // sees that row and returns false.
        added = OperatorStore(db.module()->kvxDB).insertNew("CLERK", "乙", "", "");
    } catch (...) {
        // The thread is joined before rethrowing, because destroying a joinable std::thread calls
        // std::terminate.
        other.join();
        throw;
    }
    other.join();
    QVERIFY(!added);
    QCOMPARE(db.scalar("select count(*) from usr where uid='clerk'").toInt(), 1);
}

void TestStores::oddTextsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    const QString quotes("O'Neil\"s '); drop table sgxkz; --");
    QTest::newRow("quotes") << quotes << quotes;
    QTest::newRow("wildcards") << QString("100%_a\\b") << QString("100%_a\\b");
    QTest::newRow("parameter-like") << QString(":bh :cid ? ?1 @x $y") << QString(":bh :cid ? ?1 @x $y");
    // The explicit length of 10 keeps the NUL and everything after it in the QString.
    const QString controls = QString::fromUtf16(u"a\0b\x01\t\r\nc\x7f", 10);
    QTest::newRow("nul and controls") << controls << controls;
    QTest::newRow("full-width blanks") << QString("　甲　乙　") << QString("　甲　乙　");
    // Characters outside the Basic Multilingual Plane take two UTF-16 units each in a QString.
    QTest::newRow("supplementary planes") << QString("楼🏢𠀀𪚥") << QString("楼🏢𠀀𪚥");
    // Text that is not valid UTF-16 cannot be stored as it stands; the broken
    // unit becomes a question mark and the character after it stays.
    QTest::newRow("lone surrogate") << QString(QChar(0xD83C)) + "x" << QString("?x");
    // 20000 characters that repeat an apostrophe and the LIKE wildcards % and _.
    QTest::newRow("long") << QString("长'%_").repeated(5000) << QString("长'%_").repeated(5000);
}

void TestStores::oddTextsRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    TestDatabase db;
    PermitStore store(db.module()->kvxDB);
    // The same text serves as bh, jsdw, gcmc and bz, and later as every search filter, dictionary
    // field and operator field.
    Permit p = permit(text, day(3, 1), text, text);
    p.bz = text;
    qint64 cid = 0;
    QCOMPARE(store.saveNew(p, &cid), PermitStore::Outcome::Saved);
    const std::optional<Permit> back = store.load(cid);
    QVERIFY(back);
    QCOMPARE(back->bh, stored);
    QCOMPARE(back->jsdw, stored);
    QCOMPARE(back->bz, stored);
    QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 1);
    // Filtering on bh, jsdw and gcmc with the stored text must find the one permit, so quotes, %,
    // _ and parameter marks in it match as plain text.
    PermitFilter f{day(1, 1), day(12, 31), text, {}, text, text};
    Query q(db.module()->kvxDB);
    store.search(&q, f);
    QCOMPARE(q.recordCount(), 1);

    DictionaryStore dict(db.module()->kvxDB);
    const qint64 item = dict.insert({0, text, 1, text});
    QCOMPARE(dict.load(item)->itemval, stored);
    QCOMPARE(dict.items(text), QStringList{stored});

    OperatorStore ops(db.module()->kvxDB);
    // The text is at once account, name, password and ime. The account is then found as taken, and
    // the password verifies with the same text.
    QVERIFY(ops.insertNew(text, text, text, text));
    QVERIFY(ops.accountTaken(text));
    QCOMPARE(ops.load(text)->xm, stored);
    QVERIFY(ops.verifyPassword(text, text));
}

PERMIT_TEST_MAIN(TestStores)
#include "test_stores.moc"
