// Start of the data module: configuration file and database, present or not.
#include "platform/inifile.h"
#include "platform/passwords.h"
#include "records/annexstore.h"
#include "records/permitstore.h"
#include "shell/dictionarystore.h"
#include "shell/newdatabase.h"
#include "tests/support/testsupport.h"

// Each test drives Tdatam and its Connection and Query members against temporary folders or a
// TestDatabase, and records dialogs instead of showing them.
class DataModuleTest : public QObject {
    Q_OBJECT
private slots:
    void readsConfigurationFromProgramFolder()
    {
        QTemporaryDir programDir, workDir;
        IniFile(programDir.filePath("kvxcfg.ini")).writeString("runparams", "last_uid", "张三");
        IniFile(programDir.filePath("kvxcfg.ini")).writeString("runparams", "last_bkfile", "/b/x.mdb");
        createDatabase(workDir.filePath("licensedb.dll"), QString(), false);
        // Called before the module is built, so the globals compared below start from a known
        // state and not from an earlier test.
        resetSignInState();
        // The override makes Tdatam look in the temporary folder for the ini and report it as
        // app_path; it is cleared at the end so later tests get the normal folder again.
        Tdatam::setProgramFolderOverride(programDir.path());
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(workDir.path()); // the database is looked for in the working folder
        DialogRecorder dialogs;
        {
            // The inner scope destroys the module and its connection before the working folder and
            // override are restored.
            Tdatam module;
            // app_path keeps a trailing slash after the folder path.
            QCOMPARE(app_path, programDir.path() + "/");
            QCOMPARE(cfg_last_uid, QString("张三"));
            QCOMPARE(cfg_last_bkfile, QString("/b/x.mdb"));
            QVERIFY(module.kvxDB->connected());
            QVERIFY(dialogs.shown.isEmpty());
        }
        QDir::setCurrent(oldCwd);
        Tdatam::setProgramFolderOverride(QString());
    }

