// The permits' annex totals: v_sgxkz gives the sums of each permit's lines
// through every change of lines and numbers, and a file made by an earlier
// build gains the kept totals when it is opened, its data intact.
#include "records/permitstore.h"
#include "shell/schemaupgrade.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// The layout of a file made before the totals were kept.
const char *const kEarlierSchema = R"sql(-- Schema of licensedb.dll. Text compares without regard to letter case,
-- dates are ISO text (yyyy-MM-dd) so ranges compare as dates.

CREATE TABLE usr (
    uid TEXT COLLATE NOCASE,
    xm  TEXT COLLATE NOCASE,
    pwd TEXT,
    ime TEXT COLLATE NOCASE,
    qx  TEXT
);

CREATE TABLE cfgdict (
    cid     INTEGER PRIMARY KEY AUTOINCREMENT,
    categ   TEXT COLLATE NOCASE,
    sort    INTEGER,
    itemval TEXT COLLATE NOCASE
);
CREATE INDEX cfgdict_categ ON cfgdict(categ, sort);

CREATE TABLE sgxkz (
    cid       INTEGER PRIMARY KEY AUTOINCREMENT,
    bh        TEXT COLLATE NOCASE,
    fzrq      TEXT,
    jsdw      TEXT COLLATE NOCASE,
    gcmc      TEXT COLLATE NOCASE,
    jsdz      TEXT COLLATE NOCASE,
    jsgm      TEXT COLLATE NOCASE,
    htjg      REAL,
    kcdw      TEXT COLLATE NOCASE,
    sjdw      TEXT COLLATE NOCASE,
    sgdw      TEXT COLLATE NOCASE,
    jldw      TEXT COLLATE NOCASE,
    kcdwxmfzr TEXT COLLATE NOCASE,
    sjdwxmfzr TEXT COLLATE NOCASE,
    sgdwxmfzr TEXT COLLATE NOCASE,
    zjlgcs    TEXT COLLATE NOCASE,
    kgrq      TEXT COLLATE NOCASE,
    jgrq      TEXT COLLATE NOCASE,
    bz        TEXT COLLATE NOCASE,
    zjbh      TEXT COLLATE NOCASE,
    czy       TEXT COLLATE NOCASE,
    czsj      TEXT DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);
CREATE INDEX sgxkz_bh ON sgxkz(bh);
CREATE INDEX sgxkz_fzrq ON sgxkz(fzrq);

CREATE TABLE sgxkz_fj (
    cid       INTEGER PRIMARY KEY AUTOINCREMENT,
    bh        TEXT COLLATE NOCASE,
    jsdw      TEXT COLLATE NOCASE,
    gcmc      TEXT COLLATE NOCASE,
    jsdz      TEXT COLLATE NOCASE,
    jsdwxmfzr TEXT COLLATE NOCASE,
    xh        REAL,
    xmmc      TEXT COLLATE NOCASE,
    jjmj      REAL,
    jjmj_up   REAL,
    jjmj_dn   REAL,
    cs        INTEGER,
    cs_up     INTEGER,
    cs_dn     INTEGER,
    bz        TEXT COLLATE NOCASE,
    czy       TEXT COLLATE NOCASE
);
CREATE INDEX sgxkz_fj_bh ON sgxkz_fj(bh, xh);

-- One row per permit with the totals of its annex lines (0 without lines).
CREATE VIEW v_sgxkz AS
SELECT s.cid, s.bh, s.fzrq, s.jsdw, s.gcmc, s.jsdz, s.jsgm, s.htjg,
       s.kcdw, s.sjdw, s.sgdw, s.jldw, s.kcdwxmfzr, s.sjdwxmfzr, s.sgdwxmfzr,
       s.zjlgcs, s.kgrq, s.jgrq, s.bz, s.zjbh, s.czy, s.czsj,
       coalesce((SELECT sum(f.jjmj) FROM sgxkz_fj f WHERE f.bh = s.bh), 0) AS jjmj,
       coalesce((SELECT sum(f.jjmj_up) FROM sgxkz_fj f WHERE f.bh = s.bh), 0) AS jjmj_up,
       coalesce((SELECT sum(f.jjmj_dn) FROM sgxkz_fj f WHERE f.bh = s.bh), 0) AS jjmj_dn
FROM sgxkz s;
)sql";

