/*
 * Builds the shared permit search dialog: a panel of date range and text filters above a read-only
 * grid bound to the window's own query. The Face given by each window supplies the caption,
 * source, grid columns, the left edge of 查找 and whether a delete needs the right. 查找 gathers the
 * panel into a PermitFilter and has PermitStore refill the query. A delete of the current permit
 * goes through PermitStore::remove and then searchAgain, which runs the search again and picks a
 * current row. The tab order lives in m_panelOrder, chained after the grid, and is applied again
 * whenever a window inserts its action control.
 */
#include "records/permitsearch.h"

#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "platform/inputmethods.h"
#include "platform/progress.h"
#include "shell/dataunit.h"
#include "shell/permissions.h"
#include "shell/unitlogin.h"

#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>

namespace {

// The delete command of the main menu.
const QString kDeleteCommand = QStringLiteral("A23");

// The panel becomes the box's parent and so owns it; the height is fixed at 23.
QLineEdit *filterBox(QWidget *panel, const char *name, int left, int top, int width)
{
    auto *e = new QLineEdit(panel);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(left, top, width, 23);
    return e;
}

} // namespace

// Every column with a Text footer shows 合计 there, whatever its field.
DataGrid::Column PermitSearchWindow::column(const QString &field, const QString &title, int width,
                                            DataGrid::Footer footer)
{
    DataGrid::Column c;
    c.field = field;
    c.title = title;
    c.width = width;
    c.footer = footer;
    if (footer == DataGrid::Footer::Text)
        c.footerText = QStringLiteral("合计");
    // Dates are stored as ISO text; the grid shows them in the short form.
    c.isoDate = field == QLatin1String("fzrq") || field == QLatin1String("czsj");
    return c;
}

// Only three columns have a footer: bh shows 合计, fzrq the row count and htjg the sum of 合同价格. The
// other 16 have none.
QList<DataGrid::Column> PermitSearchWindow::tableColumns()
{
    using F = DataGrid::Footer;
    return {column(QStringLiteral("bh"), QStringLiteral("许可证编号"), 96, F::Text),
            column(QStringLiteral("fzrq"), QStringLiteral("发证日期"), 89, F::Count),
            column(QStringLiteral("jsdw"), QStringLiteral("建设单位"), 162),
            column(QStringLiteral("gcmc"), QStringLiteral("工程名称"), 164),
            column(QStringLiteral("jsdz"), QStringLiteral("建设地址"), 173),
            column(QStringLiteral("jsgm"), QStringLiteral("建设规模"), 68),
            column(QStringLiteral("htjg"), QStringLiteral("合同价格"), 71, F::Sum),
            column(QStringLiteral("kcdw"), QStringLiteral("勘察单位"), 128),
            column(QStringLiteral("sjdw"), QStringLiteral("设计单位"), 161),
            column(QStringLiteral("sgdw"), QStringLiteral("施工单位"), 155),
            column(QStringLiteral("jldw"), QStringLiteral("监理单位"), 167),
            column(QStringLiteral("kcdwxmfzr"), QStringLiteral("勘察单位项目负责人"), 60),
            column(QStringLiteral("sjdwxmfzr"), QStringLiteral("设计单位项目负责人"), 57),
            column(QStringLiteral("sgdwxmfzr"), QStringLiteral("施工单位项目负责人"), 52),
            column(QStringLiteral("zjlgcs"), QStringLiteral("总监理工程师"), 56),
            column(QStringLiteral("kgrq"), QStringLiteral("项目开工日期"), 105),
            column(QStringLiteral("jgrq"), QStringLiteral("项目竣工日期"), 96),
            column(QStringLiteral("bz"), QStringLiteral("备注"), 102),
            column(QStringLiteral("zjbh"), QStringLiteral("证件编号"), 104)};
}

PermitSearchWindow::PermitSearchWindow(const Face &face, QWidget *parent) : QDialog(parent), m_face(face)
{
    setObjectName(face.objectName);
    FormLook::setWindowFrame(this, 903, 589, face.caption);

    // The query must exist before buildGrid, which binds the grid to it. The window is its parent.
    m_query = new Query(datam->kvxDB, this);
    m_query->setObjectName(face.queryName);

    buildPanel();
    buildGrid();
    // Runs once both the grid and the panel exist, because the chain starts at the grid.
    applyTabOrder();

    // Ctrl+Del takes the permit with its annex lines, as 删除 does.
    DBGridEh1->setDeleteCommand([this] { deleteCurrentPermit(); });

    connect(btnfind, &QPushButton::clicked, this, [this] { guarded([this] { btnfindClick(); }); });
    connect(btnclose, &QPushButton::clicked, this, [this] { guarded([this] { btncloseClick(); }); });

    DBGridEh1->setFocus();
    // The pickers start at today, so a first 查找 without edits searches the current day only.
    guarded([this] { FormCreate(); });
}

