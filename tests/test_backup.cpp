// Copies of the live database: consistent backups while others write, the
// checks a file must pass before it is restored, and the restore itself.
#include "platform/backup.h"
#include "shell/newdatabase.h"
#include "tests/support/testsupport.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QThread>
#include <sqlite3.h>

namespace {

// The table names given to every StagedCopy below, the same four whose absence or whose missing
// column the refusal messages in unsoundFilesAreRefused name.
const QStringList kTables = {"usr", "cfgdict", "sgxkz_fj", "sgxkz"};

// Reads through the test's own connection and joins each row's cells with '|', so a row of 1 and
// "x" becomes "1|x"; used where only the live file is looked at, such as its integrity check.
QStringList liveRows(const TestDatabase &db, const QString &sql)
{
    QStringList rows;
    for (const QVariantList &r : db.rows(sql)) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << v.toString();
        rows << cells.join('|');
    }
    return rows;
}

// usr is ordered by rowid and the other tables by cid, so two snapshots of the same data list
// their rows in the same order and compare equal line for line.
const QStringList kSnapshots = {"select * from usr order by rowid", "select * from cfgdict order by cid",
                                "select * from sgxkz order by cid", "select * from sgxkz_fj order by cid"};

// Gives one list per query in kSnapshots, in that order, so a backup file and the live file can be
// compared with one QCOMPARE.
QList<QStringList> fileSnapshot(const QString &path)
{
    QList<QStringList> all;
    for (const QString &sql : kSnapshots)
        all << fileRows(path, sql);
    return all;
}

// Read through a connection of its own, so values print alike.
QList<QStringList> snapshot(const TestDatabase &db)
{
    // Going through the path rather than the TestDatabase connection lets the live file and a copy
    // be read the same way.
    return fileSnapshot(db.path());
}

// The restore path without the window: check on a private copy, then copy in.
void checkCandidate(Connection *live, const QString &file)
{
    // Stops before restoreInto, so the live data is never touched; a refused file reaches the
    // caller as a BackupError.
    Backup::StagedCopy staged(live, file, kTables);
    staged.requireTables();
}

void restoreFrom(Connection *live, const QString &file)
{
    Backup::StagedCopy staged(live, file, kTables);
    staged.requireTables();
    // The name prefix here is the one safetyCopiesGetNewNames checks on the copies writeSafetyCopy
    // makes.
    staged.restoreInto("licensedb-还原前", nullptr);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The whole buffer must be written; for empty bytes both sides are 0, which is how the "empty"
    // case makes a zero-length file.
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Another copy of the program: its own connection, writing a permit and its
// two annex lines per transaction until told to stop.
class Writer : public QThread {
public:
    explicit Writer(QString path) : m_path(std::move(path)) {}
    // Set by the test or by the destructor and read at the top of each loop, so the thread ends
    // after the transaction in hand.
    QAtomicInt stop{0};
    // Counts committed transactions only; the test waits on it and checks after the backups that
    // it went on rising.
    QAtomicInt written{0};
    // Written only by the thread and read by the test after wait(), so the two never touch it at
    // once.
    QString failure;

    // The Writer is declared after the TestDatabase in its test, so it is destroyed first;
    // stopping and joining here keeps the thread off the file once the test leaves early on a
    // failed check.
    ~Writer() override
    {
        stop.storeRelaxed(1);
        wait();
    }

protected:
    void run() override
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(m_path).constData(), &db) != SQLITE_OK) {
            failure = "open";
            return;
        }
        // Lets the writer wait up to ten seconds for a lock a backup holds instead of failing at
        // once with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 10000);
        for (int n = 0; !stop.loadRelaxed(); ++n) {
            const QByteArray bh = QString("W%1").arg(n).toUtf8();
            // BEGIN IMMEDIATE takes the write lock before the inserts, so a permit and its two
            // lines commit together: for n = 3 it writes permit W3 and lines W3/1 and W3/2, which
            // is why a consistent copy holds exactly twice as many lines as permits.
            const QByteArray sql = "BEGIN IMMEDIATE;"
                                   "insert into sgxkz(bh,jsdw) values('" + bh + "','x');"
                                   "insert into sgxkz_fj(bh,xh) values('" + bh + "',1);"
                                   "insert into sgxkz_fj(bh,xh) values('" + bh + "',2);"
                                   "COMMIT;";
            char *err = nullptr;
            // On any error the message is kept for the test, the open transaction rolled back and
            // the loop left, so failure stays empty only if every transaction committed.
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
                failure = QString::fromUtf8(err);
                sqlite3_free(err);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                break;
            }
            written.fetchAndAddRelaxed(1);
            QThread::usleep(2000); // a busy office, not a tight loop that starves every reader
        }
        sqlite3_close(db);
    }

