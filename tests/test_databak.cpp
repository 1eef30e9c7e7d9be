// The initialisation and backup/restore windows: layout, the last backup
// file, the questions in front of every change and what each answer does.
#include "admin/unitdatabak.h"
#include "admin/unitinitia.h"
#include "platform/backup.h"
#include "platform/inifile.h"
#include "platform/passwords.h"
#include "platform/progress.h"
#include "records/annexstore.h"
#include "records/permitstore.h"
#include "records/unitPaperAppend.h"
#include "shell/dictionarystore.h"
#include "shell/newdatabase.h"
#include "shell/operatorstore.h"
#include "shell/schemaupgrade.h"
#include "shell/unitmain.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>
#include <fcntl.h>

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QString everything(const QString &path)
{
    QStringList all;
    for (const char *t : {"usr", "cfgdict", "sgxkz", "sgxkz_fj"})
        all << fileRows(path, QString("select * from %1 order by rowid").arg(t)).join('\n');
    return all.join("\n--\n");
}

QStringList safetyCopies(const TestDatabase &db, const QString &stem)
{
    return QDir(db.folder()).entryList({stem + "-*.mdb"}, QDir::Files);
}


// Another copy of the program saving permits, run as a process of its own
// (this test program started with "--save-permits"): one permit per
// transaction, as the entry window saves it, every two milliseconds, with the
// program's busy timeout. Prints "saved <bh>" for each commit that
// succeeded and "failed <bh>: <why>" for each that did not, until the stop
// file exists.
int savePermitsUntilStopped(const char *database, const char *stopFile)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    sqlite3_busy_timeout(db, 5000);
    for (int n = 0; access(stopFile, F_OK) != 0; ++n) {
        char bh[32];
        std::snprintf(bh, sizeof bh, "P%06d", n);
        char sql[256];
        std::snprintf(sql, sizeof sql,
                      "BEGIN IMMEDIATE; insert into sgxkz(bh,jsdw,gcmc,jsdz) values('%s','u','p','a'); COMMIT;", bh);
        char *err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) {
            std::printf("saved %s\n", bh);
        } else {
            std::printf("failed %s: %s\n", bh, err ? err : "?");
            sqlite3_free(err);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        std::fflush(stdout);
        usleep(2000);
    }
    sqlite3_close(db);
    return 0;
}

// Runs savePermitsUntilStopped in a process of its own and collects what it
// reported.
class PermitSaver {
public:
    explicit PermitSaver(const QString &database) : m_stop(database + ".stop")
    {
        QFile::remove(m_stop);
        m_process.start(QCoreApplication::applicationFilePath(), {"--save-permits", database, m_stop});
        m_process.waitForStarted();
    }
    ~PermitSaver() { stop(); }

    // Waits until `more` further commits were reported.
    void waitForSaves(int more)
    {
        const int target = int(saved.size()) + more;
        QElapsedTimer timer;
        timer.start();
        while (int(saved.size()) < target && timer.elapsed() < 20000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(50);
            collect();
        }
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        QFile f(m_stop);
        f.open(QIODevice::WriteOnly);
        f.close();
        m_process.waitForFinished(20000);
        collect();
        QFile::remove(m_stop);
    }

    QStringList saved;  // told succeeded
    QStringList failed; // told failed, with why

private:
    void collect()
    {
        m_pending += m_process.readAllStandardOutput();
        for (int nl; (nl = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, nl + 1)) {
            const QString line = QString::fromUtf8(m_pending.left(nl));
            if (line.startsWith("saved "))
                saved << line.mid(6);
            else
                failed << line;
        }
    }

    QString m_stop;
    QProcess m_process;
    QByteArray m_pending;
};

// Ends the test program with a message when the work in its scope has not
// ended in time: a program that hangs fails the test instead of stopping
// the suite.
class Watchdog : public QThread {
public:
    Watchdog(const char *what, int seconds) : m_what(what), m_seconds(seconds) { start(); }
    ~Watchdog() override
    {
        m_done.release();
        wait();
    }

protected:
    void run() override
    {
        if (!m_done.tryAcquire(1, m_seconds * 1000))
            qFatal("%s: no answer after %d s", m_what, m_seconds);
    }

private:
    const char *m_what;
    int m_seconds;
    QSemaphore m_done;
};

// Annex lines of permits not stored, enough to make a backup, a restore and
// an initialisation long work.
void addBulkLines(const TestDatabase &db, int count)
{
    db.exec("insert into sgxkz_fj(bh,xh,xmmc,bz,jjmj) select 'B'||n, 1, '第'||n||'号楼 综合楼及地下车库', "
            "hex(randomblob(200)), n "
            "from (with recursive r(n) as (select 1 union all select n+1 from r where n<?) select n from r)",
            {count});
}

// The permit numbers held by the live file or by any safety copy.
QSet<QString> keptPermits(const TestDatabase &db, const QString &stem)
{
    QSet<QString> kept;
    QStringList files{db.path()};
    for (const QString &copy : safetyCopies(db, stem))
        files << QDir(db.folder()).filePath(copy);
    for (const QString &file : files)
        for (const QString &bh : fileRows(file, "select bh from sgxkz"))
            kept.insert(bh);
    return kept;
}

// The saves another process was told succeeded that neither the live file
// nor a safety copy holds.
QString lostPermits(const TestDatabase &db, const QString &stem, const QStringList &saved)
{
    const QSet<QString> kept = keptPermits(db, stem);
    QStringList lost;
    for (const QString &bh : saved)
        if (!kept.contains(bh))
            lost << bh;
    return lost.join(' ');
}

// What copies of the program that were ended mid-way leave in a folder
// (working copies of a restore, a backup and a safety copy, with journals),
// one that another running copy still holds, and the clerk's own files:
// names with a date or a word of hex digits, holding a backup, another
// SQLite database, zeros then data, or text under a working copy's name.
struct Leftovers {
    QStringList stale = {"~permit-office-working-copy-000000000badc0de.tmp",
                         "~permit-office-working-copy-000000000badc0de.tmp-journal",
                         "~permit-office-working-copy-0000000000c0ffee.tmp",
                         "~permit-office-working-copy-0000000000c0ffee.tmp-journal",
                         "~permit-office-working-copy-000000000000beef.tmp"};
    QString held = "~permit-office-working-copy-000000001234abcd.tmp";
    QStringList users = {"备份.20240315.tmp", "mydata.20240315.tmp", "photos.deadbeef.tmp",
                         "~permit-office-working-copy-0123456789abcdef.tmp", "周五.mdb.89abcdef.tmp",
                         "licensedb.dll.0badc0de.tmp", "~permit-office-working-copy-000000000badc0de.tmp.mdb",
                         "~permit-office-working-copy-00000000ABCDEF01.tmp"};
    int heldFd = -1;

