// Profile-string files: defaults for what is missing, writes that keep the rest.
#include "platform/inifile.h"
#include "tests/support/testsupport.h"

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

    void unwritableFileRaises()
    {
        IniFile ini("/nonexistent-folder/kvxcfg.ini");
        QVERIFY_THROWS_EXCEPTION(IniWriteError, ini.writeString("runparams", "last_uid", "a"));
    }
};

PERMIT_TEST_MAIN(IniTest)
#include "test_ini.moc"
