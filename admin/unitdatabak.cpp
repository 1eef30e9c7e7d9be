#include "admin/unitdatabak.h"

#include "platform/formlook.h"
#include "platform/appsetup.h"
#include "platform/backup.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "platform/inifile.h"
#include "platform/progress.h"
#include "shell/dataunit.h"
#include "shell/schemaupgrade.h"
#include "shell/unitlogin.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <sqlite3.h>

// In the order a restore inserts their rows: the annex lines before the
// permits, so each permit's insert trigger sums its lines once. The view
// and the triggers are the live file's own.
const QStringList kOwnTables = {QStringLiteral("usr"), QStringLiteral("cfgdict"), QStringLiteral("sgxkz_fj"),
                                QStringLiteral("sgxkz")};

namespace {

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A newer layout is refused. A file of the current layout needs nothing
// in its copy (the restore takes its rows, and the live file's triggers
// sum the lines); an earlier one is brought up to date there. A file
// whose tables the layout upgrade cannot read (a column or table missing)
// is not one of ours.
void upgradeStaged(Connection *copy, LongWork *work)
{
    try {
        if (requireKnownLayout(copy) >= kSchemaVersion)
            return;
        work->setLabel(QStringLiteral("正在转换备份文件的格式……"));
        work->setTotal(0);
        work->watch(copy);
        upgradeSchema(copy);
        work->unwatch(engineHandle(copy));
    } catch (const DbError &e) {
        if ((e.code() & 0xff) != SQLITE_ERROR)
            throw;
        throw BackupError(QStringLiteral("这不是本系统的数据库文件，或是本程序不认识的版本：%1").arg(e.message()));
    }
}

} // namespace