    void withoutConfigurationOrDatabase()
    {
        QTemporaryDir programDir, workDir;
        resetSignInState();
        Tdatam::setProgramFolderOverride(programDir.path());
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        DialogRecorder dialogs;
        {
            Tdatam module; // start-up goes on after the error box
            QCOMPARE(cfg_last_uid, QString());
            QCOMPARE(cfg_last_bkfile, QString());
            QVERIFY(!module.kvxDB->connected());
            // Exactly one box: a failed open gives a single error, not one per later step of
            // start-up.
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::ErrorBox);
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QCOMPARE(dialogs.shown[0].caption, QString("施工许可证管理系统"));
            // The box says which file it looked for, and where.
            QVERIFY2(dialogs.shown[0].text.contains(QFileInfo("licensedb.dll").absoluteFilePath()),
                     qPrintable(dialogs.shown[0].text));
            // A failed start-up does not create an empty database or a default ini in either
            // folder.
            QVERIFY(!QFile::exists(workDir.filePath("licensedb.dll")));
            QVERIFY(!QFile::exists(programDir.filePath("kvxcfg.ini")));

            // A later statement tries again and raises the same kind of error.
            module.quy1->sql().add("select * from usr");
            // guarded returns false when the body threw and the error went to the box; the count
            // rising to 2 shows the retry reported again.
            QVERIFY(!guarded([&] { module.quy1->open(); }));
            QCOMPARE(dialogs.shown.size(), 2);

            // Once the file is there, the next statement opens the connection.
            createDatabase(workDir.filePath("licensedb.dll"), QString(), false);
            // Not wrapped in guarded, so any throw here fails the test; the eof check shows the
            // new file's usr table has a row.
            module.quy1->open();
            QVERIFY(module.kvxDB->connected());
            QVERIFY(!module.quy1->eof());
        }
        QDir::setCurrent(oldCwd);
        Tdatam::setProgramFolderOverride(QString());
    }

    void sharedQueriesStartEmpty()
    {
        TestDatabase db;
        // All four shared queries start inactive and with no SQL text.
        for (Query *q : {db.module()->quy1, db.module()->quy2, db.module()->quy3, db.module()->quy4}) {
            QVERIFY(!q->active());
            QCOMPARE(q->sql().count(), 0);
        }
        QCOMPARE(db.module()->kvxDB->objectName(), QString("kvxDB"));
    }

    void errorInHandlerGoesToDefaultBox()
    {
        DialogRecorder dialogs;
        bool reachedEnd = false;
        // The throw leaves the lambda at once, so the assignment after it never runs.
        QVERIFY(!guarded([&] {
            throw DbError("disk I/O error");
            reachedEnd = true;
        }));
        QVERIFY(!reachedEnd);
        QCOMPARE(dialogs.lastText(), QString("disk I/O error"));
    }

    void errorEscapingAnEventIsCaughtByTheApplication()
    {
        DialogRecorder dialogs;
        class Thrower : public QObject {
        public:
            bool event(QEvent *e) override
            {
                if (e->type() == QEvent::User)
                    throw DbError("from an event");
                return QObject::event(e);
            }
        } thrower;
        QEvent e(QEvent::User);
        // sendEvent goes through the application object, so the text in the box shows the DbError
        // from event() was caught there and not passed on to the test.
        QCoreApplication::sendEvent(&thrower, &e);
        QCOMPARE(dialogs.lastText(), QString("from an event"));
    }

    // Counters a file claimed up to the last number are brought back at
    // the opening to the highest numbers the rows use, and saves go on;
    // a counter that saves counted up past deleted rows stays.
    void runawayCountersAreBroughtBackAtOpen()
    {
        TestDatabase db(true);
        cur_uid = "admin";
        db.exec("insert into cfgdict(categ,sort,itemval) values('建设单位',9,'删掉的')");
        db.exec("delete from cfgdict where itemval='删掉的'");
        const qint64 entries = db.scalar("select seq from sqlite_sequence where name='cfgdict'").toLongLong();
        // Inserting and then deleting a row leaves the cfgdict counter above the highest cid; this
        // counter must survive the reopen unchanged.
        QVERIFY(entries > db.scalar("select max(cid) from cfgdict").toLongLong());
        // Sets the sgxkz counter to the largest 64-bit value, so no AUTOINCREMENT number is left
        // after it.
        db.exec("update sqlite_sequence set seq=9223372036854775807 where name='sgxkz'");
        db.exec("update sqlite_sequence set seq=4611686018427387905 where name='sgxkz_fj'");
        const qint64 permits = db.scalar("select max(cid) from sgxkz").toLongLong();
        const qint64 lines = db.scalar("select max(cid) from sgxkz_fj").toLongLong();

        // Destroying and recreating the module runs the open-time counter check again on the same
        // file.
        db.module()->DataModuleDestroy();
        db.module()->DataModuleCreate();
        QCOMPARE(db.rows("select name, seq from sqlite_sequence order by name"),
                 (QList<QVariantList>{{"cfgdict", entries}, {"sgxkz", permits}, {"sgxkz_fj", lines}}));
        // The new ids come back in order permit, annex line, dictionary entry, each one past the
        // counter checked above.
        QCOMPARE(saveOneOfEach(db.module()->kvxDB, "NEW"), (QList<qint64>{permits + 1, lines + 1, entries + 1}));
    }

    // Rows that use the last number leave none to hand out: a save says
    // so, and is not reported as a full disk.
    void usedUpNumbersAreSaidSo()
    {
        TestDatabase db(true);
        cur_uid = "admin";
        // A row at the largest cid means even the reset counter has nothing left to hand out.
        db.exec("insert into sgxkz(cid,bh) values(9223372036854775807,'LAST')");
        db.exec("insert into sgxkz_fj(cid,bh,xh) values(9223372036854775807,'LAST',1)");
        db.exec("insert into cfgdict(cid,categ,itemval) values(9223372036854775807,'建设单位','末')");
        db.module()->DataModuleDestroy();
        db.module()->DataModuleCreate();
        Connection *live = db.module()->kvxDB;
        QStringList messages;
        // Records either a marker or the AppError text, so a save that succeeds still adds an
        // entry and makes the size check fail.
        auto failure = [&](const std::function<void()> &save) {
            try {
                save();
                messages << "<saved>";
            } catch (const AppError &e) {
                messages << e.message();
            }
        };
        Permit p;
        p.bh = "NEW";
        p.jsdw = "单位";
        p.gcmc = "工程";
        p.jsdz = "地址";
        failure([&] { PermitStore(live).saveNew(p); });
        AnnexLine line;
        line.bh = "LAST";
        // xh 2 avoids the existing LAST line numbered 1.
        line.xh = 2;
        failure([&] { AnnexStore(live).insertForPermit(line); });
        failure([&] { DictionaryStore(live).insert({0, "建设单位", 1, "新的"}); });
        QCOMPARE(messages.size(), 3);
        for (const char *table : {"sgxkz", "sgxkz_fj", "cfgdict"})
            QCOMPARE(messages.filter(QString("新记录的编号已用完，无法保存（数据表 %1 的编号已到最大值").arg(table)).size(), 1);
        QCOMPARE(messages.filter("磁盘").size(), 0);
        // The refused permit save writes no row.
        QCOMPARE(db.scalar("select count(*) from sgxkz where bh='NEW'").toInt(), 0);
    }

    void newDatabaseFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("new.dll");
        createDatabase(path, "s3cret", false);
        // Group and other read and write bits are all cleared on the new file.
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY_THROWS_EXCEPTION(DbError, createDatabase(path, "", false)); // never over an existing file
        Connection c(path);
        Query q(&c);
        q.sql().add("select * from usr");
        q.open();
        // The new file starts with an admin user.
        QCOMPARE(q.fieldByName("uid").asString(), QString("admin"));
        const QString stored = q.fieldByName("pwd").asString();
        // The password is stored in a form other than plain text, and Passwords::verify still
        // matches it.
        QVERIFY(stored != "s3cret");
        QVERIFY(Passwords::verify(stored, "s3cret"));
    }
};

PERMIT_TEST_MAIN(DataModuleTest)
#include "test_datamodule.moc"
