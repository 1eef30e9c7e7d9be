/*
 * Runs system initialisation behind two checks: a yes/no confirmation, then the current operator's
 * password typed again and verified against the operator store. Only after both does it clear the
 * permits through PermitStore::clearAll, inside Backup::changeWithSafetyCopy, which writes a
 * safety copy of the live database before the change. The window then reports the numbers cleared
 * and the copy's path, or why nothing changed. Each button click runs through guarded, and Esc is
 * swallowed so the window closes only through its button or its frame.
 */
#include "admin/unitinitia.h"

#include "platform/formlook.h"
#include "platform/backup.h"
#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "platform/progress.h"
#include "records/permitstore.h"
#include "shell/dataunit.h"
#include "shell/operatorstore.h"
#include "shell/unitlogin.h"

#include <QDir>
#include <QKeyEvent>
#include <QPushButton>

Tfrminitia::Tfrminitia(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frminitia"));
    FormLook::setWindowFrame(this, 257, 91, QStringLiteral("系统初始化"));

    btninitialize = new QPushButton(QStringLiteral("系统初始化"), this);
    btninitialize->setObjectName(QStringLiteral("btninitialize"));
    btninitialize->setGeometry(32, 32, 97, 25);
    btnclose = new QPushButton(QStringLiteral("退出"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    btnclose->setGeometry(144, 32, 75, 25);
    for (QPushButton *b : {btninitialize, btnclose})
        FormLook::styleButton(b);
    setTabOrder(btninitialize, btnclose);
    btninitialize->setFocus();

    connect(btninitialize, &QPushButton::clicked, this, [this] { guarded([this] { btninitializeClick(); }); });
    connect(btnclose, &QPushButton::clicked, this, [this] { guarded([this] { btncloseClick(); }); });
    centreOverMainForm(this);
}

void Tfrminitia::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc does not close the window.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void Tfrminitia::btncloseClick()
{
    close();
}

void Tfrminitia::btninitializeClick()
{
    if (!Dialogs::askYesNo(this, QStringLiteral("系统初始化将删除全部施工许可证及其附件明细，操作员和字典保留。\n"
                                                "删除前会先把当前数据另存为一份安全副本。\n\n确定要初始化系统吗？")))
        return;

    QString typed;
    if (!Dialogs::password(this, QStringLiteral("请再次输入当前操作员 %1 的口令：").arg(cur_uid), typed))
        return;
    // An empty cur_uid is refused before the store is asked, so without a logged-in operator this
    // check never passes, whatever was typed.
    if (cur_uid.isEmpty() || !OperatorStore(datam->kvxDB).verifyPassword(cur_uid, typed)) {
        Dialogs::error(this, QStringLiteral("口令不正确，系统未初始化！"));
        return;
    }

    QString safetyCopy;
    // Filled only by the change lambda and read only after the try block ends without throwing, so
    // the counts shown are those of a clear that went through.
    PermitStore::Cleared cleared;
    try {
        LongWork work(this, QStringLiteral("正在初始化系统……"));
        // The lambda runs inside the safety-copy wrapper; it relabels the same progress window,
        // sets an open-ended total of 0 and watches the connection while clearAll runs.
        Backup::changeWithSafetyCopy(
            datam->kvxDB, QStringLiteral("licensedb-初始化前"),
            [&] {
                work.setLabel(QStringLiteral("正在删除全部施工许可证及其附件明细……"));
                work.setTotal(0);
                work.watch(datam->kvxDB);
                cleared = PermitStore(datam->kvxDB).clearAll();
            },
            &safetyCopy, &work);
    } catch (const SafetyCopyError &e) {
        // Caught before AppError so that a failed safety copy gets its own message saying the
        // system was not initialised.
        Dialogs::error(this, QStringLiteral("无法保存当前数据的安全副本，系统未初始化：\n%1").arg(e.message()));
        return;
    } catch (const AppError &e) {
        QString text = QStringLiteral("系统初始化失败，数据没有改变：\n%1").arg(e.message());
        // safetyCopy can already hold a path when the clear failed after the copy was written; the
        // path is shown so the operator knows where that copy lies.
        if (!safetyCopy.isEmpty())
            text += QStringLiteral("\n\n当前数据的安全副本：\n%1").arg(QDir::toNativeSeparators(safetyCopy));
        Dialogs::error(this, text);
        return;
    }
    Dialogs::info(this, QStringLiteral("系统初始化完成，已删除 %1 份施工许可证及其 %2 条附件明细。\n\n"
                                       "初始化前的数据已保存到：\n%3")
                            .arg(cleared.permits)
                            .arg(cleared.lines)
                            .arg(QDir::toNativeSeparators(safetyCopy)));
}
