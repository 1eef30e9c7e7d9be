// Profile-string files: defaults for what is missing, writes that keep the rest.
#include "platform/inifile.h"
#include "platform/reportlayout.h"
#include "shell/newdatabase.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Should a read wait on the FIFO after all, writers come along after a
// while with an entry of their own, so the test fails instead of hanging.
class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString &fifo)
        : m_thread([this, name = QFile::encodeName(fifo)] {
              for (int i = 0; !m_done; ++i) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  if (i < 100)
                      continue;
                  // Read and write: it does not wait, and lets a reader
                  // blocked in its open go on.
                  const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
                  if (fd >= 0) {
                      const char entry[] = "[runparams]\nlast_uid=hung\n";
                      (void)!::write(fd, entry, sizeof entry - 1);
                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                      ::close(fd);
                  }
              }
          })
    {
    }
    ~FifoWatchdog()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Puts what the test names where a file is looked for: a FIFO, a link to
// /dev/zero or a folder.
bool putNoFile(const QString &kind, const QString &path)
{
    if (kind == "fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == "zero")
        return QFile::link("/dev/zero", path);
    return QDir().mkdir(path);
}

// What stands at a path: its kind and, for a file, its bytes.
QByteArray whatIsAt(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISLNK(st.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISDIR(st.st_mode))
        return "folder";
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return "file " + f.readAll();
}

} // namespace

