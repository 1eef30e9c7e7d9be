// What the statements rely on in the schema: letter case, numeric order, the
// view's totals, dates that compare as dates, the entry time; password hashes.
#include "platform/passwords.h"
#include "tests/support/testsupport.h"

class SchemaTest : public QObject {
    Q_OBJECT
private slots:
    void comparisonsIgnoreLetterCase()
    {
        TestDatabase db;
        db.exec("insert into usr(uid,xm) values('Clerk','文员')");
        QCOMPARE(db.scalar("select count(*) from usr where uid='clerk'").toInt(), 1);
        // Beside Clerk only the seeded admin row exists, so a count of 1 holds only if 'admin'
        // equals 'ADMIN'; a case-sensitive comparison would count 2.
        QCOMPARE(db.scalar("select count(*) from usr where uid<>'ADMIN'").toInt(), 1);
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz) values('AB-1','2026-01-02','x','y','z')");
        QCOMPARE(db.scalar("select count(*) as cnt from sgxkz where bh='ab-1'").toInt(), 1);
        // The lower-case pattern matches 'AB-1' only if LIKE ignores case for these letters.
        QCOMPARE(db.scalar("select count(*) from sgxkz where bh like '%b-%'").toInt(), 1);
    }

    void sortIsNumeric()
    {
        TestDatabase db;
        db.exec("insert into cfgdict(categ,sort,itemval) values('建设规模',10,'十')");
        db.exec("insert into cfgdict(categ,sort,itemval) values('建设规模','2','二')"); // handed over as text
        // Compared as text, '10' sorts before '2', so 二 comes first only if the text '2' was
        // stored as the number 2.
        const auto r = db.rows("select itemval from cfgdict where categ='建设规模' order by sort");
        QCOMPARE(r[0][0].toString(), QString("二"));
        QCOMPARE(r[1][0].toString(), QString("十"));
        // cid is filled by the database: at least 2 after two inserts, more if the dictionary
        // already holds rows.
        QVERIFY(db.scalar("select max(cid) from cfgdict").toInt() >= 2);
    }

    void viewTotalsOneRowPerPermit()
    {
        TestDatabase db;
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,htjg) values('A1','2026-03-01','u','p','a','100.5')");
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,htjg) values('A2','2026-03-02','u','p','a',0)");
        // This line's bh is lower case and joins to A1 only through a case-insensitive match; with
        // the next line A1 sums to 15.75+10=25.75 in jjmj, 12.5+10=22.5 up and 3.25+0 down.
        db.exec("insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values('a1',1,15.75,12.5,3.25)");
        db.exec("insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values('A1',2,10,10,0)");
        const auto r = db.rows("select bh,jjmj,jjmj_up,jjmj_dn,htjg from v_sgxkz order by bh");
        // Two lines under A1 still give one view row, and A2, with no lines, still appears.
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0][1].toDouble(), 25.75);
        QCOMPARE(r[0][2].toDouble(), 22.5);
        QCOMPARE(r[0][3].toDouble(), 3.25);
        QCOMPARE(r[0][4].toDouble(), 100.5); // stored as a number
        QCOMPARE(r[1][1].toDouble(), 0.0);   // no lines: 0
        QCOMPARE(db.scalar("select typeof(htjg) from sgxkz where bh='A1'").toString(), QString("real"));
    }

    void datesCompareAsDatesAndEntryTimeIsFilled()
    {
        TestDatabase db;
        for (const char *d : {"2026-01-09", "2026-01-10", "2026-02-01", "2025-12-31"})
            db.exec("insert into sgxkz(bh,fzrq) values(?,?)", {QString("N") + d, QString(d)});
        // Only 2026-01-09 and 2026-01-10 lie in the range; 2026-02-01 and 2025-12-31 fall outside
        // on either side, so the count is 2.
        QCOMPARE(db.scalar("select count(*) from sgxkz where fzrq>=? and fzrq<=?", {"2026-01-09", "2026-01-31"}).toInt(), 2);
        // The insert gave no czsj, so the value read back was filled by the database; it is
        // printed if it does not parse.
        const QString czsj = db.scalar("select czsj from sgxkz limit 1").toString();
        QVERIFY2(QDateTime::fromString(czsj, "yyyy-MM-dd HH:mm:ss").isValid(), qPrintable(czsj));
    }

    void passwordHashes()
    {
        const QString h = Passwords::hash("口令 1");
        QVERIFY(h.startsWith("$argon2id$"));
        QVERIFY(h != Passwords::hash("口令 1")); // salted
        QVERIFY(Passwords::verify(h, "口令 1"));
        QVERIFY(!Passwords::verify(h, "口令 1 "));
        QVERIFY(!Passwords::verify(h, "口令 I"));
        // The empty password still hashes and verifies against its own hash.
        QVERIFY(Passwords::verify(Passwords::hash(""), ""));
        QVERIFY(!Passwords::verify("", ""));          // no hash stored: nothing matches
        QVERIFY(!Passwords::verify("plain", "plain")); // never compared as text
    }
};

PERMIT_TEST_MAIN(SchemaTest)
#include "test_schema.moc"
