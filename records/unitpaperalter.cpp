/*
 * Shows the alteration search window: a PermitSearchWindow over the permit table with one more
 * button, "修改", that opens the current permit in TfrmPaperAppend and then searches again.
 */
#include "records/unitpaperalter.h"

#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "records/unitPaperAppend.h"

#include <QPointer>
#include <QPushButton>

Tfrmpaperalter::Tfrmpaperalter(QWidget *parent)
    : PermitSearchWindow({QStringLiteral("frmpaperalter"), QStringLiteral("修改缮证"), PermitStore::Source::Table,
                          QStringLiteral("ADOQuery1"), 616, tableColumns(), true},
                         parent)
{
    ADOQuery1 = searchQuery();
    btnalter = panelButton("btnalter", QStringLiteral("修改"), 696);
    addActionControl(btnalter, 2);
    connect(btnalter, &QPushButton::clicked, this, [this] { guarded([this] { btnalterClick(); }); });
}

void Tfrmpaperalter::btnalterClick()
{
    const std::optional<qint64> cid = currentCid();
    if (!cid)
        return;
    const int shown = DBGridEh1->currentRow();
    // A QPointer, so deleting after exec does nothing if the entry window is already gone.
    QPointer<TfrmPaperAppend> entry = new TfrmPaperAppend(this);
    const bool loaded = entry->loadForAlter(*cid);
    if (loaded)
        entry->exec();
    delete entry.data();
    if (!loaded)
        Dialogs::info(this, QStringLiteral("该许可证已不存在，可能已被别人删除！"));
    // Runs even when loading failed, so a permit deleted meanwhile leaves the list; the row index
    // is passed along.
    searchAgain(cid, shown);
}
