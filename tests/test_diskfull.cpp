// Files the program writes on a disk that refuses the bytes: the file that
// was there stays as it was, nothing is left beside it, and the failure is
// shown as every other failed write is. The refusal is real: a file-size
// limit on this process makes the system's write() fail with EFBIG.
#include "admin/unitdatabak.h"
#include "admin/unitinitia.h"
#include "platform/backup.h"
#include "platform/datagrid.h"
#include "platform/inifile.h"
#include "platform/reportrender.h"
#include "records/permitstore.h"
#include "shell/dictionarystore.h"
#include "shell/unitlogin.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <optional>
#include <sqlite3.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString rowsOf(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows.join('\n');
}

// The live file as an office's file backup or a copy to a memory stick sees
// it: copied alone by another program, without anything beside it. Says
// whether a journal was left beside it, whether the copy is whole, and what
// it holds.
QString copiedAlone(const QString &live)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.dll");
    // Not held to this process's size limit.
    if (QProcess::execute("sh", {"-c", "ulimit -f unlimited && exec cp \"$0\" \"$1\"", live, copy}) != 0)
        return "<cannot copy>";
    const QString journal = QFileInfo::exists(live + "-journal") ? "journal left; " : "";
    return journal + rowsOf(copy, "PRAGMA integrity_check") + "; "
        + rowsOf(copy, "select (select count(*) from sgxkz)||'/'||(select count(*) from sgxkz_fj)||'/'||"
                       "(select count(*) from cfgdict)||'/'||(select group_concat(seq) from sqlite_sequence)");
}

// Answers as DialogRecorder does. The disk fills up as the clerk answers
// the question in front of a change, and every message after that records
// the live file as copiedAlone() sees it at that moment.
class DiskFillsAtTheQuestion : public DialogRecorder {
public:
    DiskFillsAtTheQuestion(QString live, qint64 room) : m_live(std::move(live)), m_room(room) {}
    Dialogs::Answer answer(const Dialogs::Shown &s) override
    {
        if (limit)
            liveAtMessage << copiedAlone(m_live);
        const Dialogs::Answer a = DialogRecorder::answer(s);
        if (s.buttons == Dialogs::Buttons::YesNo)
            limit.emplace(m_room);
        return a;
    }
    std::optional<FileSizeLimit> limit;
    QStringList liveAtMessage;

private:
    QString m_live;
    qint64 m_room;
};

// Annex lines enough for a sheet far bigger than its packed workbook.
void addLines(const TestDatabase &db, int count)
{
    db.exec("BEGIN");
    for (int i = 0; i < count; ++i)
        db.exec("insert into sgxkz_fj(bh,xh,xmmc,jjmj) values('B1',?,?,?)",
                {i + 1, QString("第%1号楼 综合楼及地下车库").arg(i + 1), 100.5 + i});
    db.exec("COMMIT");
}

struct Grid {
    QWidget window;
    DataGrid *grid;
    explicit Grid(const TestDatabase &db)
    {
        grid = new DataGrid(&window);
        QList<DataGrid::Column> columns;
        for (auto [field, title] : {std::pair{"xh", "序号"}, {"xmmc", "项目名称"}, {"jjmj", "总面积"}}) {
            DataGrid::Column c;
            c.field = field;
            c.title = title;
            c.width = 80;
            columns << c;
        }
        grid->setColumns(columns);
        auto *query = new Query(db.module()->kvxDB, &window);
        grid->setQuery(query);
        query->sql().add("select * from sgxkz_fj order by xh");
        query->open();
    }
};

} // namespace