// Permits whose view totals differ from the sums of their lines.
QList<QVariantList> wrongTotals(const TestDatabase &db)
{
    return db.rows("select v.bh, v.jjmj, v.jjmj_up, v.jjmj_dn from v_sgxkz v where "
                   "v.jjmj is not coalesce((select sum(f.jjmj) from sgxkz_fj f where f.bh=v.bh),0) or "
                   "v.jjmj_up is not coalesce((select sum(f.jjmj_up) from sgxkz_fj f where f.bh=v.bh),0) or "
                   "v.jjmj_dn is not coalesce((select sum(f.jjmj_dn) from sgxkz_fj f where f.bh=v.bh),0)");
}

QVariantList totals(const TestDatabase &db, const QString &bh)
{
    const auto r = db.rows("select jjmj, jjmj_up, jjmj_dn from v_sgxkz where bh=? COLLATE BINARY", {bh});
    return r.isEmpty() ? QVariantList() : r.first();
}

void runScript(const QString &path, const QString &script)
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &s : splitSqlStatements(script))
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + ": " + s));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// An earlier build's file with permits, lines, accounts and dictionary rows.
void makeEarlierFile(const QString &path)
{
    runScript(path, QString::fromUtf8(kEarlierSchema) + QStringLiteral(R"sql(
        insert into usr(uid,xm,pwd,ime,qx) values('admin','管理员','','--无--','');
        insert into cfgdict(categ,sort,itemval) values('建设单位',1,'甲公司');
        insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,htjg,czsj) values('A1','2020-01-02','甲公司','楼','路',10.5,'2020-01-02 08:00:00');
        insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,htjg,czsj) values('A2','2020-01-03','乙公司','楼','路',3,'2020-01-03 08:00:00');
        insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,htjg,czsj) values('A3','2020-01-04','乙公司','楼','路',4,'2020-01-04 08:00:00');
        insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn) values('A1',1,'一号楼',0.1,0.1,0,1,1,0);
        insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn) values('a1',2,'二号楼',0.2,0.1,0.1,2,1,1);
        insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn) values('A2',1,'三号楼',30,null,5,3,3,0);
        insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn) values('X9',1,'无证之楼',7,7,0,1,1,0);
    )sql"));
}

// A stored permit with `lines` annex lines of varied areas; its cid.
qint64 permitWithLines(const TestDatabase &db, const QString &bh, int lines)
{
    Permit p;
    p.bh = bh;
    p.fzrq = QDate(2026, 3, 1);
    p.jsdw = QStringLiteral("城建公司");
    p.gcmc = QStringLiteral("幸福小区");
    p.jsdz = QStringLiteral("北环路8号");
    Transaction t(db.module()->kvxDB);
    const qint64 cid = PermitStore(db.module()->kvxDB).insert(p);
    for (int x = 1; x <= lines; ++x)
        db.exec("insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values(?,?,?,?,?)",
                {bh, x, 0.25 * x + 0.5, 0.25 * x, 0.5});
    t.commit();
    return cid;
}

const char *const kDataDigest =
    "select group_concat(x, ';') from ("
    " select cid||bh||fzrq||jsdw||htjg||czsj as x from sgxkz"
    " union all select cid||bh||xh||xmmc||coalesce(jjmj,'')||coalesce(jjmj_up,'')||jjmj_dn from sgxkz_fj"
    " union all select uid||xm||ime from usr union all select cid||categ||itemval from cfgdict order by 1)";

} // namespace