Tfrmdatabak::Tfrmdatabak(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmdatabak"));
    FormLook::setWindowFrame(this, 765, 84, QStringLiteral("数据备份还原"));

    auto button = [this](const char *name, const QString &caption, int left) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, 48, 97, 25);
        FormLook::styleButton(b);
        return b;
    };
    btnbak = button("btnbak", QStringLiteral("数据备份"), 424);
    btnclose = button("btnclose", QStringLiteral("退出"), 648);
    btnrestore = button("btnrestore", QStringLiteral("数据还原"), 536);

    SaveDialog1 = {QStringLiteral("数据备份"), QStringLiteral("mdb"), QStringLiteral("*.mdb")};
    OpenDialog1 = {QStringLiteral("数据还原"), QStringLiteral("mdb"), QStringLiteral("*.mdb")};

    Label1 = new QLabel(QStringLiteral("最近备份文件："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The layout's 15-pixel-high label; the CJK font needs a little more.
    Label1->setGeometry(8, 10, 105, 19);

    edt_lastbkfile = new QLineEdit(this);
    edt_lastbkfile->setObjectName(QStringLiteral("edt_lastbkfile"));
    edt_lastbkfile->setGeometry(104, 8, 641, 23);
    edt_lastbkfile->setReadOnly(true);
    edt_lastbkfile->setFont(songti(15));
    {
        QPalette p = edt_lastbkfile->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        p.setColor(QPalette::Text, QColor(0, 0, 255));
        edt_lastbkfile->setPalette(p);
    }
    edt_lastbkfile->setStyleSheet(QStringLiteral(
        "QLineEdit { background: palette(button); color: #0000FF; border: 1px solid;"
        " border-color: #808080 #FFFFFF #FFFFFF #808080; padding: 0 2px; }"));

    setTabOrder(btnbak, btnclose);
    setTabOrder(btnclose, btnrestore);
    setTabOrder(btnrestore, edt_lastbkfile);
    btnbak->setFocus();

    connect(btnbak, &QPushButton::clicked, this, [this] { guarded([this] { btnbakClick(); }); });
    connect(btnrestore, &QPushButton::clicked, this, [this] { guarded([this] { btnrestoreClick(); }); });
    connect(btnclose, &QPushButton::clicked, this, [this] { guarded([this] { btncloseClick(); }); });

    guarded([this] { FormCreate(); });
    centreOverMainForm(this);
}

void Tfrmdatabak::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc does not close the window.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void Tfrmdatabak::FormCreate()
{
    FormLook::fill(edt_lastbkfile, cfg_last_bkfile);
}

void Tfrmdatabak::btncloseClick()
{
    close();
}

void Tfrmdatabak::btnbakClick()
{
    const QString file = Dialogs::saveFileName(this, SaveDialog1.title, SaveDialog1.filter, SaveDialog1.defaultExt);
    if (file.isEmpty())
        return;
    try {
        LongWork work(this, QStringLiteral("正在备份数据……"));
        Backup::writeCopy(datam->kvxDB, file, &work);
    } catch (const AppError &e) {
        Dialogs::error(this, QStringLiteral("数据备份失败：%1\n\n%2").arg(e.message(), shownPath(file)));
        return;
    }
    const QString notRecorded = rememberBackup(file);
    QString text = QStringLiteral("数据备份完成，备份文件：\n%1").arg(shownPath(file));
    if (!notRecorded.isEmpty())
        text += QStringLiteral("\n\n（未能记入配置文件：%1）").arg(notRecorded);
    Dialogs::info(this, text);
}

QString Tfrmdatabak::rememberBackup(const QString &file)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    cfg_last_bkfile = shownPath(path);
    FormLook::fill(edt_lastbkfile, cfg_last_bkfile);
    try {
        IniFile(configFilePath()).writeString(kConfigSection, QStringLiteral("last_bkfile"), cfg_last_bkfile);
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

void Tfrmdatabak::btnrestoreClick()
{
    const QString file = Dialogs::openFileName(this, OpenDialog1.title, OpenDialog1.filter, OpenDialog1.defaultExt);
    if (file.isEmpty())
        return;
    // The file is checked on a private copy, brought up to the current
    // layout when an earlier build wrote it, before anything is asked. A
    // cancel leaves nothing: the copy goes with `staged`.
    std::unique_ptr<Backup::StagedCopy> staged;
    try {
        LongWork check(this, QStringLiteral("正在检查备份文件……"), true);
        staged = std::make_unique<Backup::StagedCopy>(datam->kvxDB, file, kOwnTables, &check);
        upgradeStaged(staged->connection(), &check);
        staged->requireTables(&check);
        if (check.cancelled())
            throw Cancelled();
    } catch (const Cancelled &) {
        return;
    } catch (const AppError &e) {
        Dialogs::error(this, QStringLiteral("不能用该文件还原数据：%1\n\n%2\n\n当前数据没有改变。")
                                 .arg(e.message(), shownPath(file)));
        return;
    }
    if (!Dialogs::askYesNo(this, QStringLiteral("确定要用备份文件\n%1\n中的数据替换当前的全部数据吗？\n\n"
                                                "还原前会先把当前数据另存为一份安全副本。")
                                     .arg(shownPath(file))))
        return;

    QString safetyCopy;
    try {
        LongWork work(this, QStringLiteral("正在还原数据……"));
        staged->restoreInto(QStringLiteral("licensedb-还原前"), &safetyCopy, &work);
    } catch (const SafetyCopyError &e) {
        Dialogs::error(this, QStringLiteral("无法保存当前数据的安全副本，数据没有还原：\n%1").arg(e.message()));
        return;
    } catch (const AppError &e) {
        QString text = QStringLiteral("数据还原失败，当前数据没有改变：%1").arg(e.message());
        if (!safetyCopy.isEmpty())
            text += QStringLiteral("\n\n当前数据的安全副本：\n%1").arg(shownPath(safetyCopy));
        Dialogs::error(this, text);
        return;
    }
    Dialogs::info(this, QStringLiteral("数据还原完成，当前数据已换成\n%1\n中的数据。\n\n还原前的数据已保存到：\n%2")
                            .arg(shownPath(file), shownPath(safetyCopy)));
}