    Leftovers(const QDir &folder, const QString &database)
    {
        auto put = [&](const QString &name, const QByteArray &bytes) { writeText(folder.filePath(name), bytes); };
        QVERIFY(QFile::copy(database, folder.filePath(stale[0])));
        put(stale[1], QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + QByteArray(500, '\0'));
        put(stale[2], QByteArray()); // killed before the engine wrote
        put(stale[3], QByteArray(512, '\0'));
        put(stale[4], QByteArray(4096, '\0') + QByteArray(4096, 'q')); // first page not written yet
        QVERIFY(QFile::copy(database, folder.filePath(held)));
        heldFd = ::open(QFile::encodeName(folder.filePath(held)).constData(), O_RDONLY);
        QVERIFY(heldFd >= 0);
        QCOMPARE(::flock(heldFd, LOCK_EX), 0);
        QVERIFY(QFile::copy(database, folder.filePath(users[0]))); // a backup kept as .tmp
        sqlite3 *mine = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(folder.filePath(users[1])).constData(), &mine), SQLITE_OK);
        QCOMPARE(sqlite3_exec(mine, "create table notes(t); insert into notes values('mine')", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        sqlite3_close(mine);
        put(users[2], QByteArray(32768, '\0') + QByteArray(5000, 'p'));
        put(users[3], "notes of the clerk"); // our name, not our content
        QVERIFY(QFile::copy(database, folder.filePath(users[4])));
        put(users[5], QByteArray());
        put(users[6], QByteArray());
        put(users[7], QByteArray());
    }
    ~Leftovers() { release(); }
    // The other copy of the program ends.
    void release()
    {
        if (heldFd >= 0)
            ::close(heldFd);
        heldFd = -1;
    }
    // Names of `names` missing from the folder, or present.
    static QStringList where(const QDir &folder, const QStringList &names, bool present)
    {
        QStringList found;
        for (const QString &name : names)
            if (folder.exists(name) == present)
                found << name;
        return found;
    }
};

} // namespace

class DatabakTest : public QObject {
    Q_OBJECT
private slots:
    void backupWindowLayoutAndLastFile()
    {
        TestDatabase db;
        writeText(configFilePath(), "[runparams]\nlast_uid=admin\nlast_bkfile=D:\\备份\\很长的一个文件夹名字\\licensedb.mdb\n");
        db.module()->DataModuleCreate();
        Tfrmdatabak w;
        QCOMPARE(w.windowTitle(), QString("数据备份还原"));
        QCOMPARE(w.size(), QSize(765, 84));
        QCOMPARE(w.Label1->text(), QString("最近备份文件："));
        QCOMPARE(w.edt_lastbkfile->geometry(), QRect(104, 8, 641, 23));
        QCOMPARE(w.edt_lastbkfile->text(), QString("D:\\备份\\很长的一个文件夹名字\\licensedb.mdb"));
        QVERIFY(w.edt_lastbkfile->isReadOnly());
        QCOMPARE(w.edt_lastbkfile->palette().color(QPalette::Text), QColor(0, 0, 255));
        QCOMPARE(w.btnbak->text(), QString("数据备份"));
        QCOMPARE(w.btnrestore->text(), QString("数据还原"));
        QCOMPARE(w.btnclose->text(), QString("退出"));
        QCOMPARE(w.btnbak->geometry(), QRect(424, 48, 97, 25));
        QCOMPARE(w.btnrestore->geometry(), QRect(536, 48, 97, 25));
        QCOMPARE(w.btnclose->geometry(), QRect(648, 48, 97, 25));
        QCOMPARE(w.btnbak->nextInFocusChain(), w.btnclose);

        // Without the key the box is empty.
        writeText(configFilePath(), "[runparams]\nlast_uid=admin\n");
        db.module()->DataModuleCreate();
        Tfrmdatabak empty;
        QCOMPARE(empty.edt_lastbkfile->text(), QString());
    }

    void backupWritesFileAndRemembersIt()
    {
        TestDatabase db(true);
        writeText(configFilePath(), "; kept\r\n[runparams]\r\nlast_uid=admin\r\n\r\n[other]\r\nx=1\r\n");
        DialogRecorder dialogs;
        const QString file = QDir(db.folder()).filePath("周五备份"); // typed without extension
        dialogs.files << file;
        Tfrmdatabak w;
        w.btnbak->click();

        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(int(dialogs.shown[0].kind), int(Dialogs::Kind::SaveFile));
        QCOMPARE(dialogs.shown[0].text, QString("数据备份"));
        QCOMPARE(dialogs.shown[0].defaultSuffix, QString("mdb"));
        QCOMPARE(dialogs.shown[0].filter, QString("*.mdb"));
        const QString written = file + ".mdb";
        QVERIFY(QFile::exists(written));
        QCOMPARE(everything(written), everything(db.path()));
        QCOMPARE(int(dialogs.shown[1].icon), int(Dialogs::Icon::Information));
        QVERIFY(dialogs.shown[1].text.contains(written));

        QCOMPARE(cfg_last_bkfile, written);
        QCOMPARE(w.edt_lastbkfile->text(), written);
        QCOMPARE(readText(configFilePath()),
                 QString("; kept\r\n[runparams]\r\nlast_uid=admin\r\nlast_bkfile=%1\r\n\r\n[other]\r\nx=1\r\n").arg(written));
        // The next window shows it too.
        Tfrmdatabak next;
        QCOMPARE(next.edt_lastbkfile->text(), written);
    }

