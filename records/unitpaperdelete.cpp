/*
 * Shows the deletion search window: a PermitSearchWindow over the permit table whose one extra
 * button, "删除", hands the grid's current row to deleteCurrentPermit.
 */
#include "records/unitpaperdelete.h"

#include "platform/handlers.h"

#include <QPushButton>

// Opened through the delete command itself, so its delete needs no further right.
Tfrmpaperdelete::Tfrmpaperdelete(QWidget *parent)
    : PermitSearchWindow({QStringLiteral("frmpaperdelete"), QStringLiteral("删除缮证"), PermitStore::Source::Table,
                          QStringLiteral("ADOQuery1"), 616, tableColumns(), false},
                         parent)
{
    ADOQuery1 = searchQuery();
    btndelete = panelButton("btndelete", QStringLiteral("删除"), 696);
    addActionControl(btndelete, 2);
    connect(btndelete, &QPushButton::clicked, this, [this] { guarded([this] { btndeleteClick(); }); });
}

void Tfrmpaperdelete::btndeleteClick()
{
    deleteCurrentPermit();
}