class AnnexTotalsTest : public QObject {
    Q_OBJECT
private slots:
    void viewTotalsFollowEveryChange()
    {
        TestDatabase db;
        db.exec("insert into sgxkz(bh,fzrq) values('B1','2026-01-01')");
        db.exec("insert into sgxkz(bh,fzrq) values('B2','2026-01-01')");
        QCOMPARE(totals(db, "B1"), QVariantList({0.0, 0.0, 0.0}));

        const char *line = "insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values(?,?,?,?,?)";
        db.exec(line, {"B1", 1, 0.1, 0.1, 0});
        db.exec(line, {"b1", 2, 0.2, 0.1, 0.1}); // numbers compare without letter case
        db.exec(line, {"B2", 1, 5, 4, 1});
        QCOMPARE(totals(db, "B1"), QVariantList({0.1 + 0.2, 0.2, 0.1}));
        QVERIFY(wrongTotals(db).isEmpty());

        db.exec("update sgxkz_fj set jjmj=1.5, jjmj_up=null where bh='B1' and xh=1");
        QCOMPARE(totals(db, "B1"), QVariantList({1.7, 0.1, 0.1}));
        db.exec("update sgxkz_fj set bh='B2' where bh='b1' and xh=2"); // a line moves to another permit
        QCOMPARE(totals(db, "B1"), QVariantList({1.5, 0.0, 0.0}));
        QCOMPARE(totals(db, "B2"), QVariantList({5.2, 4.1, 1.1}));
        db.exec("delete from sgxkz_fj where bh='B1'");
        QCOMPARE(totals(db, "B1"), QVariantList({0.0, 0.0, 0.0}));
        QVERIFY(wrongTotals(db).isEmpty());

        // A permit's number changes: it shows the lines of its new number.
        db.exec(line, {"B3", 1, 9, 9, 0});
        db.exec("update sgxkz set bh='B3' where bh='B1'");
        QCOMPARE(totals(db, "B3"), QVariantList({9.0, 9.0, 0.0}));
        db.exec("update sgxkz set bh='B9' where bh='B2'");
        QCOMPARE(totals(db, "B9"), QVariantList({0.0, 0.0, 0.0}));
        // Its lines renumbered after it bring their totals along.
        db.exec("update sgxkz_fj set bh='B9' where bh='B2'");
        QCOMPARE(totals(db, "B9"), QVariantList({5.2, 4.1, 1.1}));
        // A new permit takes lines already stored under its number.
        db.exec(line, {"B4", 1, 2, 1, 1});
        db.exec("insert into sgxkz(bh,fzrq) values('B4','2026-01-02')");
        QCOMPARE(totals(db, "B4"), QVariantList({2.0, 1.0, 1.0}));
        // Two permits sharing a number both show its lines, as before.
        db.exec("insert into sgxkz(bh,fzrq) values('b4','2026-01-03')");
        QCOMPARE(db.scalar("select count(*) from v_sgxkz where bh='B4' and jjmj=2").toInt(), 2);
        QCOMPARE(db.scalar("select count(*) from v_sgxkz").toInt(), db.scalar("select count(*) from sgxkz").toInt());
        QVERIFY(wrongTotals(db).isEmpty());
    }

    // How often a permit's totals are summed again, counted by a trigger of
    // the test's own: an alter, a renumbering and a delete sum them as often
    // for a permit with many lines as for one without (never once a line).
    void permitSummedAsOftenWithLinesAsWithout()
    {
        TestDatabase db;
        db.exec("create temp table summed(cid)");
        db.exec("create temp trigger count_sums after update of jjmj, jjmj_up, jjmj_dn on sgxkz "
                "begin insert into summed values(new.cid); end");
        PermitStore store(db.module()->kvxDB);
        auto sums = [&] {
            const int n = db.scalar("select count(*) from summed").toInt();
            db.exec("delete from summed");
            return n;
        };
        auto costs = [&](const QString &bh, int lines) {
            const qint64 cid = permitWithLines(db, bh, lines);
            sums();
            QList<int> counted;
            Permit p = *store.load(cid);
            p.gcmc = QStringLiteral("幸福小区二期"); // the number kept
            [&] { QCOMPARE(store.update(p, RowImage()), PermitStore::Outcome::Saved); }();
            counted << sums();
            p.bh = bh + QStringLiteral("-新"); // renumbered
            [&] { QCOMPARE(store.update(p, RowImage()), PermitStore::Outcome::Saved); }();
            counted << sums();
            [&] { QVERIFY(wrongTotals(db).isEmpty()); }();
            [&] { QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh=?", {p.bh}).toInt(), lines); }();
            [&] { QVERIFY(store.remove(cid)); }();
            counted << sums();
            return counted;
        };
        const QList<int> without = costs("N0", 0);
        QCOMPARE(costs("N1", 60), without);
        QCOMPARE(without[0], 0); // nothing of the lines changed: nothing summed
        QCOMPARE(without[2], 0);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 0);
    }