    void cancelledOrFailedBackupRecordsNothing()
    {
        TestDatabase db(true);
        const QByteArray ini = "[runparams]\nlast_uid=admin\nlast_bkfile=/old.mdb\n";
        writeText(configFilePath(), ini);
        db.module()->DataModuleCreate();
        DialogRecorder dialogs;
        Tfrmdatabak w;

        w.btnbak->click(); // cancelled: no file name
        QCOMPARE(dialogs.shown.size(), 1);

        dialogs.clear();
        // A working copy's name: the next clean-up would take the backup
        // for a leftover.
        const QString working = QDir(db.folder()).filePath("~permit-office-working-copy-0123456789abcdef.tmp");
        dialogs.files << QDir(db.folder()).filePath("no/such/folder/b.mdb") << db.path() << working;
        for (int i = 0; i < 3; ++i)
            w.btnbak->click();
        QCOMPARE(dialogs.shown.size(), 6);
        QCOMPARE(int(dialogs.shown[1].icon), int(Dialogs::Icon::Error));
        QVERIFY2(dialogs.shown[1].text.startsWith("数据备份失败：文件夹"), qPrintable(dialogs.shown[1].text));
        QVERIFY2(dialogs.shown[3].text.contains("正在使用的数据库文件"), qPrintable(dialogs.shown[3].text));
        QVERIFY2(dialogs.shown[5].text.contains("临时工作副本的文件名"), qPrintable(dialogs.shown[5].text));
        QVERIFY(!QFile::exists(working));

        QCOMPARE(cfg_last_bkfile, QString("/old.mdb"));
        QCOMPARE(w.edt_lastbkfile->text(), QString("/old.mdb"));
        QCOMPARE(readText(configFilePath()), QString::fromUtf8(ini));
        QCOMPARE(fileRows(db.path(), "PRAGMA integrity_check"), QStringList{"ok"});
    }

