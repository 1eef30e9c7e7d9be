// Opening the database: the shipped view and triggers are checked by their
// definitions and put back when missing or changed; a file of a newer layout
// or one that is not the program's is refused, by the start-up and by a
// restore; a file another copy holds locked is waited for, and one that
// cannot be prepared is never worked on.
#include "admin/unitdatabak.h"
#include "shell/newdatabase.h"
#include "shell/schemaupgrade.h"
#include "shell/unitlogin.h"
#include "shell/unitmain.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs statements on a file through a connection of its own.
void onFile(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    QVERIFY2(rc == SQLITE_OK, error ? error : "");
    sqlite3_close(db);
}

// The first column of the statement's first row.
QString fileScalar(const QString &path, const char *sql)
{
    return fileRows(path, QString::fromUtf8(sql)).value(0, QStringLiteral("<error>"));
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The view and triggers of a file, as SQLite keeps them.
const char *const kDerived =
    "select group_concat(type||' '||name||' '||sql, char(10)) from "
    "(select * from sqlite_master where type in ('view','trigger') order by name)";

// Permits whose kept totals are not the sums of their lines.
const char *const kWrongTotals =
    "select count(*) from sgxkz s where "
    "s.jjmj is not coalesce((select sum(f.jjmj) from sgxkz_fj f where f.bh=s.bh),0) or "
    "s.jjmj_up is not coalesce((select sum(f.jjmj_up) from sgxkz_fj f where f.bh=s.bh),0) or "
    "s.jjmj_dn is not coalesce((select sum(f.jjmj_dn) from sgxkz_fj f where f.bh=s.bh),0)";

// A new file with two permits and a line each.
QString newFile(const QTemporaryDir &dir, const QString &name = QStringLiteral("licensedb.dll"))
{
    const QString path = dir.filePath(name);
    createDatabase(path, QString(), false);
    onFile(path, "insert into sgxkz(bh,fzrq) values('A1','2026-01-02');"
                 "insert into sgxkz(bh,fzrq) values('A2','2026-01-03');"
                 "insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values('A1',1,5,4,1);");
    return path;
}

QString freshDerived()
{
    QTemporaryDir dir;
    return fileScalar(newFile(dir), kDerived);
}

// Another copy of the program holding the file's write lock, from its own
// thread, for `hold`.
class LockHolder {
public:
    LockHolder(const QString &path, std::chrono::milliseconds hold)
    {
        m_thread = std::thread([this, file = QFile::encodeName(path), hold] {
            sqlite3 *db = nullptr;
            sqlite3_open(file.constData(), &db);
            m_locked = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            m_started = true;
            std::this_thread::sleep_for(hold);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        while (!m_started)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~LockHolder() { m_thread.join(); }
    bool locked() const { return m_locked; }

private:
    std::thread m_thread;
    std::atomic<bool> m_started{false}, m_locked{false};
};

struct ProgramFolder {
    explicit ProgramFolder(const QString &folder) { Tdatam::setProgramFolderOverride(folder); }
    ~ProgramFolder() { Tdatam::setProgramFolderOverride(QString()); }
};

} // namespace

class LayoutCheckTest : public QObject {
    Q_OBJECT
private slots:
    // A file claiming the current layout whose view or triggers were dropped
    // or changed gets the shipped ones back at opening, with its totals
    // recomputed; its rows are untouched.
    void viewAndTriggersRestoredAtOpening_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("annex insert trigger dropped")
            << QByteArray("drop trigger sgxkz_fj_ai;"
                          "insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values('A2',1,7,7,0);");
        QTest::newRow("annex delete trigger emptied")
            << QByteArray("drop trigger sgxkz_fj_ad;"
                          "create trigger sgxkz_fj_ad after delete on sgxkz_fj begin select 1; end;"
                          "delete from sgxkz_fj where bh='A1';");
        QTest::newRow("line update trigger of an earlier build")
            << QByteArray("drop trigger sgxkz_fj_au;"
                          "create trigger sgxkz_fj_au after update of bh, jjmj, jjmj_up, jjmj_dn on sgxkz_fj begin "
                          "update sgxkz set (jjmj, jjmj_up, jjmj_dn) = (select coalesce(sum(f.jjmj), 0), "
                          "coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0) from sgxkz_fj f "
                          "where f.bh = sgxkz.bh) where bh = old.bh or bh = new.bh; end;");
        QTest::newRow("view summing nothing")
            << QByteArray("drop view v_sgxkz;"
                          "create view v_sgxkz as select cid,bh,fzrq,0 as jjmj,0 as jjmj_up,0 as jjmj_dn from sgxkz;");
        QTest::newRow("every trigger and the view gone")
            << QByteArray("drop trigger sgxkz_fj_ai; drop trigger sgxkz_fj_ad; drop trigger sgxkz_fj_au;"
                          "drop trigger sgxkz_ai; drop trigger sgxkz_au_bh; drop view v_sgxkz;"
                          "update sgxkz set jjmj=99;");
    }
    void viewAndTriggersRestoredAtOpening()
    {
        QFETCH(QByteArray, damage);
        QTemporaryDir dir;
        const QString path = newFile(dir);
        onFile(path, damage.constData());
        const QString rows = fileScalar(path, "select group_concat(bh||xh||jjmj) from sgxkz_fj");
        QVERIFY(fileScalar(path, kDerived) != freshDerived());

        ProgramFolder folder(dir.path());
        DialogRecorder dialogs;
        Tdatam module(nullptr, path);
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.lastText()));
        QVERIFY(module.kvxDB->connected());
        QCOMPARE(fileScalar(path, kDerived), freshDerived());
        QCOMPARE(fileScalar(path, kWrongTotals), QString("0"));
        QCOMPARE(fileScalar(path, "select group_concat(bh||xh||jjmj) from sgxkz_fj"), rows);
        QCOMPARE(fileScalar(path, "PRAGMA user_version"), QString::number(kSchemaVersion));
        // Kept from now on.
        Query q(module.kvxDB);
        q.sql().add("insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values('A2',2,1.5,1,0.5)");
        q.execSql();
        QCOMPARE(fileScalar(path, kWrongTotals), QString("0"));
    }

    // A file in the shipped layout is only read at opening.
    void shippedLayoutIsOnlyRead()
    {
        QTemporaryDir dir;
        const QString path = newFile(dir);
        const QByteArray before = digest(path);
        ProgramFolder folder(dir.path());
        DialogRecorder dialogs;
        {
            Tdatam module(nullptr, path);
            QVERIFY(module.kvxDB->connected());
        }
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(digest(path), before);
    }

    // Files the program cannot use are refused at start-up with a message
    // that says why, and left exactly as they were; every later statement
    // refuses them again rather than working on them.
    void unusableFileRefusedAtStartUp_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("newer layout") << "newer" << "比本程序认识的版本（1）新";
        QTest::newRow("empty file") << "empty" << "这不是本系统的数据库文件";
        QTest::newRow("other program's database") << "foreign" << "这不是本系统的数据库文件";
    }
    void unusableFileRefusedAtStartUp()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QTemporaryDir dir;
        QString path = dir.filePath("licensedb.dll");
        if (kind == "newer") {
            path = newFile(dir);
            onFile(path, "PRAGMA user_version=2; drop trigger sgxkz_fj_ai;");
        } else if (kind == "empty") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            onFile(path, "create table usr(uid); create table notes(t);");
        }
        const QByteArray before = digest(path);

        ProgramFolder folder(dir.path());
        resetSignInState();
        DialogRecorder dialogs;
        {
            Tdatam module(nullptr, path);
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::ErrorBox);
            QVERIFY2(dialogs.shown[0].text.contains(why), qPrintable(dialogs.shown[0].text));
            QVERIFY2(dialogs.shown[0].text.contains(QDir::toNativeSeparators(path)), qPrintable(dialogs.shown[0].text));
            QVERIFY(!module.kvxDB->connected());

            // The sign-in window says the same, never "no such table".
            Tfrmlogin w;
            QCOMPARE(w.cmbuid->count(), 1);
            w.cmbuid->setEditText("admin");
            w.btnlogin->click();
            QVERIFY(!frmmain);
            QVERIFY(dialogs.shown.size() >= 3);
            for (const Dialogs::Shown &s : dialogs.shown) {
                QVERIFY2(s.text.contains(why), qPrintable(s.text));
                QVERIFY2(!s.text.contains("no such table"), qPrintable(s.text));
            }
            QVERIFY(!module.kvxDB->connected());
        }
        QCOMPARE(digest(path), before);
        QVERIFY(!QFile::exists(path + "-journal"));
    }

    // A backup written by a newer build is refused before any question.
    void restoreRefusesNewerLayout()
    {
        TestDatabase db(true);
        QTemporaryDir other;
        const QString backup = newFile(other, "newer.mdb");
        onFile(backup, "PRAGMA user_version=2;");
        const QString before = db.scalar("select group_concat(bh) from sgxkz").toString();

        DialogRecorder dialogs;
        dialogs.files << backup;
        Tfrmdatabak w;
        w.btnrestore->click();
        QCOMPARE(dialogs.shown.size(), 2); // the file dialog and the refusal
        QVERIFY2(dialogs.shown[1].text.startsWith("不能用该文件还原数据："), qPrintable(dialogs.shown[1].text));
        QVERIFY2(dialogs.shown[1].text.contains("比本程序认识的版本（1）新"), qPrintable(dialogs.shown[1].text));
        QCOMPARE(db.scalar("select group_concat(bh) from sgxkz").toString(), before);
        QCOMPARE(fileScalar(backup, "PRAGMA user_version"), QString("2"));
    }

    // Another copy holds the write lock while this one starts and the file
    // needs its triggers put back: the opening waits for the lock as a save
    // does and then prepares the file.
    void startUpWaitsForTheWriteLock()
    {
        QTemporaryDir dir;
        const QString path = newFile(dir);
        onFile(path, "drop trigger sgxkz_fj_ai;");
        ProgramFolder folder(dir.path());
        DialogRecorder dialogs;
        LockHolder other(path, std::chrono::milliseconds(1500));
        QVERIFY(other.locked());
        Tdatam module(nullptr, path);
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.lastText()));
        QVERIFY(module.kvxDB->connected());
        QCOMPARE(fileScalar(path, kDerived), freshDerived());
    }

    // Held longer than a save waits: the program says so and does not work
    // on the unprepared file; the next statement, once the lock is free,
    // prepares it and goes on.
    void fileStillLockedIsNotWorkedOn()
    {
        QTemporaryDir dir;
        const QString path = newFile(dir);
        onFile(path, "drop trigger sgxkz_fj_ai;");
        ProgramFolder folder(dir.path());
        DialogRecorder dialogs;
        std::unique_ptr<Tdatam> module;
        {
            LockHolder other(path, std::chrono::milliseconds(6500));
            QVERIFY(other.locked());
            module = std::make_unique<Tdatam>(nullptr, path);
            QCOMPARE(dialogs.shown.size(), 1);
            QVERIFY2(dialogs.lastText().contains("数据库文件正被其他程序使用"), qPrintable(dialogs.lastText()));
            QVERIFY(!module->kvxDB->connected());
        }
        Query q(module->kvxDB);
        q.sql().add("insert into sgxkz_fj(bh,xh,jjmj,jjmj_up,jjmj_dn) values('A2',1,7,7,0)");
        q.execSql();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(fileScalar(path, kDerived), freshDerived());
        QCOMPARE(fileScalar(path, "select jjmj from sgxkz where bh='A2'"), QString("7.0"));
    }
};

PERMIT_TEST_MAIN(LayoutCheckTest)
#include "test_layoutcheck.moc"
