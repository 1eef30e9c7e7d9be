// The query object: statement lines, named parameters, rows, errors, reopening.
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <limits>
#include <sqlite3.h>

// Exercises the query and connection layer against a scratch database made by TestDatabase. Most
// slots follow one order of calls: close the query, clear its statement, add lines, bind named
// parameters with setParam, then run it with open() for rows or execSql() for changes, and read
// values through fieldByName. Other slots go past the query. Transaction and execStatement make
// writes, a second Connection or a raw sqlite3 handle holds locks against kvxDB, readRowImage and
// rowState compare a row with changes made elsewhere, and ResultSet is checked on its own.
class QueryTest : public QObject {
    Q_OBJECT
private slots:
    // UID2 is never set, so only the uid binding can pick out the single inserted row. The row is
    // found although the bound 'O'Brien' differs in letter case from the stored text.
    void parametersAndRows()
    {
        TestDatabase db;
        // The doubled quote inside the SQL literal stores one apostrophe, giving the uid o'brien.
        db.exec("insert into usr(uid,xm,pwd,ime,qx) values('o''brien','奥',NULL,'--无--',NULL)");
        Query *q = db.module()->quy1;
        q->close();
        q->sql().clear();
        q->sql().add("select * from usr");
        q->sql().add("where uid=:uid or uid=:UID2");
        // Names come back in statement order with the case they were written in, so uid and UID2
        // are two names.
        QCOMPARE(q->parameterNames(), QStringList({"uid", "UID2"}));
        q->setParam("uid", "O'Brien"); // an apostrophe is just a character; case ignored
        q->open();
        QVERIFY(!q->eof());
        QCOMPARE(q->fieldByName("xm").asString(), QString("奥"));
        QCOMPARE(q->fieldByName("pwd").asString(), QString()); // null reads empty
        // asString cannot tell a null from an empty text, so isNull is the only way to see the
        // difference.
        QVERIFY(q->fieldByName("pwd").isNull());
        // An unknown column name reads as empty text instead of raising an error.
        QCOMPARE(q->fieldByName("nosuch").asString(), QString());
        // Moving past the only row sets eof, and from then on every field reads as empty text or
        // as zero.
        q->next();
        QVERIFY(q->eof());
        QCOMPARE(q->fieldByName("xm").asString(), QString()); // no current row
        QCOMPARE(q->fieldByName("xm").asInteger(), 0);
    }

    void walkingRowsAndNumbers()
    {
        TestDatabase db;
        // Each row is bound by position. For example, i=2 stores sort 2 and itemval "2层".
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
        // The rows were inserted as 10, 2, 7 and come back as 2, 7, 10. This shows sort is
        // compared as a number, since compared as text "10" would come first.
        QCOMPARE(seen, QStringList({"2层", "7层", "10层"}));

        q->close();
        q->sql().clear();
        // One row checks the conversions: the text '42' reads as the integer 42, the integer 7
        // reads as the text "7", and the column r is also found as "R".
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
        // An empty result leaves the query at eof straight after open, with no row to move past.
        q->open();
        QVERIFY(q->eof());
        QCOMPARE(q->recordCount(), 0);
        q->close();
        // A closed query still reports eof, so a loop of the form while(!eof) ends at once.
        q->close(); // harmless twice
        QVERIFY(q->eof());
    }