class DiskFullTest : public QObject {
    Q_OBJECT
private slots:
    // Small exports fail when the buffered bytes are flushed, big ones part
    // way through a write; a workbook whose sheet was cut off in
    // libxlsxwriter's temporary file is still a well-formed zip.
    void gridExportKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("limit");
        for (const char *suffix : {"csv", "txt", "htm", "doc"}) {
            QTest::addRow("%s, small", suffix) << suffix << 3 << 150;
            QTest::addRow("%s, big", suffix) << suffix << 2000 << 40000;
        }
        QTest::newRow("xlsx, sheet cut") << "xlsx" << 3000 << 120000;
        QTest::newRow("xlsx, workbook cut") << "xlsx" << 3 << 3000;
    }
    void gridExportKeepsTheOldFile()
    {
        QFETCH(QString, suffix);
        QFETCH(int, lines);
        QFETCH(int, limit);
        TestDatabase db;
        addLines(db, lines);
        Grid g(db);
        QTemporaryDir dir;
        const QString file = dir.filePath("annex." + suffix);
        writeBytes(file, "the export of last week");
        QString message;
        {
            const FileSizeLimit full(limit);
            try {
                g.grid->exportTo(file);
            } catch (const AppError &e) {
                message = e.message();
            }
        }
        QVERIFY2(message.contains(QDir::toNativeSeparators(file)) || message.contains(file), qPrintable(message));
        QCOMPARE(readBytes(file), QByteArray("the export of last week"));
        QCOMPARE(filesIn(dir.path()), QStringList{"annex." + suffix});

        // The grid's menu command shows it in the error box.
        DialogRecorder dialogs;
        dialogs.files << file;
        {
            const FileSizeLimit full(limit);
            g.grid->exportData();
        }
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[1].kind, Dialogs::Kind::ErrorBox);
        QCOMPARE(readBytes(file), QByteArray("the export of last week"));
    }

    void reportExportKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("pdf") << true;
        QTest::newRow("xlsx") << false;
    }
    void reportExportKeepsTheOldFile()
    {
        QFETCH(bool, pdf);
        Report::Document doc;
        doc.title = "附件";
        doc.paper = QSizeF(210, 297);
        Report::Page page;
        page.size = doc.paper;
        for (int i = 0; i < 400; ++i) {
            Report::Text t;
            t.box = t.itemBox = QRectF(10, 10 + (i % 60) * 4, 150, 4);
            t.text = QString("第%1行 建设工程项目明细 %2").arg(i).arg(QString(i % 40, QChar('x')));
            t.value.text = t.text;
            page.texts << t;
        }
        doc.pages << page << page << page;
        QTemporaryDir dir;
        const QString file = dir.filePath(pdf ? "annex.pdf" : "annex.xlsx");
        writeBytes(file, "the old one");
        QString error;
        bool written = true;
        {
            const FileSizeLimit full(pdf ? 2000 : 20000);
            written = pdf ? Report::writePdf(file, doc, false, &error) : Report::writeXlsx(file, doc, &error);
        }
        QVERIFY(!written);
        QVERIFY2(error.contains(file), qPrintable(error));
        QCOMPARE(readBytes(file), QByteArray("the old one"));
        QCOMPARE(filesIn(dir.path()), QStringList{QFileInfo(file).fileName()});
        // With room it is written.
        QVERIFY(pdf ? Report::writePdf(file, doc, false, &error) : Report::writeXlsx(file, doc, &error));
        QVERIFY(readBytes(file).startsWith(pdf ? "%PDF" : "PK"));
    }

    // The sign-in records the account in kvxcfg.ini after the main window
    // closes: on a full disk every other line stays and a message says so.
    void signInOnAFullDiskKeepsTheConfiguration()
    {
        TestDatabase db;
        const QString ini = db.folder() + "/kvxcfg.ini";
        const QByteArray before = "[runparams]\nlast_uid=old\nlast_bkfile=/backups/b.mdb\n\n[other]\nkey=value\n";
        writeBytes(ini, before);
        db.module()->DataModuleCreate();
        DialogRecorder dialogs;
        Tfrmlogin w;
        w.show();
        w.cmbuid->setEditText("admin");
        bool opened = false;
        QTimer::singleShot(0, [&] {
            if (QWidget *main = QApplication::activeModalWidget()) {
                opened = true;
                main->close();
            }
        });
        {
            const FileSizeLimit full(20);
            w.btnlogin->click();
        }
        QVERIFY(opened);
        QCOMPARE(readBytes(ini), before);
        QCOMPARE(dialogs.shown.size(), 2); // the exit question, then the failure
        QCOMPARE(dialogs.shown[1].kind, Dialogs::Kind::ErrorBox);
        QVERIFY2(dialogs.shown[1].text.contains("kvxcfg.ini"), qPrintable(dialogs.shown[1].text));
    }

    // 数据备份 to a file that is there already: the old backup stays, the
    // message says why in words (here the size limit; on a full disk, that
    // the disk is full), then the engine's text, and last_bkfile is not
    // changed.
    void backupOnAFullDiskKeepsTheOldBackup()
    {
        TestDatabase db(true);
        addLines(db, 2000);
        const QString ini = db.folder() + "/kvxcfg.ini";
        const QByteArray config = "[runparams]\nlast_uid=admin\nlast_bkfile=/old.mdb\n";
        writeBytes(ini, config);
        db.module()->DataModuleCreate();
        QTemporaryDir dir;
        const QString file = dir.filePath("周五.mdb");
        writeBytes(file, "last week's backup");
        DialogRecorder dialogs;
        dialogs.files << file;
        Tfrmdatabak w;
        {
            const FileSizeLimit full(100000 + 123);
            w.btnbak->click();
        }
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[1].icon, Dialogs::Icon::Error);
        QVERIFY2(dialogs.shown[1].text.startsWith("数据备份失败：文件超过了系统允许的大小，无法写入。（disk I/O error）"),
                 qPrintable(dialogs.shown[1].text));
        QCOMPARE(readBytes(file), QByteArray("last week's backup"));
        QCOMPARE(filesIn(dir.path()), QStringList{"周五.mdb"});
        QCOMPARE(readBytes(ini), config);
        QCOMPARE(w.edt_lastbkfile->text(), QString("/old.mdb"));
    }

    // The safety copy in front of a restore or an initialisation does not
    // fit: nothing is changed and the message says why.
    void noRoomForTheSafetyCopyChangesNothing()
    {
        TestDatabase db(true, "pw");
        QTemporaryDir elsewhere;
        const QString backup = QDir(elsewhere.path()).filePath("small.mdb");
        Backup::writeCopy(db.module()->kvxDB, backup);
        addLines(db, 20000);
        cur_uid = "admin";
        const QString before = rowsOf(db.path(), "select xmmc from sgxkz_fj order by cid");
        const QStringList files = filesIn(db.folder());
        DialogRecorder dialogs;
        {
            QVERIFY(QFileInfo(db.path()).size() > QFileInfo(backup).size() * 4);
            const FileSizeLimit full(QFileInfo(backup).size() * 2 + 123);
            dialogs.files << backup;
            Tfrmdatabak restore;
            restore.btnrestore->click();
            dialogs.passwords << "pw";
            Tfrminitia initialise;
            initialise.btninitialize->click();
        }
        const QStringList texts = dialogs.texts();
        QCOMPARE(texts.size(), 6);
        QVERIFY2(texts[2].startsWith("无法保存当前数据的安全副本，数据没有还原：\n文件超过了系统允许的大小"),
                 qPrintable(texts[2]));
        QVERIFY2(texts[5].startsWith("无法保存当前数据的安全副本，系统未初始化：\n文件超过了系统允许的大小"),
                 qPrintable(texts[5]));
        QCOMPARE(rowsOf(db.path(), "select xmmc from sgxkz_fj order by cid"), before);
        QCOMPARE(filesIn(db.folder()), files);
    }

    // A change that runs out of room part-way has been rolled back on disk
    // by the time the clerk reads that nothing changed: no journal is left
    // beside the live file, and the file copied alone is whole and holds
    // what it held before. Each change is more than SQLite keeps in memory,
    // so it fails while the engine writes part of it into the file: a
    // restore while the restored rows grow the file, a permit save (a
    // transaction) and a dictionary entry (a single statement) while their
    // long texts do.
    void failedChangeLeavesTheLiveFileWhole_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change : {"restore", "permit", "dictionary"})
            QTest::newRow(change) << change;
    }
    void failedChangeLeavesTheLiveFileWhole()
    {
        QFETCH(QString, change);
        TestDatabase db(true);
        Connection *live = db.module()->kvxDB;
        QTemporaryDir elsewhere;
        const QString backup = QDir(elsewhere.path()).filePath("big.mdb");
        if (change == "restore") {
            addLines(db, 60000);
            Backup::writeCopy(live, backup);
            db.exec("delete from sgxkz_fj");
            db.exec("VACUUM");
        }
        const QString before = copiedAlone(db.path());
        QVERIFY2(before.startsWith("ok; 1/"), qPrintable(before));
        const qint64 room = QFileInfo(db.path()).size() + 2 * 4096 + 123;
        const QString longText(1000000, QChar(u'长'));
        DiskFillsAtTheQuestion dialogs(db.path(), room);
        QString failure;
        if (change == "restore") {
            dialogs.files << backup;
            Tfrmdatabak w;
            w.btnrestore->click();
            failure = dialogs.lastText();
        } else {
            dialogs.limit.emplace(room);
            try {
                if (change == "permit") {
                    Permit p;
                    p.bh = "长备注";
                    p.bz = longText;
                    PermitStore(live).saveNew(p);
                } else {
                    DictionaryStore(live).insert({0, "建设单位", 1, longText});
                }
            } catch (const AppError &e) {
                failure = e.message();
            }
            dialogs.liveAtMessage << copiedAlone(db.path());
        }
        dialogs.limit.reset();
        QVERIFY2(failure.contains("disk"), qPrintable(failure));
        QCOMPARE(dialogs.liveAtMessage, QStringList{before});
        QCOMPARE(copiedAlone(db.path()), before);
    }
};

PERMIT_TEST_MAIN(DiskFullTest)
#include "test_diskfull.moc"
