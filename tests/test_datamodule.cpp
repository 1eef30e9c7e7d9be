// Start of the data module: configuration file and database, present or not.
#include "platform/inifile.h"
#include "platform/passwords.h"
#include "shell/newdatabase.h"
#include "tests/support/testsupport.h"

class DataModuleTest : public QObject {
    Q_OBJECT
private slots:
    void readsConfigurationFromProgramFolder()
    {
        QTemporaryDir programDir, workDir;
        IniFile(programDir.filePath("kvxcfg.ini")).writeString("runparams", "last_uid", "张三");
        IniFile(programDir.filePath("kvxcfg.ini")).writeString("runparams", "last_bkfile", "/b/x.mdb");
        createDatabase(workDir.filePath("licensedb.dll"), QString(), false);
        resetSignInState();
        Tdatam::setProgramFolderOverride(programDir.path());
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(workDir.path()); // the database is looked for in the working folder
        DialogRecorder dialogs;
        {
            Tdatam module;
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
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::ErrorBox);
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QCOMPARE(dialogs.shown[0].caption, QString("施工许可证管理系统"));
            // The box says which file it looked for, and where.
            QVERIFY2(dialogs.shown[0].text.contains(QFileInfo("licensedb.dll").absoluteFilePath()),
                     qPrintable(dialogs.shown[0].text));
            QVERIFY(!QFile::exists(workDir.filePath("licensedb.dll")));
            QVERIFY(!QFile::exists(programDir.filePath("kvxcfg.ini")));

            // A later statement tries again and raises the same kind of error.
            module.quy1->sql().add("select * from usr");
            QVERIFY(!guarded([&] { module.quy1->open(); }));
            QCOMPARE(dialogs.shown.size(), 2);

            // Once the file is there, the next statement opens the connection.
            createDatabase(workDir.filePath("licensedb.dll"), QString(), false);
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
        QCoreApplication::sendEvent(&thrower, &e);
        QCOMPARE(dialogs.lastText(), QString("from an event"));
    }

    void newDatabaseFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("new.dll");
        createDatabase(path, "s3cret", false);
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY_THROWS_EXCEPTION(DbError, createDatabase(path, "", false)); // never over an existing file
        Connection c(path);
        Query q(&c);
        q.sql().add("select * from usr");
        q.open();
        QCOMPARE(q.fieldByName("uid").asString(), QString("admin"));
        const QString stored = q.fieldByName("pwd").asString();
        QVERIFY(stored != "s3cret");
        QVERIFY(Passwords::verify(stored, "s3cret"));
    }
};

PERMIT_TEST_MAIN(DataModuleTest)
#include "test_datamodule.moc"