    // An alter writes into the lines only where they do not already hold
    // the permit's values exactly (letter case too).
    void alterWritesOnlyLinesThatDiffer()
    {
        TestDatabase db;
        db.exec("create temp table written(cid)");
        db.exec("create temp trigger count_writes after update on sgxkz_fj "
                "begin insert into written values(new.cid); end");
        auto writes = [&] {
            const int n = db.scalar("select count(*) from written").toInt();
            db.exec("delete from written");
            return n;
        };
        PermitStore store(db.module()->kvxDB);
        const qint64 cid = permitWithLines(db, "A1", 5); // lines without the permit's texts
        Permit p = *store.load(cid);
        p.gcmc = QStringLiteral("Tower");
        QCOMPARE(store.update(p, RowImage()), PermitStore::Outcome::Saved);
        QCOMPARE(writes(), 5);
        QCOMPARE(store.update(p, RowImage()), PermitStore::Outcome::Saved); // nothing changed
        QCOMPARE(writes(), 0);
        db.exec("update sgxkz_fj set gcmc='TOWER' where bh='A1' and xh=2");
        db.exec("update sgxkz_fj set bz='附件备注' where bh='A1' and xh=4");
        writes();
        QCOMPARE(store.update(p, RowImage()), PermitStore::Outcome::Saved);
        QCOMPARE(writes(), 2);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='A1' and gcmc='Tower' collate binary and "
                           "jsdw='城建公司' and jsdz='北环路8号' and bz=''").toInt(), 5);
        QVERIFY(wrongTotals(db).isEmpty());
    }

    // Renumberings and deletes where numbers meet: lines already under the
    // new number, two permits sharing one (old data), a change of letter case.
    void renumberingWhereNumbersMeet()
    {
        TestDatabase db;
        PermitStore store(db.module()->kvxDB);
        const qint64 a = permitWithLines(db, "A1", 3);
        db.exec("insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values('B1',1,7.25,7,0.25)"); // no permit yet
        Permit p = *store.load(a);
        p.bh = "B1";
        QCOMPARE(store.update(p, RowImage()), PermitStore::Outcome::Saved);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='B1'").toInt(), 4);
        QCOMPARE(totals(db, "B1"), QVariantList({10.25, 8.5, 1.75}));
        QVERIFY(wrongTotals(db).isEmpty());

        // Only the letter case changes: the lines follow, the totals stay.
        p.bh = "b1";
        QCOMPARE(store.update(p, RowImage()), PermitStore::Outcome::Saved);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='b1' collate binary").toInt(), 4);
        QCOMPARE(totals(db, "b1"), QVariantList({10.25, 8.5, 1.75}));

        // Two permits under one number share its lines; one of them renumbered
        // takes them all along and the other is left with none.
        const qint64 c = permitWithLines(db, "C1", 2);
        db.exec("insert into sgxkz(bh,fzrq) values('c1','2026-03-02')");
        QCOMPARE(db.scalar("select count(*) from sgxkz where bh='C1' and jjmj>0").toInt(), 2);
        p = *store.load(c);
        p.bh = "D1";
        QCOMPARE(store.update(p, RowImage()), PermitStore::Outcome::Saved);
        QCOMPARE(totals(db, "D1"), QVariantList({1.75, 0.75, 1.0}));
        QCOMPARE(totals(db, "c1"), QVariantList({0.0, 0.0, 0.0}));
        QVERIFY(wrongTotals(db).isEmpty());

        // Deleting one of two permits sharing a number keeps the lines for
        // the other, totals and all.
        const qint64 e = permitWithLines(db, "E1", 2);
        db.exec("insert into sgxkz(bh,fzrq) values('e1','2026-03-02')");
        QVERIFY(store.remove(e));
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='E1'").toInt(), 2);
        QCOMPARE(totals(db, "e1"), QVariantList({1.75, 0.75, 1.0}));
        QVERIFY(wrongTotals(db).isEmpty());
        QCOMPARE(db.scalar("select count(*) from sgxkz where bh is null").toInt(), 0);
    }

    void earlierFileGainsTotalsOnOpening()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("licensedb.dll");
        makeEarlierFile(path);
        QString before;
        {
            const QString name = QUuid::createUuid().toString();
            {
                QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", name);
                raw.setDatabaseName(path);
                QVERIFY(raw.open());
                QSqlQuery q(kDataDigest, raw);
                QVERIFY(q.next());
                before = q.value(0).toString();
            }
            QSqlDatabase::removeDatabase(name);
        }
        QVERIFY(!before.isEmpty());

        DialogRecorder dialogs;
        Tdatam::setProgramFolderOverride(dir.path());
        {
            Tdatam module(nullptr, path);
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.lastText()));
            QSqlDatabase c = module.kvxDB->database();
            auto scalar = [&](const QString &sql) {
                QSqlQuery q(sql, c);
                return q.next() ? q.value(0) : QVariant();
            };
            QCOMPARE(scalar("PRAGMA user_version").toInt(), kSchemaVersion);
            QCOMPARE(scalar(kDataDigest).toString(), before);
            // The same view, triggers and permit columns as a new file.
            const QString layout = "select group_concat(x, char(10)) from (select type||' '||name||' '||sql as x "
                                   "from sqlite_master where type in ('view','trigger') union all "
                                   "select name||' '||type||' '||\"notnull\"||' '||coalesce(dflt_value,'') "
                                   "from pragma_table_info('sgxkz') order by 1)";
            QString fresh;
            {
                TestDatabase made;
                fresh = made.scalar(layout).toString();
            }
            QVERIFY(fresh.contains("sgxkz_fj_ai") && fresh.contains("jjmj_dn REAL 1 0"));
            QCOMPARE(scalar(layout).toString(), fresh);
            QSqlQuery v("select bh, jjmj, jjmj_up, jjmj_dn from v_sgxkz order by bh", c);
            QList<QVariantList> rows;
            while (v.next())
                rows << QVariantList{v.value(0), v.value(1), v.value(2), v.value(3)};
            QCOMPARE(rows, (QList<QVariantList>{{"A1", 0.1 + 0.2, 0.2, 0.1}, {"A2", 30.0, 0.0, 5.0}, {"A3", 0.0, 0.0, 0.0}}));
            // Kept from now on.
            QSqlQuery ins(c);
            QVERIFY(ins.exec("insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values('A3',1,4,4,0)"));
            QCOMPARE(scalar("select jjmj from v_sgxkz where bh='A3'").toDouble(), 4.0);
        }
        // A second opening finds nothing to do.
        {
            Tdatam module(nullptr, path);
            QVERIFY(dialogs.shown.isEmpty());
            QSqlQuery q("select count(*) from sqlite_master where type='trigger'", module.kvxDB->database());
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 5);
        }
        Tdatam::setProgramFolderOverride(QString());
    }

    // Start-up could not open the file; the first statement after it is in
    // place opens the connection and upgrades it then.
    void earlierFileUpgradedWhenOpenedLater()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("licensedb.dll");
        DialogRecorder dialogs;
        Tdatam::setProgramFolderOverride(dir.path());
        {
            Tdatam module(nullptr, path);
            QCOMPARE(dialogs.shown.size(), 1); // the missing file, in the default error box
            QVERIFY(!module.kvxDB->connected());
            makeEarlierFile(path);
            Query q(module.kvxDB);
            q.sql().add("PRAGMA user_version");
            q.open();
            QCOMPARE(int(q.fieldByName("user_version").asInteger()), kSchemaVersion);
            QCOMPARE(QSqlQuery("select jjmj from sgxkz where bh='A1'", module.kvxDB->database()).next(), true);
        }
        Tdatam::setProgramFolderOverride(QString());
    }

    void failedUpgradeChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("licensedb.dll");
        makeEarlierFile(path);
        // A trigger of the office's own refuses the filling of the totals, after the columns were added.
        runScript(path, "create trigger sgxkz_guard before update on sgxkz begin select raise(abort, 'guarded'); end;");
        DialogRecorder dialogs;
        Tdatam::setProgramFolderOverride(dir.path());
        {
            Tdatam module(nullptr, path);
            QCOMPARE(dialogs.shown.size(), 1); // the default error box
            QVERIFY2(dialogs.lastText().contains("guarded"), qPrintable(dialogs.lastText()));
            // Nothing works on the file the upgrade could not prepare.
            QVERIFY(!module.kvxDB->connected());
        }
        Tdatam::setProgramFolderOverride(QString());
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", name);
            c.setDatabaseName(path);
            QVERIFY(c.open());
            QSqlQuery q("PRAGMA user_version", c);
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            QSqlQuery cols("select count(*) from pragma_table_info('sgxkz') where name like 'jjmj%'", c);
            QVERIFY(cols.next());
            QCOMPARE(cols.value(0).toInt(), 0);
            QSqlQuery v("select jjmj from v_sgxkz where bh='A2'", c); // the earlier view still answers
            QVERIFY(v.next());
            QCOMPARE(v.value(0).toDouble(), 30.0);
        }
        QSqlDatabase::removeDatabase(name);
    }

    void scriptSplitKeepsTriggerBodies()
    {
        const QStringList s = splitSqlStatements("-- note; with a semicolon\ncreate table t(a);\n"
                                                 "create trigger tr after insert on t begin\n  update t set a=1;\n"
                                                 "  delete from t where a=2;\nend;\n-- trailing note\n");
        QCOMPARE(s.size(), 2);
        QVERIFY(s[1].contains("delete from t") && s[1].trimmed().endsWith("end;"));
    }
};

PERMIT_TEST_MAIN(AnnexTotalsTest)
#include "test_annextotals.moc"