QPushButton *PermitSearchWindow::panelButton(const char *name, const QString &caption, int left, int width)
{
    auto *b = new QPushButton(caption, RzPanel1);
    b->setObjectName(QLatin1String(name));
    // Every panel button sits at top 16 and varies only in left and width, 75 unless given.
    b->setGeometry(left, 16, width, 25);
    // Enter in a filter box starts nothing.
    b->setAutoDefault(false);
    FormLook::styleButton(b);
    return b;
}

void PermitSearchWindow::buildPanel()
{
    RzPanel1 = new QFrame(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 903, 81);
    RzPanel1->setFrameStyle(QFrame::Box | QFrame::Sunken); // grooved

    Label1 = FormLook::label(RzPanel1, "Label1", QStringLiteral("日期："), 8, 16);
    dtp_rq1 = FormLook::datePicker(RzPanel1, "dtp_rq1", 48, 16);
    Label2 = FormLook::label(RzPanel1, "Label2", QStringLiteral("至"), 152, 16);
    dtp_rq2 = FormLook::datePicker(RzPanel1, "dtp_rq2", 168, 16);
    Label5 = FormLook::label(RzPanel1, "Label5", QStringLiteral("许可证编号："), 288, 16);
    edt_bh = filterBox(RzPanel1, "edt_bh", 376, 16, 177);
    btnfind = panelButton("btnfind", QStringLiteral("查找"), m_face.findLeft);
    btnclose = panelButton("btnclose", QStringLiteral("退出"), 776);
    Label6 = FormLook::label(RzPanel1, "Label6", QStringLiteral("证件编号："), 8, 48);
    edt_zjbh = filterBox(RzPanel1, "edt_zjbh", 80, 48, 193);
    Label3 = FormLook::label(RzPanel1, "Label3", QStringLiteral("建设单位："), 304, 48);
    edt_jsdw = filterBox(RzPanel1, "edt_jsdw", 376, 48, 193);
    Label4 = FormLook::label(RzPanel1, "Label4", QStringLiteral("工程名称："), 600, 48);
    edt_gcmc = filterBox(RzPanel1, "edt_gcmc", 672, 48, 177);

    // The tab sequence differs from the visual layout. applyTabOrder chains it after the grid, and
    // addActionControl inserts into it.
    m_panelOrder = {edt_jsdw, btnfind, dtp_rq1, btnclose, dtp_rq2, edt_gcmc, edt_bh, edt_zjbh};
}

void PermitSearchWindow::buildGrid()
{
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // Fills the window below the 81-pixel panel; 589 is the window height set in the constructor.
    DBGridEh1->setGeometry(0, 81, 903, 589 - 81);
    DBGridEh1->setColumns(m_face.columns);

    const QFont f = songti(15);
    DBGridEh1->setFont(f);
    DBGridEh1->setTitleFont(f);
    DBGridEh1->setFooterFont(f, palette().color(QPalette::WindowText));
    DBGridEh1->setFooterColor(palette().color(QPalette::Base));
    DBGridEh1->setFooterVisible(true);
    DBGridEh1->setRowTwoColor(QColor(0xFF, 0xFB, 0xF0)); // clCream
    // The first four columns of the face's list stay in view when the grid scrolls sideways.
    DBGridEh1->setFrozenColumns(4);
    DBGridEh1->setSortOnColumnClick(true);
    // No editing in place; the window itself deletes on Ctrl+Del.
    DBGridEh1->setEditMode(DataGrid::EditMode::ReadOnly);
    DBGridEh1->setQuery(m_query);
}

// The position is clamped. With 8 controls in the list, 20 appends as the ninth and -1 inserts
// first.
void PermitSearchWindow::addActionControl(QWidget *control, int position)
{
    m_panelOrder.insert(qBound(0, position, int(m_panelOrder.size())), control);
    applyTabOrder();
}