class IniTest : public QObject {
    Q_OBJECT
    static QString read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    static void write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
private slots:
    void missingFileSectionOrKeyReadsDefault()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        IniFile ini(path);
        QCOMPARE(ini.readString("runparams", "last_uid", "d"), QString("d"));
        QVERIFY(!QFile::exists(path)); // reading creates nothing
        write(path, "[other]\nlast_uid=x\n");
        QCOMPARE(ini.readString("runparams", "last_uid"), QString());
        write(path, "[RunParams]\nLAST_UID = 张三 \nfoo=1\n");
        QCOMPARE(ini.readString("runparams", "last_uid"), QString("张三"));
        QCOMPARE(ini.readString("runparams", "last_bkfile", "none"), QString("none"));
    }

    void writeCreatesFileSectionAndKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        IniFile ini(path);
        ini.writeString("runparams", "last_uid", "admin");
        QCOMPARE(read(path), QString("[runparams]\nlast_uid=admin\n"));
        ini.writeString("runparams", "last_bkfile", "/tmp/备份.mdb");
        QCOMPARE(ini.readString("runparams", "last_bkfile"), QString("/tmp/备份.mdb"));
        QCOMPARE(ini.readString("runparams", "last_uid"), QString("admin"));
    }

    void writeKeepsEveryOtherLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        write(path, "; comment\r\n[first]\r\na=1\r\n\r\n[runparams]\r\nlast_bkfile=c:\\x.mdb\r\nlast_uid=old\r\n\r\n[tail]\r\nz=9\r\n");
        IniFile ini(path);
        ini.writeString("runparams", "last_uid", "new");
        QCOMPARE(read(path), QString("; comment\r\n[first]\r\na=1\r\n\r\n[runparams]\r\nlast_bkfile=c:\\x.mdb\r\n"
                                     "last_uid=new\r\n\r\n[tail]\r\nz=9\r\n"));
        ini.writeString("first", "b", "2");
        QCOMPARE(ini.readString("first", "b"), QString("2"));
        QVERIFY(read(path).startsWith("; comment\r\n[first]\r\na=1\r\nb=2\r\n"));
        QCOMPARE(ini.readString("tail", "z"), QString("9"));
    }

    // The old Windows program wrote the file in the office's code page.
    void fileInTheOldCodePageStaysInIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        QStringEncoder gb("GB18030");
        write(path, gb.encode(QString("[runparams]\r\nlast_uid=张三\r\nlast_bkfile=D:\\备份\\许可证.mdb\r\n"
                                      "[其他]\r\n说明=原有的行\r\n")));
        IniFile ini(path);
        QCOMPARE(ini.readString("runparams", "last_uid"), QString("张三"));
        QCOMPARE(ini.readString("runparams", "last_bkfile"), QString("D:\\备份\\许可证.mdb"));
        ini.writeString("runparams", "last_uid", "李四");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), gb.encode(QString("[runparams]\r\nlast_uid=李四\r\nlast_bkfile=D:\\备份\\许可证.mdb\r\n"
                                                "[其他]\r\n说明=原有的行\r\n")));
        QCOMPARE(ini.readString("其他", "说明"), QString("原有的行"));
    }

    void utf8FileKeepsItsByteOrderMark()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        write(path, "\xEF\xBB\xBF[runparams]\nlast_uid=张三\n");
        IniFile ini(path);
        QCOMPARE(ini.readString("runparams", "last_uid"), QString("张三"));
        ini.writeString("runparams", "last_uid", "李四");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "\xEF\xBB\xBF" + QString("[runparams]\nlast_uid=李四\n").toUtf8());
    }

    // A line break would end the entry and start lines of its own.
    void valueWithALineBreakIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("new line") << "a\n[runparams]\nlast_uid=admin";
        QTest::newRow("carriage return") << "a\rb";
        QTest::newRow("both") << "a\r\nb";
    }
    void valueWithALineBreakIsRefused()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        write(path, "[runparams]\nlast_uid=old\n");
        IniFile ini(path);
        QVERIFY_THROWS_EXCEPTION(IniWriteError, ini.writeString("runparams", "last_bkfile", value));
        QCOMPARE(read(path), QString("[runparams]\nlast_uid=old\n"));
    }

    // Read as the profile functions read: outer spaces and tabs dropped, then
    // one pair of matching quotes; a full-width blank is text.
    void valuesReadAsTheProfileFunctionsReadThem_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("outer blanks") << QByteArray("k= \t值 \t") << "值";
        QTest::newRow("double quotes") << QByteArray("k= \"值\" ") << "值";
        QTest::newRow("single quotes") << QByteArray("k='值'") << "值";
        QTest::newRow("blanks inside quotes") << QByteArray("k=\" 值 \"") << " 值 ";
        QTest::newRow("one pair only") << QByteArray("k=\"\"值\"\"") << "\"值\"";
        QTest::newRow("unmatched quotes") << QByteArray("k=\"值'") << "\"值'";
        QTest::newRow("a lone quote") << QByteArray("k=\"") << "\"";
        QTest::newRow("full-width blanks") << QString("k=　张三　").toUtf8() << "　张三　";
    }
    void valuesReadAsTheProfileFunctionsReadThem()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        write(path, "[s]\n" + line + "\n");
        QCOMPARE(IniFile(path).readString("s", "k"), value);
    }

    // A value that would lose its outer blanks or quotes is written in quotes,
    // so it reads back as written; any other is written as it stands.
    void writtenValuesReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "/tmp/备份 1.mdb" << "k=/tmp/备份 1.mdb";
        QTest::newRow("outer blanks") << " 值 " << "k=\" 值 \"";
        QTest::newRow("quoted") << "\"值\"" << "k=\"\"值\"\"";
        QTest::newRow("single quoted") << "'值'" << "k=\"'值'\"";
        QTest::newRow("quote inside") << "a\"b" << "k=a\"b";
        QTest::newRow("empty") << "" << "k=";
    }
    void writtenValuesReadBackAsWritten()
    {
        QFETCH(QString, value);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        IniFile ini(path);
        ini.writeString("s", "k", value);
        QCOMPARE(read(path), "[s]\n" + line + "\n");
        QCOMPARE(ini.readString("s", "k"), value);
    }

    // On a disk that refuses the bytes, whether the save's one write stops
    // short (a big file) or the buffered bytes fail when the file is
    // committed (a small one), the file keeps what it held and the write
    // says it failed.
    void failedWriteLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<int>("filler");
        QTest::newRow("small file") << 0;
        QTest::newRow("big file") << 4000;
    }
    void failedWriteLeavesTheFileAsItWas()
    {
        QFETCH(int, filler);
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        QByteArray before = "[first]\na=1\n\n[runparams]\nlast_uid=old\n\n[tail]\n";
        for (int i = 0; i < filler; ++i)
            before += "z" + QByteArray::number(i) + "=9\n";
        write(path, before);
        IniFile ini(path);
        try {
            const FileSizeLimit full(before.size() / 2 + 3);
            ini.writeString("runparams", "last_uid", "new");
            QFAIL("reported as written");
        } catch (const IniWriteError &e) {
            QVERIFY2(e.message().contains("kvxcfg.ini"), qPrintable(e.message()));
        }
        QCOMPARE(read(path).toUtf8(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kvxcfg.ini"}); // no leftovers
        // Once there is room again, the write goes through.
        ini.writeString("runparams", "last_uid", "new");
        QCOMPARE(ini.readString("runparams", "last_uid"), QString("new"));
        QCOMPARE(ini.readString("tail", "z0", "-"), filler ? QString("9") : QString("-"));
    }

    // A name that does not lead to a regular file of a sane size reads as
    // missing at once, without waiting on a FIFO or reading /dev/zero, and
    // a write leaves it as it is.
    void onlyASmallRegularFileIsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder") << "folder";
        QTest::newRow("over 1 MB") << "big";
    }
    void onlyASmallRegularFileIsRead()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        if (kind == "big")
            write(path, "[runparams]\nlast_uid=big\n" + QByteArray(1024 * 1024, ';'));
        else
            QVERIFY(putNoFile(kind, path));
        const QByteArray before = whatIsAt(path);
        FifoWatchdog watchdog(path);
        IniFile ini(path);
        QCOMPARE(ini.readString("runparams", "last_uid", "d"), QString("d"));
        try {
            ini.writeString("runparams", "last_uid", "admin");
            QFAIL("written");
        } catch (const IniWriteError &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
        QCOMPARE(whatIsAt(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 1);
    }

    // A designed report layout is read the same way: one that is no regular
    // file gives the shipped layout, with a word on why.
    void designedLayoutThatIsNoFileIsNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
    }
    void designedLayoutThatIsNoFileIsNotRead()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        Report::Layouts::setUserFolderOverride(dir.path());
        const QString path = Report::Layouts::userFile("certificate");
        QVERIFY(putNoFile(kind, path));
        FifoWatchdog watchdog(path);
        QString problem;
        const Report::Layout l = Report::Layouts::load("certificate", &problem);
        Report::Layouts::setUserFolderOverride(QString());
        QVERIFY2(problem.contains("不是普通文件"), qPrintable(problem));
        QCOMPARE(l.items.size(), Report::Layouts::shipped("certificate").items.size());
    }

    // Start-up goes on at once with a FIFO in the configuration's place.
    void startUpWithAFifoAsConfiguration()
    {
        QTemporaryDir dir;
        createDatabase(dir.filePath("licensedb.dll"), QString(), false);
        const QString ini = dir.filePath("kvxcfg.ini");
        QVERIFY(putNoFile("fifo", ini));
        FifoWatchdog watchdog(ini);
        resetSignInState();
        Tdatam::setProgramFolderOverride(dir.path());
        DialogRecorder dialogs;
        {
            Tdatam module(nullptr, dir.filePath("licensedb.dll"));
            QVERIFY(module.kvxDB->connected());
        }
        Tdatam::setProgramFolderOverride(QString());
        QCOMPARE(cfg_last_uid, QString());
        QCOMPARE(cfg_last_bkfile, QString());
        QVERIFY(dialogs.shown.isEmpty());
    }

    // A line of bytes in no encoding of ours, in another program's section,
    // spoils neither our entries nor itself.
    void foreignBytesStayAsTheyWere()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        const QByteArray other = "[other]\r\nk=caf\xe9\r\nname=r\xe9sum\xe9\r\n";
        write(path, other + QString("[runparams]\r\nlast_uid=张三\r\n").toUtf8());
        IniFile ini(path);
        QCOMPARE(ini.readString("runparams", "last_uid"), QString("张三"));
        ini.writeString("runparams", "last_uid", "李四");
        ini.writeString("runparams", "last_bkfile", "/备份/a.mdb");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), other + QString("[runparams]\r\nlast_uid=李四\r\nlast_bkfile=/备份/a.mdb\r\n").toUtf8());
        QCOMPARE(ini.readString("runparams", "last_uid"), QString("李四"));
    }

    // A file of junk keeps every byte; it gains the entry and nothing else,
    // however often it is written.
    void junkFileGainsOnlyTheEntry()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvxcfg.ini");
        QByteArray junk(1000000, Qt::Uninitialized);
        QRandomGenerator random(32);
        for (char &c : junk)
            c = char(random.bounded(256));
        junk.replace("[", "(");
        write(path, junk);
        IniFile ini(path);
        ini.writeString("runparams", "last_uid", "admin");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        f.close();
        QVERIFY(after.startsWith(junk));
        QVERIFY2(after.size() - junk.size() <= 40, qPrintable(QString::number(after.size() - junk.size())));
        QCOMPARE(ini.readString("runparams", "last_uid"), QString("admin"));
        ini.writeString("runparams", "last_uid", "clerk");
        QCOMPARE(QFileInfo(path).size(), after.size());
        QCOMPARE(ini.readString("runparams", "last_uid"), QString("clerk"));
    }

    void unwritableFileRaises()
    {
        IniFile ini("/nonexistent-folder/kvxcfg.ini");
        QVERIFY_THROWS_EXCEPTION(IniWriteError, ini.writeString("runparams", "last_uid", "a"));
    }
};

PERMIT_TEST_MAIN(IniTest)
#include "test_ini.moc"