    void restoreAfterQuestionWithSafetyCopy()
    {
        TestDatabase db(true);
        const QString backup = QDir(db.folder()).filePath("b.mdb");
        {
            DialogRecorder dialogs;
            dialogs.files << backup;
            Tfrmdatabak w;
            w.btnbak->click();
        }
        const QString atBackup = everything(db.path());
        db.exec("delete from sgxkz_fj");
        db.exec("insert into usr(uid,xm) values('li','李')");
        const QString beforeRestore = everything(db.path());

        DialogRecorder dialogs;
        Tfrmdatabak w;
        // No at the question, then Yes.
        dialogs.files << backup << backup;
        dialogs.answers << Dialogs::Answer::Cancel;
        w.btnrestore->click();
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(int(dialogs.shown[0].kind), int(Dialogs::Kind::OpenFile));
        QCOMPARE(dialogs.shown[0].text, QString("数据还原"));
        QCOMPARE(dialogs.shown[0].defaultSuffix, QString("mdb"));
        QCOMPARE(dialogs.shown[0].filter, QString("*.mdb"));
        QCOMPARE(int(dialogs.shown[1].buttons), int(Dialogs::Buttons::YesNo));
        QVERIFY(dialogs.shown[1].text.contains(backup));
        QCOMPARE(everything(db.path()), beforeRestore);
        QCOMPARE(safetyCopies(db, "licensedb-还原前"), QStringList());

        dialogs.clear();
        w.btnrestore->click();
        QCOMPARE(dialogs.shown.size(), 3);
        QCOMPARE(int(dialogs.shown[2].icon), int(Dialogs::Icon::Information));
        QCOMPARE(everything(db.path()), atBackup);
        const QStringList copies = safetyCopies(db, "licensedb-还原前");
        QCOMPARE(copies.size(), 1);
        const QString copy = QDir(db.folder()).filePath(copies.first());
        QVERIFY2(dialogs.shown[2].text.contains(copy), qPrintable(dialogs.shown[2].text));
        QCOMPARE(fileRows(copy, "PRAGMA integrity_check"), QStringList{"ok"});
        QCOMPARE(everything(copy), beforeRestore);
        // The program's connection goes on with the restored data.
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 2);
    }

    void backupOfAnEarlierLayoutIsUpgradedWhenRestored()
    {
        TestDatabase db(true);
        const QString file = QDir(db.folder()).filePath("earlier.mdb");
        {
            DialogRecorder dialogs;
            dialogs.files << file;
            Tfrmdatabak w;
            w.btnbak->click();
        }
        // What an earlier build wrote: no stored annex totals, a summing view.
        sqlite3 *f = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &f), SQLITE_OK);
        const char *older =
            "drop view v_sgxkz;"
            "drop trigger sgxkz_fj_ai; drop trigger sgxkz_fj_ad; drop trigger sgxkz_fj_au;"
            "drop trigger sgxkz_ai; drop trigger sgxkz_au_bh;"
            "alter table sgxkz drop column jjmj; alter table sgxkz drop column jjmj_up;"
            "alter table sgxkz drop column jjmj_dn;"
            "create view v_sgxkz as select s.*, coalesce((select sum(f.jjmj) from sgxkz_fj f where f.bh=s.bh),0)"
            " as jjmj from sgxkz s;"
            "insert into sgxkz_fj(bh,xh,jjmj) values('320101202600001',3,100);"
            "PRAGMA user_version=0;";
        QCOMPARE(sqlite3_exec(f, older, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(f);

        db.exec("delete from sgxkz_fj");
        DialogRecorder dialogs;
        dialogs.files << file;
        Tfrmdatabak w;
        w.btnrestore->click();
        QCOMPARE(dialogs.shown.size(), 3);
        QVERIFY2(dialogs.shown[2].text.startsWith("数据还原完成"), qPrintable(dialogs.shown[2].text));
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 3);
        QCOMPARE(db.scalar("select jjmj from v_sgxkz").toDouble(), 3200.5 + 2100.0 + 100.0);
        QCOMPARE(db.scalar("PRAGMA user_version").toInt(), 1);
        // The chosen file itself is left as it was, and no working copy stays behind.
        QCOMPARE(fileRows(file, "PRAGMA user_version"), QStringList{"0"});
        QCOMPARE(QDir(db.folder()).entryList({"*.tmp"}, QDir::Files), QStringList());
    }

    void unsoundRestoreFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << QByteArray() << "文件是空的";
        QTest::newRow("text") << QByteArray("last_uid=admin\n") << "不是本系统的数据库文件";
        QTest::newRow("damaged header") << QByteArray("SQLite format 3\0", 16) + QByteArray(5000, 'x')
                                        << "文件不是数据库文件，或已损坏";
        QTest::newRow("foreign") << QByteArray("foreign") << "不是本系统的数据库文件";
        // Annex lines without the area columns: the layout upgrade cannot
        // read them.
        QTest::newRow("foreign annex") << QByteArray("foreign annex")
                                       << "这不是本系统的数据库文件，或是本程序不认识的版本：数据库操作失败。"
                                          "（no such column: f.jjmj）";
    }
    void unsoundRestoreFileChangesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        TestDatabase db(true);
        const QString file = QDir(db.folder()).filePath("bad.mdb");
        if (content.startsWith("foreign")) {
            sqlite3 *f = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &f), SQLITE_OK);
            const char *tables = content == "foreign" ? "create table sgxkz(bh); create table usr(uid)"
                                                      : "create table usr(uid); create table cfgdict(cid);"
                                                        "create table sgxkz(bh); create table sgxkz_fj(bh, xh)";
            QCOMPARE(sqlite3_exec(f, tables, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(f);
        } else {
            writeText(file, content);
        }
        const QString before = everything(db.path());
        DialogRecorder dialogs;
        dialogs.files << file;
        Tfrmdatabak w;
        w.btnrestore->click();
        QCOMPARE(dialogs.shown.size(), 2); // no question: the refusal only
        QCOMPARE(int(dialogs.shown[1].icon), int(Dialogs::Icon::Error));
        QVERIFY2(dialogs.shown[1].text.startsWith("不能用该文件还原数据："), qPrintable(dialogs.shown[1].text));
        QVERIFY2(dialogs.shown[1].text.contains(why), qPrintable(dialogs.shown[1].text));
        QVERIFY(dialogs.shown[1].text.endsWith("当前数据没有改变。"));
        QCOMPARE(everything(db.path()), before);
        QCOMPARE(safetyCopies(db, "licensedb-还原前"), QStringList());
        QCOMPARE(QDir(db.folder()).entryList({"*.tmp"}, QDir::Files), QStringList());
    }

    // Backups that bring code of their own: a never-ending view in the
    // place of the permit table is refused before the question; an earlier
    // layout's own trigger on the permits, which never ends either, does
    // not run while the private copy is brought up to date and does not
    // come along. The program answers throughout, and the live file stays
    // as it was until 是, with no journal or working copy left.
    void restoreRunsNoCodeOfTheChosenFile_data()
    {
        QTest::addColumn<QByteArray>("crafted");
        QTest::addColumn<QString>("refusal");
        const QByteArray endless = "(with recursive r(n) as (select 1 union all select n+1 from r) select n from r)";
        QTest::newRow("view named like the permits")
            << "alter table sgxkz rename to sgxkz_rows;"
               "create view sgxkz as select s.* from sgxkz_rows s cross join " + endless + ";"
            << "这不是本系统的数据库文件：sgxkz 不是数据表，而是视图。";
        QTest::newRow("earlier layout with a trigger of its own")
            << "drop view v_sgxkz;"
               "drop trigger sgxkz_fj_ai; drop trigger sgxkz_fj_ad; drop trigger sgxkz_fj_au;"
               "drop trigger sgxkz_ai; drop trigger sgxkz_au_bh;"
               "alter table sgxkz drop column jjmj; alter table sgxkz drop column jjmj_up;"
               "alter table sgxkz drop column jjmj_dn;"
               "create trigger own_au after update on sgxkz begin select count(*) from " + endless + "; end;"
               "create view endless as select * from " + endless + ";"
               "PRAGMA user_version=0;"
            << QString();
    }
    void restoreRunsNoCodeOfTheChosenFile()
    {
        QFETCH(QByteArray, crafted);
        QFETCH(QString, refusal);
        TestDatabase db(true);
        const QDir folder(db.folder());
        const QString file = folder.filePath("crafted.mdb");
        Backup::writeCopy(db.module()->kvxDB, file);
        const QString atBackup = everything(db.path());
        sqlite3 *f = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &f), SQLITE_OK);
        QCOMPARE(sqlite3_exec(f, crafted.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(f);
        db.exec("delete from sgxkz_fj");
        db.exec("insert into usr(uid,xm) values('li','李')");
        const QString live = everything(db.path());
        const QStringList files = folder.entryList(QDir::Files);

        DialogRecorder dialogs;
        Tfrmdatabak w;
        dialogs.files << file;
        dialogs.answers << Dialogs::Answer::Cancel;
        {
            const Watchdog watchdog("restore of a crafted backup", 60);
            w.btnrestore->click();
        }
        QCOMPARE(everything(db.path()), live);
        QCOMPARE(folder.entryList(QDir::Files), files);
        if (!refusal.isEmpty()) {
            QCOMPARE(dialogs.shown.size(), 2);
            QVERIFY2(dialogs.shown[1].text.contains(refusal), qPrintable(dialogs.shown[1].text));
            return;
        }
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(int(dialogs.shown[1].buttons), int(Dialogs::Buttons::YesNo));

        dialogs.clear();
        dialogs.files << file;
        {
            const Watchdog watchdog("restore of a crafted backup", 60);
            w.btnrestore->click();
        }
        QVERIFY2(dialogs.lastText().startsWith("数据还原完成"), qPrintable(dialogs.lastText()));
        QCOMPARE(everything(db.path()), atBackup);
        QCOMPARE(db.scalar("select count(*) from sqlite_master where name in ('own_au','endless')").toInt(), 0);
        // The live file's own triggers go on summing the lines.
        db.exec("update sgxkz set jsdw='改'");
        db.exec("insert into sgxkz_fj(bh,xh,jjmj) select bh, 9, 1 from sgxkz");
        QCOMPARE(db.scalar("select jjmj from v_sgxkz").toDouble(), 3200.5 + 2100.0 + 1);
        QVERIFY(!folder.exists("licensedb.dll-journal"));
        QCOMPARE(folder.entryList({"*.tmp"}, QDir::Files), QStringList());
    }

    // Another copy of the program saves a permit every few milliseconds
    // while this one restores, several times over: every permit it was told
    // was saved is in the live file or in the safety copy taken before the
    // change, and it goes on saving after each restore.
    void restoreLosesNoPermitSavedMeanwhile()
    {
        TestDatabase db(true);
        const QString backup = QDir(db.folder()).filePath("b.mdb");
        Backup::writeCopy(db.module()->kvxDB, backup);
        PermitSaver saver(db.path());
        saver.waitForSaves(10);
        DialogRecorder dialogs;
        Tfrmdatabak w;
        for (int round = 0; round < 6; ++round) {
            dialogs.clear();
            dialogs.files << backup;
            w.btnrestore->click();
            QVERIFY2(dialogs.lastText().startsWith("数据还原完成"), qPrintable(dialogs.lastText()));
            saver.waitForSaves(10);
        }
        saver.stop();
        QVERIFY2(saver.failed.isEmpty(), qPrintable(saver.failed.join('\n')));
        QVERIFY(saver.saved.size() >= 70);
        const QString lost = lostPermits(db, "licensedb-还原前", saver.saved);
        QVERIFY2(lost.isEmpty(), qPrintable("lost: " + lost));
        // Saved after the last restore: in the live file.
        QVERIFY(db.scalar("select count(*) from sgxkz where bh=?", {saver.saved.last()}).toInt() == 1);
    }

    void initialisationLosesNoPermitSavedMeanwhile()
    {
        TestDatabase db(true, "pw");
        cur_uid = "admin";
        PermitSaver saver(db.path());
        saver.waitForSaves(10);
        DialogRecorder dialogs;
        Tfrminitia w;
        for (int round = 0; round < 6; ++round) {
            dialogs.clear();
            dialogs.passwords << "pw";
            w.btninitialize->click();
            QVERIFY2(dialogs.lastText().startsWith("系统初始化完成"), qPrintable(dialogs.lastText()));
            saver.waitForSaves(10);
        }
        saver.stop();
        QVERIFY2(saver.failed.isEmpty(), qPrintable(saver.failed.join('\n')));
        const QString lost = lostPermits(db, "licensedb-初始化前", saver.saved);
        QVERIFY2(lost.isEmpty(), qPrintable("lost: " + lost));
        QVERIFY(db.scalar("select count(*) from sgxkz where bh=?", {saver.saved.last()}).toInt() == 1);
    }

    // A backup kept in UTF-16 is restored into the live file's UTF-8:
    // the texts come back whole, and later backups and the operator list
    // go on working in the same session.
    void restoreFromAFileInAnotherTextEncoding()
    {
        TestDatabase db(true);
        const QString file = QDir(db.folder()).filePath("utf16.mdb");
        sqlite3 *f = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &f), SQLITE_OK);
        QCOMPARE(sqlite3_exec(f, "PRAGMA encoding='UTF-16le'", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const QString &statement : splitSqlStatements(schemaSql()))
            QCOMPARE(sqlite3_exec(f, statement.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        const char *rows =
            "insert into usr(uid,xm,pwd,ime,qx) values('zhang','张三','','--无--',',A11');"
            "insert into cfgdict(categ,sort,itemval) values('建设单位',1,'市建工集团𠀀');"
            "insert into sgxkz(bh,jsdw,gcmc,jsdz,htjg) values('320101','市第一中学','教学楼','中山路1号',1250.5);"
            "insert into sgxkz_fj(bh,xh,xmmc,jjmj,cs_up) values('320101',1,'主楼',3200.5,6);";
        QCOMPARE(sqlite3_exec(f, rows, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(f);
        QCOMPARE(fileRows(file, "PRAGMA encoding"), QStringList{"UTF-16le"});

        DialogRecorder dialogs;
        dialogs.files << file << QDir(db.folder()).filePath("after.mdb");
        Tfrmdatabak w;
        w.btnrestore->click();
        QVERIFY2(dialogs.lastText().startsWith("数据还原完成"), qPrintable(dialogs.lastText()));
        QCOMPARE(fileRows(db.path(), "PRAGMA encoding"), QStringList{"UTF-8"});
        QCOMPARE(everything(db.path()), everything(file));
        QCOMPARE(db.scalar("select itemval from cfgdict").toString(), QString("市建工集团𠀀"));
        QCOMPARE(db.scalar("select jjmj from v_sgxkz").toDouble(), 3200.5);

        w.btnbak->click();
        QVERIFY2(dialogs.lastText().startsWith("数据备份完成"), qPrintable(dialogs.lastText()));
        QCOMPARE(everything(QDir(db.folder()).filePath("after.mdb")), everything(file));
        Query list(db.module()->kvxDB);
        OperatorStore(db.module()->kvxDB).listExceptAdmin(&list);
        QCOMPARE(list.fieldByName("xm").asString(), QString("张三"));
    }

    // A working copy left beside the live file by a program that was ended
    // during a restore goes at the next restore; files of other names, one
    // that another copy of the program is still using, and the chosen file
    // even when it carries a working copy's name, stay.
    void restoreRemovesItsOwnLeftovers()
    {
        TestDatabase db(true);
        const QDir folder(db.folder());
        const QString backup = folder.filePath("~permit-office-working-copy-0123456789abcdef.tmp");
        Backup::writeCopy(db.module()->kvxDB, folder.filePath("b.mdb"));
        QVERIFY(QFile::rename(folder.filePath("b.mdb"), backup));
        const QStringList left = {"~permit-office-working-copy-000000000badc0de.tmp",
                                  "~permit-office-working-copy-000000000badc0de.tmp-journal"};
        const QStringList others = {"licensedb.dll.0badc0de.tmp", "~permit-office-working-copy-000000000badc0de.tmp.mdb",
                                    "~permit-office-working-copy-000000001234abcd.tmp"};
        for (const QString &name : left + others)
            writeText(folder.filePath(name), "x");
        // The working copies hold a database, as a restore's do.
        for (const QString &name : {left[0], others[2]}) {
            QFile::remove(folder.filePath(name));
            QVERIFY(QFile::copy(backup, folder.filePath(name)));
        }
        // Another copy of the program holds this one.
        const int held = ::open(QFile::encodeName(folder.filePath(others[2])).constData(), O_RDONLY);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX), 0);

        DialogRecorder dialogs;
        dialogs.files << backup;
        Tfrmdatabak w;
        w.btnrestore->click();
        ::close(held);
        QVERIFY2(dialogs.lastText().startsWith("数据还原完成"), qPrintable(dialogs.lastText()));
        for (const QString &name : left)
            QVERIFY2(!folder.exists(name), qPrintable(name));
        for (const QString &name : others + QStringList{QFileInfo(backup).fileName()})
            QVERIFY2(folder.exists(name), qPrintable(name));
    }

    // The clerk's files named with a date before ".tmp": a backup the
    // program reported as done stays when the next backup goes into its
    // folder, a copy of it beside the database stays when the program
    // starts, and it restores.
    void clerksDatedTmpFilesStay()
    {
        TestDatabase db(true);
        const QDir folder(db.folder());
        QVERIFY(folder.mkdir("bk"));
        const QDir bk(folder.filePath("bk"));
        const QString dated = bk.filePath("licensedb.20240315.tmp");
        DialogRecorder dialogs;
        Tfrmdatabak w;
        dialogs.files << dated << bk.filePath("周五.mdb");
        w.btnbak->click();
        QVERIFY2(dialogs.lastText().startsWith("数据备份完成"), qPrintable(dialogs.lastText()));
        const QString atBackup = everything(db.path());
        w.btnbak->click();
        QVERIFY2(dialogs.lastText().startsWith("数据备份完成"), qPrintable(dialogs.lastText()));
        QCOMPARE(everything(dated), atBackup);

        const QString beside = folder.filePath("备份.20240315.tmp");
        QVERIFY(QFile::copy(dated, beside));
        db.exec("delete from sgxkz_fj");
        db.module()->DataModuleDestroy();
        db.module()->DataModuleCreate();
        QVERIFY(QFile::exists(beside));

        dialogs.clear();
        dialogs.files << beside;
        w.btnrestore->click();
        QVERIFY2(dialogs.lastText().startsWith("数据还原完成"), qPrintable(dialogs.lastText()));
        QCOMPARE(everything(db.path()), atBackup);
        QCOMPARE(everything(beside), atBackup);
        QCOMPARE(everything(dated), atBackup);
    }

    // Another copy of the program restores a backup older than a permit, an
    // annex line and a dictionary entry that this copy holds, then saves new
    // ones: no new row gets a number handed out before, so this copy's entry
    // window finds its permit gone instead of writing over the new one, and
    // the held line and entry change nothing either.
    void restoreNeverHandsOutANumberTwice()
    {
        TestDatabase db(true);
        cur_uid = "admin";
        Connection *here = db.module()->kvxDB;
        const QString backup = QDir(db.folder()).filePath("bk1.mdb");
        Backup::writeCopy(here, backup);

        Permit late;
        late.bh = "LATE";
        late.fzrq = QDate(2026, 3, 2);
        late.jsdw = "后来单位";
        late.gcmc = "后来工程";
        late.jsdz = "后来地址";
        qint64 lateCid = 0;
        QCOMPARE(int(PermitStore(here).saveNew(late, &lateCid)), int(PermitStore::Outcome::Saved));
        AnnexLine line;
        line.bh = "LATE";
        line.xh = 1;
        line.xmmc = "后来楼";
        const qint64 lineCid = AnnexStore(here).insertForPermit(line).value_or(0);
        const qint64 dictCid = DictionaryStore(here).insert({0, "建设单位", 9, "后来单位"});

        TfrmPaperAppend entry;
        QVERIFY(entry.loadForAlter(lateCid));
        entry.show();
        QVERIFY(QTest::qWaitForWindowExposed(&entry));

        qint64 newCid = 0, newLineCid = 0, newDictCid = 0;
        {
            Connection other(db.path());
            other.open();
            Backup::StagedCopy staged(&other, backup, kOwnTables);
            staged.requireTables();
            staged.restoreInto("licensedb-还原前", nullptr);
            Permit fresh = late;
            fresh.bh = "NEWC";
            fresh.gcmc = "新工程";
            QCOMPARE(int(PermitStore(&other).saveNew(fresh, &newCid)), int(PermitStore::Outcome::Saved));
            line.bh = "NEWC";
            line.xmmc = "新楼";
            newLineCid = AnnexStore(&other).insertForPermit(line).value_or(0);
            newDictCid = DictionaryStore(&other).insert({0, "建设单位", 9, "新单位"});
        }
        QVERIFY2(newCid > lateCid && newLineCid > lineCid && newDictCid > dictCid,
                 qPrintable(QString("%1/%2 %3/%4 %5/%6").arg(newCid).arg(lateCid).arg(newLineCid).arg(lineCid)
                                .arg(newDictCid).arg(dictCid)));
        QCOMPARE(db.rows("select seq from sqlite_sequence where name in ('sgxkz','sgxkz_fj','cfgdict')"
                         " order by case name when 'sgxkz' then 1 when 'sgxkz_fj' then 2 else 3 end"),
                 (QList<QVariantList>{{newCid}, {newLineCid}, {newDictCid}}));

        // The entry window's alter of the permit the restore removed.
        DialogRecorder dialogs;
        UserInput::click(entry.cmb_gcmc);
        UserInput::type("改");
        QTest::mouseClick(entry.btnsave, Qt::LeftButton);
        QCOMPARE(dialogs.texts(), QStringList{"保存失败，该许可证已不存在！"});
        // The held line and entry are gone too, and no other row changes.
        AnnexLine held = line;
        held.cid = lineCid;
        held.xmmc = "改";
        QCOMPARE(AnnexStore(here).alter(held, {}), RowSave::Gone);
        QVERIFY(!AnnexStore(here).remove(lineCid));
        QCOMPARE(DictionaryStore(here).update({dictCid, "建设单位", 1, "改"}, {}), RowSave::Gone);
        QVERIFY(!DictionaryStore(here).remove(dictCid));
        QCOMPARE(db.rows("select bh, gcmc from sgxkz where cid=?", {newCid}), (QList<QVariantList>{{"NEWC", "新工程"}}));
        QCOMPARE(db.scalar("select xmmc from sgxkz_fj where cid=?", {newLineCid}).toString(), QString("新楼"));
        QCOMPARE(db.scalar("select itemval from cfgdict where cid=?", {newDictCid}).toString(), QString("新单位"));
        QCOMPARE(db.scalar("select count(*) from sgxkz where bh='LATE' or gcmc like '%改'").toInt(), 0);
    }

    // A backup whose counters stand at the last number restores, and new
    // permits, annex lines and dictionary entries are saved after it: each
    // counter becomes the highest of the live file's counter and the
    // numbers the live and the chosen rows use, never the file's own.
    void restoreTakesNoCounterFromTheChosenFile()
    {
        TestDatabase db(true);
        cur_uid = "admin";
        Connection *live = db.module()->kvxDB;
        const QString file = QDir(db.folder()).filePath("maxed.mdb");
        Backup::writeCopy(live, file);
        sqlite3 *f = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &f), SQLITE_OK);
        QCOMPARE(sqlite3_exec(f,
                              "insert into cfgdict(cid,categ,sort,itemval) values(500,'建设单位',9,'备份里的');"
                              "update sqlite_sequence set seq=9223372036854775807",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(f);
        // Live: a permit the backup lacks, and annex lines saved and deleted again.
        db.exec("insert into sgxkz(bh,jsdw,gcmc,jsdz) values('LIVE','单位','工程','地址')");
        db.exec("insert into sgxkz_fj(bh,xh) values('LIVE',1),('LIVE',2),('LIVE',3)");
        db.exec("delete from sgxkz_fj where bh='LIVE'");
        auto counter = [&](const char *table) {
            return db.scalar("select seq from sqlite_sequence where name=?", {table}).toLongLong();
        };
        const qint64 permits = db.scalar("select max(cid) from sgxkz").toLongLong();
        const qint64 lines = counter("sgxkz_fj");
        QVERIFY(lines > db.scalar("select max(cid) from sgxkz_fj").toLongLong());

        DialogRecorder dialogs;
        dialogs.files << file;
        Tfrmdatabak w;
        w.btnrestore->click();
        QVERIFY2(dialogs.lastText().startsWith("数据还原完成"), qPrintable(dialogs.lastText()));
        QCOMPARE(counter("sgxkz"), permits);
        QCOMPARE(counter("sgxkz_fj"), lines);
        QCOMPARE(counter("cfgdict"), qint64(500));

        QCOMPARE(saveOneOfEach(live, "AFTER"), (QList<qint64>{permits + 1, lines + 1, 501}));
    }

    // Working copies left by copies of the program that were ended go when
    // the program starts (beside the live file) and before a backup into
    // their folder; one another running copy holds stays until that copy
    // ends, and users' files stay.
    void leftoversGoAtStartAndBeforeABackup_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("start") << true;
        QTest::newRow("backup") << false;
    }
    void leftoversGoAtStartAndBeforeABackup()
    {
        QFETCH(bool, atStart);
        TestDatabase db(true);
        QTemporaryDir elsewhere, sample;
        const QString database = QDir(sample.path()).filePath("sample.mdb");
        Backup::writeCopy(db.module()->kvxDB, database);
        const QDir folder(atStart ? db.folder() : elsewhere.path());
        Leftovers left(folder, database);
        DialogRecorder dialogs;
        auto again = [&] {
            if (atStart) {
                db.module()->DataModuleDestroy();
                db.module()->DataModuleCreate();
                return;
            }
            dialogs.files << folder.filePath("周五.mdb");
            Tfrmdatabak w;
            w.btnbak->click();
            QVERIFY2(dialogs.lastText().startsWith("数据备份完成"), qPrintable(dialogs.lastText()));
        };
        again();
        QCOMPARE(Leftovers::where(folder, left.stale, true), QStringList());
        QCOMPARE(Leftovers::where(folder, QStringList{left.held} + left.users, false), QStringList());

        left.release();
        again();
        QCOMPARE(Leftovers::where(folder, QStringList{left.held}, true), QStringList());
        QCOMPARE(Leftovers::where(folder, left.users, false), QStringList());
    }

    // Backup, restore and initialisation show the wait cursor at once and,
    // as they run long (here from the start), a dialog that says what is
    // being done and how far it is, while the window is painted; the
    // restore's checks can be cancelled, the change after 是 cannot.
    void longWorkShowsItsProgress()
    {
        LongWork::setShowDelay(0);
        TestDatabase db(true, "pw");
        cur_uid = "admin";
        addBulkLines(db, 100000);
        const QString backup = QDir(db.folder()).filePath("big.mdb");
        DialogRecorder dialogs;
        QStringList seen;
        auto run = [&](QDialog *w, QPushButton *button) {
            w->show();
            ProgressWatch watcher(false, QString(), w);
            button->click();
            seen = watcher.steps;
            if (!watcher.waitCursorThroughout)
                seen << "<no wait cursor>";
            if (watcher.paints == 0)
                seen << "<not painted>";
            if (visibleProgress() || QApplication::overrideCursor())
                seen << "<left up>";
        };
        {
            Tfrmdatabak w;
            dialogs.files << backup;
            run(&w, w.btnbak);
            QVERIFY2(dialogs.lastText().startsWith("数据备份完成"), qPrintable(dialogs.lastText()));
            QCOMPARE(seen, QStringList{"正在备份数据……%"});
            dialogs.files << backup;
            run(&w, w.btnrestore);
            QVERIFY2(dialogs.lastText().startsWith("数据还原完成"), qPrintable(dialogs.lastText()));
            QCOMPARE(seen, (QStringList{"正在检查备份文件是否完好……取消", "正在读取备份文件……%取消",
                                        "正在检查备份文件中的数据……%取消", "正在保存当前数据的安全副本……%",
                                        "正在还原数据……%", "正在把数据写入磁盘……"}));
        }
        {
            Tfrminitia w;
            dialogs.passwords << "pw";
            run(&w, w.btninitialize);
            QVERIFY2(dialogs.lastText().startsWith("系统初始化完成"), qPrintable(dialogs.lastText()));
            QCOMPARE(seen, (QStringList{"正在保存当前数据的安全副本……%", "正在删除全部施工许可证及其附件明细……",
                                        "正在把数据写入磁盘……"}));
        }
        LongWork::setShowDelay(1000);
    }

    // 取消 during the checks in front of the question, while the file is
    // copied or its rows are read: no question and no message follow,
    // and nothing is left beside the live file, which is unchanged.
    void cancelledChecksLeaveNothing_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("integrity check") << "正在检查备份文件是否完好……";
        QTest::newRow("copy") << "正在读取备份文件……";
        QTest::newRow("rows") << "正在检查备份文件中的数据……";
    }
    void cancelledChecksLeaveNothing()
    {
        QFETCH(QString, step);
        LongWork::setShowDelay(0);
        TestDatabase db(true);
        addBulkLines(db, 100000);
        const QDir folder(db.folder());
        const QString backup = folder.filePath("big.mdb");
        Backup::writeCopy(db.module()->kvxDB, backup);
        db.exec("delete from sgxkz_fj where xmmc like '第1%'");
        const QString before = everything(db.path());
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);

        DialogRecorder dialogs;
        dialogs.files << backup;
        Tfrmdatabak w;
        w.show();
        ProgressWatch watcher(true, step, &w);
        w.btnrestore->click();
        LongWork::setShowDelay(1000);
        QVERIFY2(watcher.cancelled, qPrintable(watcher.steps.join(' ')));
        QCOMPARE(dialogs.shown.size(), 1); // the file dialog only
        QVERIFY(!visibleProgress());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), files);
        QCOMPARE(everything(db.path()), before);
    }

    void initialisationWindowLayout()
    {
        TestDatabase db;
        Tfrminitia w;
        QCOMPARE(w.windowTitle(), QString("系统初始化"));
        QCOMPARE(w.size(), QSize(257, 91));
        QCOMPARE(w.btninitialize->text(), QString("系统初始化"));
        QCOMPARE(w.btninitialize->geometry(), QRect(32, 32, 97, 25));
        QCOMPARE(w.btnclose->text(), QString("退出"));
        QCOMPARE(w.btnclose->geometry(), QRect(144, 32, 75, 25));
    }

    void initialisationClearsPermitsAfterPassword()
    {
        TestDatabase db(true, "secret");
        db.exec("insert into usr(uid,xm,pwd) values('zhang','张三',?)", {Passwords::hash("zpw")});
        cur_uid = "zhang";
        const QString before = everything(db.path());
        const QStringList usr = fileRows(db.path(), "select * from usr order by rowid");
        const QStringList dict = fileRows(db.path(), "select * from cfgdict order by cid");
        DialogRecorder dialogs;
        Tfrminitia w;

        // No at the question; Cancel at the password; a wrong password
        // (admin's is not his): nothing changes, no safety copy.
        dialogs.answers << Dialogs::Answer::Cancel;
        w.btninitialize->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(int(dialogs.shown[0].buttons), int(Dialogs::Buttons::YesNo));
        QVERIFY2(dialogs.shown[0].text.contains("删除全部施工许可证及其附件明细，操作员和字典保留"),
                 qPrintable(dialogs.shown[0].text));
        dialogs.clear();
        w.btninitialize->click();
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(int(dialogs.shown[1].kind), int(Dialogs::Kind::Password));
        QVERIFY(dialogs.shown[1].text.contains("zhang"));
        dialogs.clear();
        dialogs.passwords << "secret";
        w.btninitialize->click();
        QCOMPARE(dialogs.texts().last(), QString("口令不正确，系统未初始化！"));
        dialogs.clear();
        dialogs.passwords << "";
        w.btninitialize->click();
        QCOMPARE(dialogs.texts().last(), QString("口令不正确，系统未初始化！"));
        QCOMPARE(everything(db.path()), before);
        QCOMPARE(safetyCopies(db, "licensedb-初始化前"), QStringList());

        dialogs.clear();
        dialogs.passwords << "zpw";
        w.btninitialize->click();
        QCOMPARE(dialogs.shown.size(), 3);
        QCOMPARE(int(dialogs.shown[2].icon), int(Dialogs::Icon::Information));
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 0);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 0);
        QCOMPARE(fileRows(db.path(), "select * from usr order by rowid"), usr);
        QCOMPARE(fileRows(db.path(), "select * from cfgdict order by cid"), dict);
        const QStringList copies = safetyCopies(db, "licensedb-初始化前");
        QCOMPARE(copies.size(), 1);
        const QString copy = QDir(db.folder()).filePath(copies.first());
        QVERIFY(dialogs.shown[2].text.contains(copy));
        QVERIFY(dialogs.shown[2].text.contains("已删除 1 份施工许可证及其 2 条附件明细"));
        QCOMPARE(everything(copy), before);
    }

    void initialisationFailureDeletesNothing()
    {
        TestDatabase db(true, "pw");
        cur_uid = "admin";
        const QString before = everything(db.path());
        // Another copy of the program holds the write lock past the busy
        // timeout after the safety copy was taken.
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        DialogRecorder dialogs;
        dialogs.passwords << "pw";
        Tfrminitia w;
        w.btninitialize->click();
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(dialogs.shown.size(), 3);
        QCOMPARE(int(dialogs.shown[2].icon), int(Dialogs::Icon::Error));
        QVERIFY2(dialogs.shown[2].text.startsWith("系统初始化失败，数据没有改变："), qPrintable(dialogs.shown[2].text));
        QCOMPARE(everything(db.path()), before);
    }

    void mainMenuOpensBothWindows()
    {
        TestDatabase db(false, "pw");
        cur_uid = "admin";
        Tfrmmain main;
        for (QAction *action : {main.A14, main.A15}) {
            QString opened;
            QTimer::singleShot(0, [&] {
                if (QWidget *w = QApplication::activeModalWidget()) {
                    opened = w->objectName();
                    w->close();
                }
            });
            action->trigger();
            QCOMPARE(opened, action == main.A14 ? QString("frminitia") : QString("frmdatabak"));
        }
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--save-permits") == 0)
        return savePermitsUntilStopped(argv[2], argv[3]);
    DatabakTest tc;
    return runTests(argc, argv, &tc);
}
#include "test_databak.moc"