// The grid comes first, so it holds the focus when the window opens.
void PermitSearchWindow::applyTabOrder()
{
    QWidget *previous = DBGridEh1;
    for (QWidget *w : m_panelOrder) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void PermitSearchWindow::FormCreate()
{
    const QDate today = QDate::currentDate();
    dtp_rq1->setDate(today);
    dtp_rq2->setDate(today);
    // Only these three boxes get cur_ime; the certificate number box keeps the default input
    // method.
    for (QLineEdit *e : {edt_bh, edt_jsdw, edt_gcmc})
        InputMethods::assign(e, cur_ime);
}

PermitFilter PermitSearchWindow::filter() const
{
    PermitFilter f;
    f.from = dtp_rq1->date();
    f.to = dtp_rq2->date();
    f.bh = edt_bh->text();
    f.zjbh = edt_zjbh->text();
    f.jsdw = edt_jsdw->text();
    f.gcmc = edt_gcmc->text();
    return f;
}

// Blank text filters are left out of the statement, and each other one matches as a substring
// through a bound LIKE value. m_face.source picks the table or v_sgxkz.
void PermitSearchWindow::btnfindClick()
{
    // When takeTypedDates returns false nothing is searched and the grid keeps its rows.
    if (!FormLook::DatePicker::takeTypedDates(this))
        return;
    // Over years of permits a search takes seconds: the wait cursor at
    // once, and the windows painted while the statement runs.
    LongWork work(this, QStringLiteral("正在查找缮证……"));
    work.watch(datam->kvxDB);
    // A failed search leaves the query closed and the grid empty.
    PermitStore(datam->kvxDB).search(m_query, filter(), m_face.source);
}

void PermitSearchWindow::btncloseClick()
{
    close();
}

std::optional<qint64> PermitSearchWindow::currentCid() const
{
    // eof covers both an empty result and a query left closed by a failed search.
    if (m_query->eof())
        return std::nullopt;
    return m_query->fieldByName(QStringLiteral("cid")).asInteger();
}

// The cid is looked for by scanning every row of the fresh result, not the grid.
void PermitSearchWindow::searchAgain(std::optional<qint64> cid, int shownRow)
{
    btnfindClick();
    const ResultSet &rows = m_query->result();
    if (cid) {
        const int col = rows.columnIndex(QStringLiteral("cid"));
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.integer(r, col) == *cid) {
                m_query->setRecNo(r);
                return;
            }
    }
    // The fallback is a grid position, mapped by resultRow to its result row because a sorted grid
    // can order rows differently. For example, shownRow 12 with 10 rows shown selects grid row 9.
    // A negative shownRow or an empty grid leaves the current row as the search set it.
    const int shown = DBGridEh1->rowCount();
    if (shown > 0 && shownRow >= 0)
        m_query->setRecNo(DBGridEh1->resultRow(qMin(shownRow, shown - 1)));
}

void PermitSearchWindow::deleteCurrentPermit()
{
    const std::optional<qint64> cid = currentCid();
    if (!cid)
        return;
    // A window built with deleteNeedsRight false skips this check.
    if (m_face.deleteNeedsRight && !operatorHolds(kDeleteCommand)) {
        Dialogs::error(this, QStringLiteral("您没有删除缮证的权限！"));
        return;
    }
    const QString bh = m_query->fieldByName(QStringLiteral("bh")).asString();
    if (!Dialogs::askYesNo(this, QStringLiteral("确定要删除许可证“%1”及其全部附件吗？").arg(bh)))
        return;
    // The grid row is taken before the delete, because searchAgain rebuilds the rows.
    const int shown = DBGridEh1->currentRow();
    // false means the permit was deleted meanwhile. The annex lines go only when no other permit
    // carries the same number.
    if (!PermitStore(datam->kvxDB).remove(*cid))
        Dialogs::info(this, QStringLiteral("许可证“%1”已不存在，可能已被别人删除！").arg(bh));
    // No cid is passed because the deleted permit cannot be found again. The row at the same grid
    // position becomes current, or the last one when the list has shrunk below it.
    searchAgain(std::nullopt, shown);
}

void PermitSearchWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_placed limits the centring to the first show, so a window shown again keeps the place the
    // operator moved it to.
    if (m_placed)
        return;
    m_placed = true;
    centreOverMainForm(this);
}

void PermitSearchWindow::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc leaves the window open; Enter presses only a focused button.
    if (!FormLook::formKey(this, event))
        QDialog::keyPressEvent(event);
}

