// The query object: statement lines, named parameters, rows, errors, reopening.
#include "tests/support/testsupport.h"

class QueryTest : public QObject {
    Q_OBJECT
private slots:
    void parametersAndRows()
    {
        TestDatabase db;
        db.exec("insert into usr(uid,xm,pwd,ime,qx) values('o''brien','奥',NULL,'--无--',NULL)");
        Query *q = db.module()->quy1;
        q->close();
        q->sql().clear();
        q->sql().add("select * from usr");
        q->sql().add("where uid=:uid or uid=:UID2");
        QCOMPARE(q->parameterNames(), QStringList({"uid", "UID2"}));
        q->setParam("uid", "O'Brien"); // an apostrophe is just a character; case ignored
        q->open();
        QVERIFY(!q->eof());
        QCOMPARE(q->fieldByName("xm").asString(), QString("奥"));
        QCOMPARE(q->fieldByName("pwd").asString(), QString()); // null reads empty
        QVERIFY(q->fieldByName("pwd").isNull());
        QCOMPARE(q->fieldByName("nosuch").asString(), QString());
        q->next();
        QVERIFY(q->eof());
        QCOMPARE(q->fieldByName("xm").asString(), QString()); // no current row
        QCOMPARE(q->fieldByName("xm").asInteger(), 0);
    }

    void walkingRowsAndNumbers()
    {
        TestDatabase db;
        for (int i : {10, 2, 7})
            db.exec("insert into cfgdict(categ,sort,itemval) values('建设规模',?,?)", {i, QString::number(i) + "层"});
        Query *q = db.module()->quy1;
        q->close();
        q->sql().clear();
        q->sql().add("select * from cfgdict where categ=:c order by sort");
        q->setParam("c", "建设规模");
        q->open();
        QStringList seen;
        while (!q->eof()) {
            seen << q->fieldByName("itemval").asString();
            q->next();
        }
        QCOMPARE(seen, QStringList({"2层", "7层", "10层"}));

        q->close();
        q->sql().clear();
        q->sql().add("select 12.5 as r, '42' as t, 7 as i");
        q->open();
        QCOMPARE(q->fieldByName("r").asFloat(), 12.5);
        QCOMPARE(q->fieldByName("t").asInteger(), 42);
        QCOMPARE(q->fieldByName("i").asString(), QString("7"));
        QCOMPARE(q->fieldByName("R").asString(), QString("12.5"));
    }

    void emptyResultIsEofAtOnce()
    {
        TestDatabase db;
        Query *q = db.module()->quy2;
        q->sql().add("select * from usr where uid='nobody'");
        q->open();
        QVERIFY(q->eof());
        QCOMPARE(q->recordCount(), 0);
        q->close();
        q->close(); // harmless twice
        QVERIFY(q->eof());
    }

    void executeAndUnsetParameterIsNull()
    {
        TestDatabase db;
        Query *q = db.module()->quy1;
        q->sql().add("insert into usr(uid,xm) values(:uid,:xm)");
        q->setParam("uid", "u1");
        q->execSql();
        QCOMPARE(q->rowsAffected(), 1);
        QVERIFY(db.scalar("select xm from usr where uid='u1'").isNull());

        // An empty box is handed over as the empty text, never as null.
        q->sql().clear();
        q->sql().add("insert into usr(uid,xm) values(:uid,:xm)");
        q->setParam("uid", "u2");
        q->setParam("xm", QString());
        q->execSql();
        QCOMPARE(db.scalar("select typeof(xm) from usr where uid='u2'").toString(), QString("text"));
        q->close();
        q->sql().clear();
        q->sql().add("select count(*) as cnt from usr where xm=:xm");
        q->setParam("xm", QString());
        q->open();
        QCOMPARE(q->fieldByName("cnt").asInteger(), 1);
    }

    void errorCarriesProviderMessage()
    {
        TestDatabase db;
        Query *q = db.module()->quy1;
        q->sql().add("select * from nosuchtable");
        try {
            q->open();
            QFAIL("no error raised");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains("nosuchtable"), qPrintable(e.message()));
        }
        QVERIFY(!q->active());
    }

    void closedConnectionReopensOnUse()
    {
        TestDatabase db;
        db.module()->kvxDB->close();
        QVERIFY(!db.module()->kvxDB->connected());
        Query *q = db.module()->quy1;
        q->sql().add("select count(*) as cnt from usr");
        q->open();
        QVERIFY(db.module()->kvxDB->connected());
        QCOMPARE(q->fieldByName("cnt").asInteger(), 1);
    }

    void missingFileIsNotCreated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("licensedb.dll");
        Connection c(path);
        QVERIFY_THROWS_EXCEPTION(DbError, c.open());
        QVERIFY(!QFile::exists(path));
        Query q(&c);
        q.sql().add("select 1");
        QVERIFY_THROWS_EXCEPTION(DbError, q.open()); // every statement tries again
        QVERIFY(!QFile::exists(path));
    }

    void transactionRollsBackUnlessCommitted()
    {
        TestDatabase db;
        try {
            Transaction t(db.module()->kvxDB);
            execStatement(db.module()->kvxDB, "insert into usr(uid) values('t1')");
            throw DbError("boom");
        } catch (const DbError &) {
        }
        QCOMPARE(db.scalar("select count(*) from usr where uid='t1'").toInt(), 0);
        {
            Transaction t(db.module()->kvxDB);
            execStatement(db.module()->kvxDB, "insert into usr(uid) values(:u)", {{"u", "t2"}});
            t.commit();
        }
        QCOMPARE(db.scalar("select count(*) from usr where uid='t2'").toInt(), 1);
    }

    void secondConnectionWaitsForLock()
    {
        TestDatabase db;
        Connection other(db.path());
        other.open();
        Transaction t(db.module()->kvxDB); // holds the write lock
        // The other copy's write waits (busy timeout) and then reports the lock
        // as an error instead of corrupting anything.
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(DbError, execStatement(&other, "insert into usr(uid) values('x')"));
        QVERIFY(timer.elapsed() >= 1000);
    }

    void resultSetKeepsValuesCompactly()
    {
        ResultSet rs;
        rs.setColumns({"a", "b", "c"});
        const QVariant row1[] = {QVariant(qint64(5)), QVariant(2.25), QVariant(QString("文字"))};
        const QVariant row2[] = {QVariant(), QVariant(QString("3.5")), QVariant(QString())};
        rs.appendRow(row1);
        rs.appendRow(row2);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.text(0, 2), QString("文字"));
        QCOMPARE(rs.number(0, 1), 2.25);
        QCOMPARE(rs.number(1, 1), 3.5);
        QVERIFY(rs.isNull(1, 0));
        QCOMPARE(rs.text(1, 0), QString());
        QVERIFY(!rs.isNull(1, 2));
        rs.setValue(0, 2, QString("改"));
        QCOMPARE(rs.text(0, 2), QString("改"));
        rs.removeRow(0);
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.number(0, 1), 3.5);
        QCOMPARE(rs.columnIndex("B"), 1);
    }
};

PERMIT_TEST_MAIN(QueryTest)
#include "test_query.moc"
