/*
 * Lists permits from the view source with 24 columns, including area totals, operator and entry
 * time, and adds a "缮证" button. Its drop-down menu prints either the certificate or the annex of
 * the current row. Both menu actions first read the permit back through currentPermit, so what is
 * printed is the stored permit. quy_sgxkz holds the grid's rows, while ADOQuery1 takes the annex
 * lines, so printing an annex leaves the grid's rows as they are.
 */
#include "records/unitpaperfind.h"

#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "platform/reports.h"
#include "records/annexstore.h"
#include "records/unitsgxkz_fj.h"
#include "shell/dataunit.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace {

// The 24 columns of the view: the permit with its area totals, operator and
// entry time.
QList<DataGrid::Column> viewColumns()
{
    using F = DataGrid::Footer;
    // A pointer to the static column builder shared by the search windows, so the list below reads
    // as a table.
    auto column = &PermitSearchWindow::column;
    // Footers: the number column shows text, the issue date counts rows, and the price and three
    // area columns are summed.
    return {column(QStringLiteral("bh"), QStringLiteral("许可证编号"), 96, F::Text),
            column(QStringLiteral("fzrq"), QStringLiteral("发证日期"), 89, F::Count),
            column(QStringLiteral("jsdw"), QStringLiteral("建设单位"), 162, F::None),
            column(QStringLiteral("gcmc"), QStringLiteral("工程名称"), 164, F::None),
            column(QStringLiteral("htjg"), QStringLiteral("合同价格(万元)"), 100, F::Sum),
            column(QStringLiteral("jjmj"), QStringLiteral("建筑面积|合计"), 91, F::Sum),
            column(QStringLiteral("jjmj_up"), QStringLiteral("建筑面积|地上"), 82, F::Sum),
            column(QStringLiteral("jjmj_dn"), QStringLiteral("建筑面积|地下"), 81, F::Sum),
            column(QStringLiteral("kcdw"), QStringLiteral("勘察单位"), 128, F::None),
            column(QStringLiteral("jsdz"), QStringLiteral("建设地址"), 173, F::None),
            column(QStringLiteral("jsgm"), QStringLiteral("建设规模"), 68, F::None),
            column(QStringLiteral("sjdw"), QStringLiteral("设计单位"), 161, F::None),
            column(QStringLiteral("sgdw"), QStringLiteral("施工单位"), 155, F::None),
            column(QStringLiteral("jldw"), QStringLiteral("监理单位"), 167, F::None),
            column(QStringLiteral("kcdwxmfzr"), QStringLiteral("勘察单位项目负责人"), 60, F::None),
            column(QStringLiteral("sjdwxmfzr"), QStringLiteral("设计单位项目负责人"), 57, F::None),
            column(QStringLiteral("sgdwxmfzr"), QStringLiteral("施工单位项目负责人"), 52, F::None),
            column(QStringLiteral("zjlgcs"), QStringLiteral("总监理工程师"), 56, F::None),
            column(QStringLiteral("kgrq"), QStringLiteral("项目开工日期"), 105, F::None),
            column(QStringLiteral("jgrq"), QStringLiteral("项目竣工日期"), 96, F::None),
            column(QStringLiteral("bz"), QStringLiteral("备注"), 102, F::None),
            column(QStringLiteral("zjbh"), QStringLiteral("证件编号"), 104, F::None),
            column(QStringLiteral("czy"), QStringLiteral("操作员"), 55, F::None),
            column(QStringLiteral("czsj"), QStringLiteral("操作时间"), 161, F::None)};
}

} // namespace

Tfrmpaperfind::Tfrmpaperfind(QWidget *parent)
    : PermitSearchWindow({QStringLiteral("frmpaperfind"), QStringLiteral("缮证查询"), PermitStore::Source::View,
                          QStringLiteral("quy_sgxkz"), 600, viewColumns(), true},
                         parent)
{
    quy_sgxkz = searchQuery();
    ADOQuery1 = new Query(datam->kvxDB, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setFont(songti(12));
    N1 = PopupMenu1->addAction(QStringLiteral("施工许可证"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("许工许可证附件"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, [this] { guarded([this] { N1Click(); }); });
    connect(N2, &QAction::triggered, this, [this] { guarded([this] { N2Click(); }); });

    // A button that drops its menu down; the same menu is its context menu.
    btnprint = panelButton("btnprint", QStringLiteral("缮证"), 680, 89);
    // With a menu set, clicking the button drops the menu down instead of running a handler.
    btnprint->setMenu(PopupMenu1);
    btnprint->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-click position is button-local, so it is mapped to screen coordinates before the same
    // menu pops up there.
    connect(btnprint, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(btnprint->mapToGlobal(pos)); });
    addActionControl(btnprint, 8);
}

std::optional<Permit> Tfrmpaperfind::currentPermit()
{
    const std::optional<qint64> cid = currentCid();
    if (!cid)
        return std::nullopt;
    // A fresh read by cid; an empty result means the permit was deleted after the search, and only
    // then is the error shown.
    std::optional<Permit> permit = PermitStore(datam->kvxDB).load(*cid);
    if (!permit)
        Dialogs::error(this, QStringLiteral("该许可证已不存在，不能缮证！"));
    return permit;
}

void Tfrmpaperfind::N1Click()
{
    // Always with the preview here; the annex window's own print follows its checkbox instead.
    if (const std::optional<Permit> permit = currentPermit())
        Reports::printCertificate(this, permitColumns(*permit), true);
}

void Tfrmpaperfind::N2Click()
{
    const std::optional<Permit> permit = currentPermit();
    if (!permit)
        return;
    // Fills ADOQuery1 with the annex lines for the permit's number, whose rows then go to the
    // shared annex printer.
    AnnexStore(datam->kvxDB).lines(ADOQuery1, permit->bh);
    Tfrmsgxkz_fj::printAnnex(this, *permit, ADOQuery1->result().rowMaps(), true);
}