    void executeAndUnsetParameterIsNull()
    {
        TestDatabase db;
        Query *q = db.module()->quy1;
        q->sql().add("insert into usr(uid,xm) values(:uid,:xm)");
        q->setParam("uid", "u1");
        // xm is never bound here, and the scalar check below shows it was stored as null.
        q->execSql();
        QCOMPARE(q->rowsAffected(), 1);
        QVERIFY(db.scalar("select xm from usr where uid='u1'").isNull());

        // An empty box is handed over as the empty text, never as null.
        q->sql().clear();
        q->sql().add("insert into usr(uid,xm) values(:uid,:xm)");
        q->setParam("uid", "u2");
        // A null QString is bound as well as set. The typeof check reads 'text', not 'null', so it
        // reached the engine as ''.
        q->setParam("xm", QString());
        q->execSql();
        QCOMPARE(db.scalar("select typeof(xm) from usr where uid='u2'").toString(), QString("text"));
        q->close();
        q->sql().clear();
        q->sql().add("select count(*) as cnt from usr where xm=:xm");
        q->setParam("xm", QString());
        q->open();
        // The count of 1 is u2's row only, because u1's null xm never compares equal to anything.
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
            // The message carries the engine's own text, which names the missing table.
            QVERIFY2(e.message().contains("nosuchtable"), qPrintable(e.message()));
        }
        // After the failed open the query is left inactive, not half open.
        QVERIFY(!q->active());
    }

    void closedConnectionReopensOnUse()
    {
        TestDatabase db;
        // The connection is closed under quy1, and quy1 is never told about it.
        db.module()->kvxDB->close();
        QVERIFY(!db.module()->kvxDB->connected());
        Query *q = db.module()->quy1;
        q->sql().add("select count(*) as cnt from usr");
        q->open();
        // open() reconnected by itself. The count of 1 is the single usr row that a fresh
        // TestDatabase already holds.
        QVERIFY(db.module()->kvxDB->connected());
        QCOMPARE(q->fieldByName("cnt").asInteger(), 1);
    }

    void missingFileIsNotCreated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("licensedb.dll");
        // The path names a file that does not exist yet, in an empty temporary directory.
        Connection c(path);
        QVERIFY_THROWS_EXCEPTION(DbError, c.open());
        QVERIFY(!QFile::exists(path));
        Query q(&c);
        q.sql().add("select 1");
        // The connection is still closed, so the statement tries to open it again and fails the
        // same way, again without leaving a file behind.
        QVERIFY_THROWS_EXCEPTION(DbError, q.open()); // every statement tries again
        QVERIFY(!QFile::exists(path));
    }

    void transactionRollsBackUnlessCommitted()
    {
        TestDatabase db;
        try {
            // The transaction is destroyed while the exception unwinds, without commit, so the
            // insert is undone.
            Transaction t(db.module()->kvxDB);
            execStatement(db.module()->kvxDB, "insert into usr(uid) values('t1')");
            throw DbError("boom");
        } catch (const DbError &) {
        }
        QCOMPARE(db.scalar("select count(*) from usr where uid='t1'").toInt(), 0);
        {
            Transaction t(db.module()->kvxDB);
            execStatement(db.module()->kvxDB, "insert into usr(uid) values(:u)", {{"u", "t2"}});
            // Only an explicit commit keeps the write once t goes out of scope.
            t.commit();
        }
        QCOMPARE(db.scalar("select count(*) from usr where uid='t2'").toInt(), 1);
    }

    void secondConnectionWaitsForLock()
    {
        TestDatabase db;
        // A second connection to the same file stands for another copy of the program.
        Connection other(db.path());
        other.open();
        Transaction t(db.module()->kvxDB); // holds the write lock
        // The other copy's write waits (busy timeout) and then reports the lock
        // as an error instead of corrupting anything.
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(DbError, execStatement(&other, "insert into usr(uid) values('x')"));
        // At least 1000 ms pass before the error, so the write waited for the lock rather than
        // failing at once.
        QVERIFY(timer.elapsed() >= 1000);
    }

    // A lock the other copy keeps past the busy timeout, at the start of a
    // write or at its commit, ends in a message a clerk can read, and the
    // write is undone as a whole.
    void lockHeldByAnotherCopy()
    {
        TestDatabase db;
        const QString busy = QStringLiteral("数据库文件正被其他程序使用，请稍后再试。（database is locked）");
        sqlite3 *other = nullptr;
        // A raw engine handle to the same file is used, so the lock is taken outside the program's
        // own Connection class.
        QCOMPARE(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);

        // BEGIN IMMEDIATE takes the write lock at once, before the other handle writes anything.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QString message;
        try {
            // Merely creating the transaction already fails with the readable message, before any
            // statement runs.
            Transaction t(db.module()->kvxDB);
        } catch (const DbError &e) {
            message = e.message();
        }
        QCOMPARE(message, busy);
        message.clear();
        try {
            // A single statement outside any transaction meets the same lock and gives the same
            // message.
            execStatement(db.module()->kvxDB, "insert into usr(uid) values('x')");
        } catch (const DbError &e) {
            message = e.message();
        }
        QCOMPARE(message, busy);
        // Rolling back releases the lock, so the reader part below starts with no writer on the
        // other handle.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);

        // A reader in the middle of its read keeps the commit from writing.
        sqlite3_stmt *reading = nullptr;
        QCOMPARE(sqlite3_prepare_v2(other, "select uid from usr", -1, &reading, nullptr), SQLITE_OK);
        // Stepping to the first row and not finalizing keeps the other handle in the middle of its
        // read.
        QCOMPARE(sqlite3_step(reading), SQLITE_ROW);
        message.clear();
        try {
            Transaction t(db.module()->kvxDB);
            execStatement(db.module()->kvxDB, "insert into usr(uid) values('y')");
            execStatement(db.module()->kvxDB, "insert into usr(uid) values('z')");
            // Both inserts run, but the commit cannot write while the read is open, so the error
            // comes here.
            t.commit();
        } catch (const DbError &e) {
            message = e.message();
        }
        sqlite3_finalize(reading);
        QCOMPARE(message, busy);
        // None of x, y or z exist: x was refused, and y and z were undone together with the failed
        // commit.
        QCOMPARE(db.scalar("select count(*) from usr where uid in ('x','y','z')").toInt(), 0);
        execStatement(db.module()->kvxDB, "insert into usr(uid) values('w')"); // the connection goes on
        sqlite3_close(other);
    }

    // Comments are copied as they stand: a quote or a :name inside one is
    // no parameter and hides none that follows.
    void parametersAfterCommentsAreBound_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("apostrophe in a line comment")
            << QStringList{"select count(*) as cnt from usr -- the clerk's own", "where uid=:uid"};
        QTest::newRow("name in a line comment")
            << QStringList{"select count(*) as cnt from usr -- note:x", "where uid=:uid"};
        QTest::newRow("block comment")
            << QStringList{"select count(*) as cnt /* it's :y */ from usr where uid=:uid"};
        // The :z on the second line lies inside a comment opened on the first line, so the comment
        // is followed across lines.
        QTest::newRow("block comment over lines")
            << QStringList{"select count(*) as cnt from usr /* first", "it's :z */ where uid=:uid /* end"};
        // The '--' is a quoted string, so the :uid after it is still a parameter. The same name
        // appears twice here.
        QTest::newRow("dashes in quotes are text")
            << QStringList{"select count(*) as cnt from usr where uid=:uid and '--' <> :uid"};
    }
    void parametersAfterCommentsAreBound()
    {
        QFETCH(QStringList, lines);
        TestDatabase db;
        db.exec("insert into usr(uid,xm) values('u1','一')");
        Query *q = db.module()->quy1;
        q->close();
        q->sql().clear();
        for (const QString &line : lines)
            q->sql().add(line);
        const QStringList names = q->parameterNames();
        // The names are compared as a set because a name that appears twice may be listed twice.
        QCOMPARE(QSet<QString>(names.begin(), names.end()), QSet<QString>{"uid"});
        q->setParam("uid", "u1");
        q->open();
        QCOMPARE(q->fieldByName("cnt").asInteger(), 1);
    }

    // A reused query starts from nothing: a parameter the new statement
    // leaves unset binds null, not the previous statement's value.
    void clearingTheStatementClearsParameters()
    {
        TestDatabase db;
        Query *q = db.module()->quy1;
        q->close();
        q->sql().clear();
        q->sql().add("select :v as v");
        q->setParam("v", "old");
        q->open();
        QCOMPARE(q->fieldByName("v").asString(), QString("old"));
        q->close();
        q->sql().clear();
        q->sql().add("select :v as v");
        // v is not set after the clear, so it binds null rather than the earlier "old".
        q->open();
        QVERIFY(q->fieldByName("v").isNull());
    }

    // open() and execSql() hand a value to the engine in the same form.
    void bothPathsBindTheSameValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        // The largest quint64 does not fit a signed 64-bit integer, so it is expected to arrive as
        // the text of its digits.
        QTest::newRow("largest unsigned") << QVariant(std::numeric_limits<quint64>::max()) << "text"
                                          << "18446744073709551615";
        // 2^40 fits, so it stays an integer: 1099511627776.
        QTest::newRow("unsigned within range") << QVariant(quint64(1) << 40) << "integer" << "1099511627776";
        QTest::newRow("unsigned int") << QVariant(4000000000u) << "integer" << "4000000000";
        // The float row expects the text 0.1, so the value must not come back as the longer
        // decimal of the float's exact binary value.
        QTest::newRow("float") << QVariant(0.1f) << "real" << "0.1";
        QTest::newRow("double") << QVariant(1234.5) << "real" << "1234.5";
        QTest::newRow("smallest integer") << QVariant(std::numeric_limits<qint64>::min()) << "integer"
                                          << "-9223372036854775808";
        QTest::newRow("bool") << QVariant(true) << "integer" << "1";
        // A date is expected as ISO text, for example 2024-03-05.
        QTest::newRow("date") << QVariant(QDate(2024, 3, 5)) << "text" << "2024-03-05";
        QTest::newRow("empty text") << QVariant(QString()) << "text" << "";
        // An unset variant becomes null, and its text reads empty, as the null-text row above
        // shows.
        QTest::newRow("null") << QVariant() << "null" << "";
    }
    void bothPathsBindTheSameValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, type);
        QFETCH(QString, text);
        TestDatabase db;
        db.exec("create table bound(x)"); // no affinity: kept as bound
        Query *q = db.module()->quy1;
        q->close();
        q->sql().clear();
        q->sql().add("insert into bound(x) values(:v)");
        q->setParam("v", value);
        q->execSql();
        q->sql().clear();
        q->sql().add("select typeof(x) as t, x from bound");
        q->open();
        QCOMPARE(q->fieldByName("t").asString(), type);
        QCOMPARE(q->fieldByName("x").asString(), text);

        // The same value goes through open() this time, with no table involved, and must give the
        // same type and text.
        q->close();
        q->sql().clear();
        q->sql().add("select typeof(:v) as t, :v as x");
        q->setParam("v", value);
        q->open();
        QCOMPARE(q->fieldByName("t").asString(), type);
        QCOMPARE(q->fieldByName("x").asString(), text);
    }

    void rowsAffectedCountsOnlyWhatTheStatementChanged()
    {
        TestDatabase db;
        db.exec("insert into usr(uid,xm) values('a','甲')");
        db.exec("insert into usr(uid,xm) values('b','乙')");
        Query *q = db.module()->quy1;
        q->close();
        q->sql().clear();
        q->sql().add("update usr set xm='丙' where uid in ('a','b')");
        q->execSql();
        QCOMPARE(q->rowsAffected(), 2);
        q->sql().clear();
        q->sql().add("select * from usr");
        q->open();
        // Opening a select resets the count instead of keeping the update's 2.
        QCOMPARE(q->rowsAffected(), 0);
        q->close();
        q->sql().clear();
        q->sql().add("select count(*) from usr");
        q->execSql();
        // A select run through execSql also reports 0, so the count reflects only the last
        // statement's changes.
        QCOMPARE(q->rowsAffected(), 0);
    }

    // Any path opens: one that begins with two slashes is no host name, and
    // %, ? and # are parts of the name.
    void anyPathOpens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("doubleSlash");
        // With the flag set, a slash is put before an absolute path, giving a path that starts
        // with two slashes.
        QTest::newRow("two leading slashes") << "licensedb.dll" << true;
        QTest::newRow("odd characters") << "a%20b?c#d.dll" << false;
    }
    void anyPathOpens()
    {
        QFETCH(QString, name);
        QFETCH(bool, doubleSlash);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        {
            QFile empty(path); // an empty file is an empty database
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        // The test relies on the temporary path being absolute, so that the extra slash really
        // makes two.
        QVERIFY(path.startsWith('/'));
        Connection c(doubleSlash ? "/" + path : path);
        c.open();
        execStatement(&c, "create table t(x)");
        execStatement(&c, "insert into t(x) values(:x)", {{"x", 7}});
        c.close();
        QVERIFY(QFileInfo(path).size() > 0); // the file named, not another
        // Only the named file exists in the directory, so no file was created under a name cut
        // short at %, ? or #.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
    }

    // A row read, then changed or not by another connection: the stored
    // values are compared as stored (letter case counts, whatever the
    // column's collation; a null is not an empty text; a number matches the
    // text it was stored from), and a row gone is told apart.
    void rowStateComparesAsStored_data()
    {
        QTest::addColumn<QVariant>("sort");     // stored at first
        QTest::addColumn<QVariant>("held");     // what the window holds for it; none: as read
        QTest::addColumn<QString>("meanwhile"); // another connection's statement
        QTest::addColumn<int>("state");
        const int unchanged = int(RowState::Unchanged), changed = int(RowState::Changed), gone = int(RowState::Gone);
        const QVariant asRead;
        // With no change made elsewhere, the row must read as unchanged, even with a real number
        // in sort.
        QTest::newRow("nothing") << QVariant(2.5) << asRead << "" << unchanged;
        QTest::newRow("the same value written") << QVariant(2.5) << asRead << "update cfgdict set itemval='abc'" << unchanged;
        QTest::newRow("letter case") << QVariant(2.5) << asRead << "update cfgdict set itemval='ABC'" << changed;
        QTest::newRow("emptied") << QVariant(2.5) << asRead << "update cfgdict set itemval=''" << changed;
        // 2.5000001 differs from 2.5 only slightly, yet it counts as a change.
        QTest::newRow("a number") << QVariant(2.5) << asRead << "update cfgdict set sort=2.5000001" << changed;
        // sort starts as null here, so writing '' is a change and not the same value.
        QTest::newRow("null to empty") << QVariant() << asRead << "update cfgdict set sort=''" << changed;
        QTest::newRow("another row") << QVariant(2.5) << asRead << "update cfgdict set itemval='x' where cid<>1" << unchanged;
        QTest::newRow("deleted") << QVariant(2.5) << asRead << "delete from cfgdict where cid=1" << gone;
        // The window holds the text "12" for the stored integer 12, and that still counts as
        // unchanged.
        QTest::newRow("a number held as typed") << QVariant(12) << QVariant("12") << "" << unchanged;
        QTest::newRow("another number held") << QVariant(12) << QVariant("13") << "" << changed;
    }
    void rowStateComparesAsStored()
    {
        QFETCH(QVariant, sort);
        QFETCH(QVariant, held);
        QFETCH(QString, meanwhile);
        QFETCH(int, state);
        TestDatabase db;
        Connection *here = db.module()->kvxDB;
        db.exec("insert into cfgdict(cid,categ,sort,itemval) values(1,'建设规模',?,'abc')", {sort});
        db.exec("insert into cfgdict(cid,categ,sort,itemval) values(2,'建设规模',3,'def')");
        // The image records categ, sort and itemval of the row with cid 1, as the engine returns
        // them at this moment.
        RowImage image = readRowImage(here, "cfgdict", "cid", qint64(1), {"categ", "sort", "itemval"}).value();
        if (held.isValid())
            image["sort"] = held;
        if (!meanwhile.isEmpty())
            db.execElsewhere(meanwhile);
        QCOMPARE(int(rowState(here, "cfgdict", "cid", qint64(1), image)), state);
    }

    // Texts come back exactly as stored, whatever they begin or end with.
    void storedTextsReadBackWhole_data()
    {
        QTest::addColumn<QString>("text");
        const QChar mark(0xFEFF); // Qt's own UTF-16 readers would take it for a byte order mark
        QTest::newRow("byte order mark first") << mark + QString("甲乙");
        QTest::newRow("only a byte order mark") << QString(mark);
        QTest::newRow("mark inside") << "甲" + QString(mark) + "乙";
        QTest::newRow("outside the basic plane") << QString::fromUcs4(U"\U00020000建设");
    }
    void storedTextsReadBackWhole()
    {
        QFETCH(QString, text);
        TestDatabase db;
        Query q(db.module()->kvxDB);
        q.sql().add("insert into cfgdict(categ,sort,itemval) values('建设单位',1,:v)");
        q.setParam("v", text);
        q.execSql();
        // The engine counts characters, and that count must match the code points. For example,
        // U+20000 followed by 建设 is 3 characters, not the 4 UTF-16 units in the QString.
        QCOMPARE(db.scalar("select length(itemval) from cfgdict").toInt(), text.toUcs4().size());
        q.sql().clear();
        q.sql().add("select itemval from cfgdict");
        q.open();
        // A text that starts with U+FEFF keeps that character when it is read back.
        QCOMPARE(q.fieldByName("itemval").asString(), text);
    }

    void resultSetKeepsValuesCompactly()
    {
        // The ResultSet is filled by hand, with no database involved.
        ResultSet rs;
        rs.setColumns({"a", "b", "c"});
        const QVariant row1[] = {QVariant(qint64(5)), QVariant(2.25), QVariant(QString("文字"))};
        const QVariant row2[] = {QVariant(), QVariant(QString("3.5")), QVariant(QString())};
        rs.appendRow(row1);
        rs.appendRow(row2);
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.text(0, 2), QString("文字"));
        QCOMPARE(rs.number(0, 1), 2.25);
        // The text "3.5" also reads as the number 3.5.
        QCOMPARE(rs.number(1, 1), 3.5);
        QVERIFY(rs.isNull(1, 0));
        QCOMPARE(rs.text(1, 0), QString());
        // Row 1 column 2 holds an empty QString, which counts as not null, while the invalid
        // variant in column 0 does count as null.
        QVERIFY(!rs.isNull(1, 2));
        rs.setValue(0, 2, QString("改"));
        QCOMPARE(rs.text(0, 2), QString("改"));
        rs.removeRow(0);
        // Removing row 0 moves the former row 1 to index 0.
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.number(0, 1), 3.5);
        // The column lookup ignores letter case: "B" finds b.
        QCOMPARE(rs.columnIndex("B"), 1);
    }
};

PERMIT_TEST_MAIN(QueryTest)
#include "test_query.moc"
