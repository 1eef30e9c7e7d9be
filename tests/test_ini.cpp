// Profile-string files: defaults for what is missing, writes that keep the rest.
#include "platform/inifile.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QStringEncoder>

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

    void unwritableFileRaises()
    {
        IniFile ini("/nonexistent-folder/kvxcfg.ini");
        QVERIFY_THROWS_EXCEPTION(IniWriteError, ini.writeString("runparams", "last_uid", "a"));
    }
};

PERMIT_TEST_MAIN(IniTest)
#include "test_ini.moc"