private:
    QString m_path;
};

} // namespace

class BackupTest : public QObject {
    Q_OBJECT
private slots:
    void backupThenRestoreRoundTrip()
    {
        TestDatabase db(true);
        const QList<QStringList> before = snapshot(db);
        const QString file = QDir(db.folder()).filePath("备份 1.mdb");
        Backup::writeCopy(db.module()->kvxDB, file);
        QCOMPARE(fileSnapshot(file), before);
        QCOMPARE(fileRows(file, "PRAGMA integrity_check"), QStringList{"ok"});
        // The backup must not be readable by group or others.
        QCOMPARE(QFile(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        // A second copy of the program is connected while the data changes
        // and is restored.
        Connection other(db.path());
        other.open();
        db.exec("delete from sgxkz_fj");
        db.exec("update sgxkz set jsdw='改过'");
        db.exec("insert into usr(uid,xm) values('new','新人')");
        db.exec("insert into cfgdict(categ,sort,itemval) values('建设单位',9,'后加')");
        QVERIFY(snapshot(db) != before);

        checkCandidate(db.module()->kvxDB, file);
        restoreFrom(db.module()->kvxDB, file);
        QCOMPARE(snapshot(db), before);

        // The program's own queries and the other connection go on.
        Query *q = db.module()->quy1;
        // The module's shared query is closed and its text cleared before reuse; the 2 expected is
        // the number of annex lines the backup held, brought back after the delete above.
        q->close();
        q->sql().clear();
        q->sql().add("select count(*) as n from sgxkz_fj");
        q->open();
        QCOMPARE(q->fieldByName("n").asInteger(), qint64(2));
        q->close();
        execStatement(db.module()->kvxDB, "insert into usr(uid,xm) values(:u,:x)", {{"u", "after"}, {"x", "后"}});
        Query oq(&other);
        oq.sql().add("select jsdw from sgxkz");
        oq.open();
        // The value from before the backup, so this connection sees the restored rows and not the
        // '改过' written after.
        QCOMPARE(oq.fieldByName("jsdw").asString(), QString("市第一中学"));
        oq.close();
        oq.sql().clear();
        oq.sql().add("select count(*) as n from usr where uid='after'");
        oq.open();
        QCOMPARE(oq.fieldByName("n").asInteger(), qint64(1));
    }

    void backupWhileAnotherConnectionWritesIsConsistent()
    {
        TestDatabase db(true);
        // Emptied first so every permit and line in a copy comes from the writer and the counts
        // below test its transactions alone.
        db.exec("delete from sgxkz_fj");
        db.exec("delete from sgxkz");
        Writer writer(db.path());
        writer.start();
        // Waits for 20 commits, or stops early if the writer has ended on an error, which the
        // failure check below then reports.
        while (writer.written.loadRelaxed() < 20 && writer.isRunning())
            QThread::msleep(5);
        for (int i = 0; i < 3; ++i) {
            const QString file = QDir(db.folder()).filePath(QString("while-%1.mdb").arg(i));
            try {
                Backup::writeCopy(db.module()->kvxDB, file);
            } catch (const BackupError &e) {
                QFAIL(qPrintable(e.message()));
            }
            QCOMPARE(fileRows(file, "PRAGMA integrity_check"), QStringList{"ok"});
            const QStringList counts = fileRows(file, "select (select count(*) from sgxkz),"
                                                      "(select count(*) from sgxkz_fj)");
            QCOMPARE(counts.size(), 1);
            const QStringList n = counts.first().split('|');
            QVERIFY2(n[0].toInt() > 0, qPrintable(counts.first()));
            QCOMPARE(n[1].toInt(), 2 * n[0].toInt()); // whole transactions only
            // Besides the totals matching, each permit must have exactly its own two lines.
            QCOMPARE(fileRows(file, "select count(*) from sgxkz s where (select count(*) from sgxkz_fj f "
                                    "where f.bh=s.bh)<>2"),
                     QStringList{"0"});
        }
        writer.stop.storeRelaxed(1);
        writer.wait();
        QVERIFY2(writer.failure.isEmpty(), qPrintable(writer.failure));
        // More than the 20 seen before the backups, so the writer kept committing while they ran.
        QVERIFY(writer.written.loadRelaxed() > 20); // the writer was not stopped by the backups
    }

    void failedBackupLeavesTheChosenFileAsItWas()
    {
        TestDatabase db(true);
        const QString file = QDir(db.folder()).filePath("old.mdb");
        writeFile(file, "the old backup");
        // A backup cannot be taken inside an open transaction.
        db.exec("BEGIN");
        QVERIFY_THROWS_EXCEPTION(BackupError, Backup::writeCopy(db.module()->kvxDB, file));
        db.exec("ROLLBACK");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the old backup"));
        QCOMPARE(QDir(db.folder()).entryList({"*.tmp"}, QDir::Files), QStringList());

        // Missing folder; the live file itself, and the names SQLite gives
        // the files it keeps beside it (it deletes a -journal it finds as
        // stale), also reached through another path to the same folder.
        QVERIFY_THROWS_EXCEPTION(BackupError, Backup::writeCopy(db.module()->kvxDB, db.folder() + "/no/such.mdb"));
        // The live file is refused both by its own path and through a path with "/./" in it.
        QVERIFY_THROWS_EXCEPTION(BackupError, Backup::writeCopy(db.module()->kvxDB, db.path()));
        QVERIFY_THROWS_EXCEPTION(BackupError,
                                 Backup::writeCopy(db.module()->kvxDB, db.folder() + "/./licensedb.dll"));
        // A link to the same folder, so the -shm name below reaches the live file's folder by
        // another path.
        QVERIFY(QFile::link(db.folder(), db.folder() + "/same"));
        for (const QString &name : {db.path() + "-journal", db.path() + "-wal", db.folder() + "/same/licensedb.dll-shm"}) {
            try {
                Backup::writeCopy(db.module()->kvxDB, name);
                QFAIL(qPrintable("written: " + name));
            } catch (const BackupError &e) {
                QVERIFY2(e.message().contains("日志文件名"), qPrintable(e.message()));
            }
            QVERIFY(!QFileInfo::exists(name));
        }
        // The same name in another folder is an ordinary file.
        QTemporaryDir other;
        // Only names beside the live file are refused; this one in another folder takes a normal
        // copy.
        Backup::writeCopy(db.module()->kvxDB, other.filePath("licensedb.dll-journal"));
        QCOMPARE(fileSnapshot(other.filePath("licensedb.dll-journal")), snapshot(db));
        QCOMPARE(liveRows(db, "PRAGMA integrity_check"), QStringList{"ok"});

        // A good backup replaces the old file.
        Backup::writeCopy(db.module()->kvxDB, file);
        QCOMPARE(fileSnapshot(file), snapshot(db));
    }

    void unsoundFilesAreRefused_data()
    {
        // kind picks how the candidate file is made; why is a piece of text the refusal message
        // must contain.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << "missing" << "文件不存在";
        QTest::newRow("empty") << "empty" << "文件是空的";
        QTest::newRow("text") << "text" << "不是本系统的数据库文件";
        QTest::newRow("foreign sqlite") << "foreign" << "没有数据表 usr";
        QTest::newRow("column missing") << "column" << "数据表 usr 没有列 qx";
        QTest::newRow("virtual table") << "virtual" << "sgxkz 不是数据表，而是虚拟表";
        QTest::newRow("damaged pages") << "damaged" << "文件已损坏";
        QTest::newRow("cut short") << "truncated" << "文件已损坏";
        QTest::newRow("live file") << "live" << "正在使用";
        QTest::newRow("locked by another program") << "locked" << "数据库文件正被其他程序使用，请稍后再试。（database is locked）";
        QTest::newRow("unfinished write") << "hot journal" << "文件还有一次未完成的写入";
    }
    void unsoundFilesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        TestDatabase db(true);
        const QList<QStringList> before = snapshot(db);
        QString file = QDir(db.folder()).filePath("candidate.mdb");
        if (kind == "empty") {
            writeFile(file, {});
        } else if (kind == "text") {
            writeFile(file, "[runparams]\nlast_uid=admin\n");
        } else if (kind == "foreign" || kind == "column" || kind == "virtual") {
            sqlite3 *f = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &f), SQLITE_OK);
            const char *sql = kind == "foreign" ? "create table foo(a); insert into foo values(1);"
                : kind == "column"              ? "create table usr(uid,xm,pwd,ime); create table cfgdict(cid);"
                                                  "create table sgxkz(cid); create table sgxkz_fj(cid);"
                                                : "create table usr(uid,xm,pwd,ime,qx); create table cfgdict(cid);"
                                                  "create virtual table sgxkz using fts4(bh); create table sgxkz_fj(cid);";
            QCOMPARE(sqlite3_exec(f, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(f);
        } else if (kind == "damaged" || kind == "truncated") {
            // A sound backup with many rows, then spoiled.
            for (int i = 0; i < 300; ++i)
                db.exec("insert into sgxkz(bh,jsdw,gcmc) values(?,?,?)",
                        {QString("D%1").arg(i), QString(200, QChar(u'建')), "x"});
            Backup::writeCopy(db.module()->kvxDB, file);
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            // More than 40 pages of 4096 bytes, so the middle of the file and its first third both
            // fall inside table data.
            QVERIFY(size > 40 * 4096);
            if (kind == "damaged") {
                // Overwrites three pages in the middle with the byte 0x5a.
                f.seek(size / 2);
                f.write(QByteArray(3 * 4096, char(0x5a)));
            } else {
                f.resize(size / 3);
            }
            f.close();
            // Removes the filler rows again so the live data matches the snapshot taken before it
            // was added.
            db.exec("delete from sgxkz where bh like 'D%'");
        } else if (kind == "live") {
            file = db.path();
        }
        // A sound file that another program holds, or whose last write
        // another program left unfinished: not called damaged.
        sqlite3 *holder = nullptr;
        // A sound copy is made, then a second connection holds it: an exclusive lock for "locked",
        // an unfinished update for "hot journal".
        if (kind == "locked" || kind == "hot journal") {
            for (int i = 0; i < 300; ++i)
                db.exec("insert into sgxkz(bh,jsdw,gcmc) values(?,?,?)",
                        {QString("H%1").arg(i), QString(200, QChar(u'建')), "x"});
            Backup::writeCopy(db.module()->kvxDB, file);
            db.exec("delete from sgxkz where bh like 'H%'");
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &holder), SQLITE_OK);
            // A small cache spills the change into the file before the end,
            // as a big transaction does.
            QCOMPARE(sqlite3_exec(holder,
                                  kind == "locked" ? "BEGIN EXCLUSIVE"
                                                   : "PRAGMA cache_size=2; BEGIN; update sgxkz set jsdw=jsdw||'半'",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        if (kind == "hot journal") {
            // What stays of it when that program is ended in the middle.
            const QString left = QDir(db.folder()).filePath("left.mdb");
            QVERIFY(QFile::copy(file, left));
            QVERIFY(QFile::copy(file + "-journal", left + "-journal"));
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            file = left;
        }
        try {
            checkCandidate(db.module()->kvxDB, file);
            QFAIL("accepted");
        } catch (const BackupError &e) {
            QVERIFY2(e.message().contains(why), qPrintable(e.message()));
            // holder is set only for the locked and hot-journal cases, and those must not be
            // reported as damage.
            if (holder)
                QVERIFY2(!e.message().contains("损坏"), qPrintable(e.message()));
        }
        // sqlite3_close accepts a null pointer, so this serves the cases that opened no holder.
        sqlite3_close(holder);
        // A refused candidate leaves the live rows and the live file's integrity as they were.
        QCOMPARE(snapshot(db), before);
        QCOMPARE(liveRows(db, "PRAGMA integrity_check"), QStringList{"ok"});
    }

    void failedRestoreLeavesLiveDataAsItWas()
    {
        TestDatabase db(true);
        const QString file = QDir(db.folder()).filePath("b.mdb");
        Backup::writeCopy(db.module()->kvxDB, file);
        // Changed after the backup, so a restore that went through would be visible.
        db.exec("update sgxkz set jsdw='现在的'");
        const QList<QStringList> before = snapshot(db);

        // Another copy of the program holds the write lock longer than the
        // busy timeout.
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);
        // The exclusive lock is held past the busy timeout, so the restore must give up with a
        // BackupError and change nothing.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY_THROWS_EXCEPTION(BackupError, restoreFrom(db.module()->kvxDB, file));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(snapshot(db), before);

        // The same restore goes through once the lock is gone.
        restoreFrom(db.module()->kvxDB, file);
        // With the lock released the same file restores and the value from the backup returns.
        QCOMPARE(liveRows(db, "select distinct jsdw from sgxkz"), QStringList{"市第一中学"});
    }

    void restoringAFileInWalModeKeepsTheRollbackJournal()
    {
        TestDatabase db(true);
        const QString file = QDir(db.folder()).filePath("wal.mdb");
        Backup::writeCopy(db.module()->kvxDB, file);
        sqlite3 *f = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &f), SQLITE_OK);
        // The candidate is switched to WAL mode and changed, so the test checks both that its data
        // arrives and that its mode does not.
        QCOMPARE(sqlite3_exec(f, "PRAGMA journal_mode=WAL; update sgxkz set jsdw='来自WAL'", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(f);
        checkCandidate(db.module()->kvxDB, file);
        restoreFrom(db.module()->kvxDB, file);
        QCOMPARE(db.scalar("select jsdw from sgxkz").toString(), QString("来自WAL"));
        // After the restore the live file stays in delete journal mode on this connection and on a
        // fresh one, with no -wal or -shm file left beside it.
        QCOMPARE(db.scalar("PRAGMA journal_mode").toString(), QString("delete"));
        QCOMPARE(fileRows(db.path(), "PRAGMA journal_mode"), QStringList{"delete"});
        QCOMPARE(QDir(db.folder()).entryList({"licensedb.dll*"}, QDir::Files), QStringList{"licensedb.dll"});
    }

    void safetyCopiesGetNewNames()
    {
        TestDatabase db(true);
        const QString a = Backup::writeSafetyCopy(db.module()->kvxDB, Backup::liveFolder(db.module()->kvxDB),
                                                  "licensedb-还原前");
        const QString b = Backup::writeSafetyCopy(db.module()->kvxDB, Backup::liveFolder(db.module()->kvxDB),
                                                  "licensedb-还原前");
        // Two copies asked for under the same prefix get different file names.
        QVERIFY(a != b);
        // Both copies land in the live file's folder with the given prefix and the .mdb ending,
        // hold the live data and pass the candidate checks.
        QCOMPARE(QFileInfo(a).absolutePath(), QFileInfo(db.path()).absolutePath());
        QVERIFY(QFileInfo(a).fileName().startsWith("licensedb-还原前-"));
        QVERIFY(a.endsWith(".mdb"));
        for (const QString &copy : {a, b}) {
            QCOMPARE(fileSnapshot(copy), snapshot(db));
            checkCandidate(db.module()->kvxDB, copy);
        }
    }
};

PERMIT_TEST_MAIN(BackupTest)
#include "test_backup.moc"
