/*
 * Runs the annex window of one permit: read-only header boxes for number, builder, issue date,
 * project and address sit above a grid of annex lines, with the person in charge and the remarks
 * editable. The lines are listed again by the number in edt_bh when the window is shown by the
 * program, and after each add, alteration, deletion or save. "新增" and "修改" hand the line to the
 * Tfrmsgxkz_fjedit editor through the fj globals, while "删除" removes a line by cid. m_headerRead
 * keeps, for each line's cid, the header columns as first read, and saveHeader is checked against
 * them so that a save over someone else's change is refused. Printing reads the permit back by its
 * number instead of taking the header boxes.
 */
#include "records/unitsgxkz_fj.h"

#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "platform/memo.h"
#include "platform/reports.h"
#include "platform/inputmethods.h"
#include "platform/numberbox.h"
#include "records/annexstore.h"
#include "records/permitstore.h"
#include "records/unitsgxkz_fjedit.h"
#include "shell/dataunit.h"
#include "shell/unitlogin.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

QPointer<Tfrmsgxkz_fj> frmsgxkz_fj;

namespace {

// Sized to its bold text by adjustSize, so only the position is given.
QLabel *boldLabel(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->move(left, top);
    l->adjustSize();
    return l;
}

// Every header box shows blue text; read-only ones take the window colour as background, setting
// them apart from the one editable box.
QLineEdit *headerBox(QWidget *parent, const char *name, int left, int top, int width, bool readOnly)
{
    auto *b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(left, top, width, 23);
    b->setReadOnly(readOnly);
    QPalette p = b->palette();
    p.setColor(QPalette::Text, QColor(0, 0, 255));
    if (readOnly)
        p.setColor(QPalette::Base, p.color(QPalette::Window));
    b->setPalette(p);
    return b;
}

} // namespace

Tfrmsgxkz_fj::Tfrmsgxkz_fj(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmsgxkz_fj"));
    FormLook::setWindowFrame(this, 543, 546, QStringLiteral("建筑工程施工许可证附件"));

    ADOQuery1 = new Query(datam->kvxDB, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));

    Label1 = boldLabel(this, "Label1", QStringLiteral("施工许可证编号："), 3, 8);
    Label2 = boldLabel(this, "Label2", QStringLiteral("建 设 单 位："), 24, 32);
    Label3 = boldLabel(this, "Label3", QStringLiteral("建设单位负责人："), 3, 56);
    Label7 = boldLabel(this, "Label7", QStringLiteral("发证日期："), 335, 56);
    Label4 = boldLabel(this, "Label4", QStringLiteral("工 程 名 称："), 24, 80);
    Label5 = boldLabel(this, "Label5", QStringLiteral("建 设 地 点："), 24, 104);

    edt_bh = headerBox(this, "edt_bh", 126, 7, 415, true);
    edt_jsdw = headerBox(this, "edt_jsdw", 126, 31, 415, true);
    // The only editable header box: the person in charge is saved with the annex, not taken from
    // the permit.
    edt_jsdwxmfzr = headerBox(this, "edt_jsdwxmfzr", 126, 55, 207, false);
    edt_fzrq = headerBox(this, "edt_fzrq", 418, 55, 123, true);
    edt_gcmc = headerBox(this, "edt_gcmc", 126, 79, 415, true);
    edt_jsdz = headerBox(this, "edt_jsdz", 126, 103, 415, true);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(2, 130, 538, 265);
    setupGrid();

    Label6 = new QLabel(QStringLiteral("备注："), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->move(8, 408);
    Label6->adjustSize();
    mem_bz = new QPlainTextEdit(this);
    mem_bz->setObjectName(QStringLiteral("mem_bz"));
    mem_bz->setGeometry(48, 408, 489, 84);
    // Tab moves on from the remarks instead of typing a tab into them.
    mem_bz->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mem_bz->setTabChangesFocus(true);

    struct ButtonDef {
        QPushButton **button;
        const char *name;
        QString caption;
        int left;
    };
    // Seven buttons in one row at top 512, 72 pixels apart.
    const ButtonDef defs[] = {
        {&btnadd, "btnadd", QStringLiteral("新增"), 16},
        {&btnalter, "btnalter", QStringLiteral("修改"), 88},
        {&btldelete, "btldelete", QStringLiteral("删除"), 160},
        {&btnsave, "btnsave", QStringLiteral("保存"), 232},
        {&btnprint, "btnprint", QStringLiteral("打印"), 304},
        {&btndesign, "btndesign", QStringLiteral("设计报表"), 376},
        {&btnclose, "btnclose", QStringLiteral("退出"), 448},
    };
    for (const ButtonDef &d : defs) {
        auto *b = new QPushButton(d.caption, this);
        b->setObjectName(QLatin1String(d.name));
        b->setGeometry(d.left, 512, 70, 25);
        b->setAutoDefault(false); // Enter in the header boxes presses nothing
        FormLook::styleButton(b);
        *d.button = b;
    }

    cbox_disppreview = new QCheckBox(QStringLiteral("显示预览"), this);
    cbox_disppreview->setObjectName(QStringLiteral("cbox_disppreview"));
    cbox_disppreview->setGeometry(309, 496, 82, 17);
    FormLook::styleCheckBox(cbox_disppreview);

    // Tab goes grid, remarks, the buttons left to right, the header boxes, then the preview
    // checkbox.
    QWidget *order[] = {DBGridEh1, mem_bz,   btnadd,   btnalter,      btldelete, btnsave,  btnprint, btndesign,
                        btnclose,  edt_bh,   edt_jsdw, edt_jsdwxmfzr, edt_gcmc,  edt_jsdz, edt_fzrq, cbox_disppreview};
    // Each pair links one widget to the next, starting from the second.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // Connects a button to a member handler through guarded, so each click line below stays one
    // call.
    auto handle = [this](QPushButton *b, void (Tfrmsgxkz_fj::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    handle(btnadd, &Tfrmsgxkz_fj::btnaddClick);
    handle(btnalter, &Tfrmsgxkz_fj::btnalterClick);
    handle(btldelete, &Tfrmsgxkz_fj::btldeleteClick);
    handle(btnsave, &Tfrmsgxkz_fj::btnsaveClick);
    handle(btnprint, &Tfrmsgxkz_fj::btnprintClick);
    handle(btndesign, &Tfrmsgxkz_fj::btndesignClick);
    handle(btnclose, &Tfrmsgxkz_fj::btncloseClick);

    DBGridEh1->setFocus();
    guarded([this] { FormCreate(); });
    // Centred in the constructor, so only once and before any showing.
    centreOverMainForm(this);
}

void Tfrmsgxkz_fj::setupGrid()
{
    using Column = DataGrid::Column;
    using Footer = DataGrid::Footer;
    const QString top = QStringLiteral("建设工程项目明细表|");
    const QString area = top + QStringLiteral("建筑面积/长度(平方米/米)|");
    auto column = [](const QString &field, const QString &title, int width) {
        Column c;
        c.field = field;
        c.title = title;
        c.width = width;
        return c;
    };
    QList<Column> cols;
    // The number column counts the lines in its footer; the name column's footer reads "合计".
    Column xh = column(QStringLiteral("xh"), top + QStringLiteral("序号"), 19);
    xh.footer = Footer::Count;
    cols << xh;
    Column xmmc = column(QStringLiteral("xmmc"), top + QStringLiteral("项目名称"), 178);
    xmmc.footer = Footer::Text;
    xmmc.footerText = QStringLiteral("合计");
    cols << xmmc;
    const struct {
        const char *field;
        QString title;
        int width;
    } areas[] = {{"jjmj", QStringLiteral("总面积"), 87}, {"jjmj_up", QStringLiteral("地上"), 77}, {"jjmj_dn", QStringLiteral("地下"), 70}};
    // The three area columns show two decimals and are summed in the footer with two decimals.
    for (const auto &a : areas) {
        Column c = column(QLatin1String(a.field), area + a.title, a.width);
        c.displayFormat = QStringLiteral("0.00");
        c.footer = Footer::Sum;
        c.footerFormat = QStringLiteral("0.00");
        cols << c;
    }
    cols << column(QStringLiteral("cs_up"), top + QStringLiteral("层数|地上"), 34)
         << column(QStringLiteral("cs_dn"), top + QStringLiteral("层数|地下"), 34);
    DBGridEh1->setColumns(cols);

    const QFont f = songti(15);
    DBGridEh1->setFont(f);
    DBGridEh1->setTitleFont(f);
    DBGridEh1->setFooterFont(f, QColor(0, 0, 255));
    DBGridEh1->setFooterColor(palette().color(QPalette::Base));
    DBGridEh1->setFooterVisible(true);
    DBGridEh1->setRowTwoColor(QColor(0xFF, 0xFB, 0xF0)); // clCream
    DBGridEh1->setSortOnColumnClick(false);
    // Nothing is edited in place; Ctrl+Del deletes the line after the grid's question.
    DBGridEh1->setEditMode(DataGrid::EditMode::ReadOnly);
    DBGridEh1->setEditTable(QStringLiteral("sgxkz_fj"), QStringLiteral("cid"));
    DBGridEh1->setQuery(ADOQuery1);
}

void Tfrmsgxkz_fj::FormCreate()
{
    // Both editable text fields take the input method held in cur_ime.
    InputMethods::assign(edt_jsdwxmfzr, cur_ime);
    InputMethods::assign(mem_bz, cur_ime);
}

void Tfrmsgxkz_fj::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore, so the lines are
    // read again only when the program itself shows the window.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void Tfrmsgxkz_fj::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc leaves the window open; Enter presses only a focused button.
    if (!FormLook::formKey(this, event))
        QDialog::keyPressEvent(event);
}

void Tfrmsgxkz_fj::FormShow()
{
    dispfjinfo();
}

void Tfrmsgxkz_fj::dispfjinfo()
{
    // Lists the lines by the number in edt_bh, then records their header columns for the save's
    // check.
    AnnexStore(datam->kvxDB).lines(ADOQuery1, edt_bh->text());
    noteListedLines();
}

void Tfrmsgxkz_fj::noteListedLines()
{
    const QString key = QStringLiteral("cid");
    for (const RowImage &line : AnnexStore::headerAsRead(ADOQuery1->result())) {
        const qint64 cid = line.value(key).toLongLong();
        if (!m_headerRead.contains(cid))
            m_headerRead.insert(cid, line);
    }
}

// For each listed line, the image first recorded, or the listed one itself for a cid seen for the
// first time.
QList<RowImage> Tfrmsgxkz_fj::headerAsRead() const
{
    const QString key = QStringLiteral("cid");
    QList<RowImage> lines;
    for (const RowImage &listed : AnnexStore::headerAsRead(ADOQuery1->result()))
        lines.append(m_headerRead.value(listed.value(key).toLongLong(), listed));
    return lines;
}

// -1 on an empty list or past the end, which the alteration and deletion handlers use to do
// nothing.
int Tfrmsgxkz_fj::currentLine() const
{
    return ADOQuery1->eof() ? -1 : ADOQuery1->recNo();
}

// The row is clamped into the new list: deleting the last of 6 lines at row 5 lands on row 4; on
// an empty list no row is set.
void Tfrmsgxkz_fj::reloadAt(int row)
{
    dispfjinfo();
    if (ADOQuery1->recordCount() > 0)
        ADOQuery1->setRecNo(qBound(0, row, ADOQuery1->recordCount() - 1));
}

// Rows are matched by the cid's text; when the line no longer exists the position stays where the
// reload left it.
void Tfrmsgxkz_fj::reloadAtLine(const QString &cid)
{
    dispfjinfo();
    const ResultSet &rows = ADOQuery1->result();
    const int col = rows.columnIndex(QStringLiteral("cid"));
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.text(r, col) == cid) {
            ADOQuery1->setRecNo(r);
            return;
        }
}

void Tfrmsgxkz_fj::btnaddClick()
{
    // Any earlier editor is deleted first, so the global always points at the one shown now.
    delete frmsgxkz_fjedit;
    frmsgxkz_fjedit = new Tfrmsgxkz_fjedit(this);
    Tfrmsgxkz_fjedit *editor = frmsgxkz_fjedit;

    // The editor reads these globals, so they must be set before exec.
    fjmode = QStringLiteral("add");
    fjbh = edt_bh->text();
    fjjsdw = edt_jsdw->text();
    fjjsdwxmfzr = edt_jsdwxmfzr->text();
    fjgcmc = edt_gcmc->text();
    fjjsdz = edt_jsdz->text();
    fjbz = memoText(mem_bz);

    // Clamped into ±1000000 before becoming an int, so an out-of-range stored number cannot
    // overflow the conversion; next = 3 shows 3.
    const qint64 next = AnnexStore(datam->kvxDB).nextLineNumber(edt_bh->text());
    editor->edt_xh->setValue(int(std::clamp<qint64>(next, -1000000, 1000000)));

    // The list is read again only when the editor was accepted.
    if (editor->exec() == QDialog::Accepted)
        dispfjinfo();
}

void Tfrmsgxkz_fj::btnalterClick()
{
    const int row = currentLine();
    if (row < 0)
        return;
    auto field = [this](const char *name) { return ADOQuery1->fieldByName(QLatin1String(name)); };
    const QString cid = field("cid").asString();

    delete frmsgxkz_fjedit;
    frmsgxkz_fjedit = new Tfrmsgxkz_fjedit(this);
    Tfrmsgxkz_fjedit *editor = frmsgxkz_fjedit;

    fjmode = QStringLiteral("alter");
    fjcid = cid;
    // The person in charge is a value of the whole annex: the line takes the
    // one on the screen, as a new line does.
    fjjsdwxmfzr = edt_jsdwxmfzr->text();

    // The line as the grid read it: the base of the editor's own check when it writes.
    editor->readLine = AnnexStore::lineAsRead(ADOQuery1->result(), row);
    // The editor writes the header's person in charge: checked as the
    // header read it.
    const QString person = QStringLiteral("jsdwxmfzr");
    const qint64 line = cid.toLongLong();
    // The first-read person replaces the one just listed, so the editor's check matches what
    // saveHeader would expect.
    if (m_headerRead.contains(line))
        editor->readLine.insert(person, m_headerRead[line].value(person));
    // Stored values go in as read, not through a number conversion.
    editor->edt_xh->setStoredValue(field("xh").value());
    FormLook::fill(editor->edt_xmmc, field("xmmc").asString());
    editor->edt_jjmj_up->setValue(field("jjmj_up").asFloat());
    editor->edt_jjmj_dn->setValue(field("jjmj_dn").asFloat());
    editor->edt_cs_up->setStoredValue(field("cs_up").value());
    editor->edt_cs_dn->setStoredValue(field("cs_dn").value());

    // Also after a refused save: a line deleted meanwhile leaves the list.
    if (editor->exec() == QDialog::Accepted && m_headerRead.contains(line))
        m_headerRead[line].insert(person, fjjsdwxmfzr); // as this window wrote it; the remark stays as read
    // Runs whether or not the editor was accepted, so the altered line stays current if it is
    // still listed.
    reloadAtLine(cid);
}

void Tfrmsgxkz_fj::btldeleteClick()
{
    const int row = currentLine();
    if (row < 0)
        return;
    const QString cid = ADOQuery1->fieldByName(QStringLiteral("cid")).asString();
    const QString name = ADOQuery1->fieldByName(QStringLiteral("xmmc")).asString();
    // A deletion: 否 is the default, so a stray Enter keeps the line.
    if (!Dialogs::askYesNo(this, QStringLiteral("您真的要删除项目“%1”吗？").arg(name)))
        return;
    // Removes by the numeric cid, then reloads near the same row, clamped if it was the last.
    AnnexStore(datam->kvxDB).remove(cid.toLongLong());
    reloadAt(row);
}

void Tfrmsgxkz_fj::btnsaveClick()
{
    // saveHeader reports how many lines it wrote, which tells an empty annex from a real save.
    int written = 0;
    const RowSave saved = AnnexStore(datam->kvxDB).saveHeader(edt_bh->text(), edt_jsdwxmfzr->text(), memoText(mem_bz),
                                                              headerAsRead(), &written);
    if (saved != RowSave::Saved) {
        // Nothing was stored; the header keeps what was typed.
        Dialogs::error(this, QStringLiteral("保存失败，编号为“%1”的许可证附件已被其他用户修改，请关闭后重新打开！")
                                 .arg(edt_bh->text()));
        return;
    }
    // The lines now hold what this window stored: the base of the next
    // save's check.
    m_headerRead.clear();
    // Reloads at the current row; on an empty list currentLine is -1 and no row is set.
    reloadAt(currentLine());
    // A save with no lines stores nothing visible, so the message says there was nothing to save.
    if (written == 0) {
        Dialogs::info(this, QStringLiteral("该许可证还没有附件明细，没有可保存的内容！"));
        return;
    }
    Dialogs::info(this, QStringLiteral("附件信息保存成功！"));
}

// Shared with the search window: five header columns come from the permit, the person in charge
// and remark from the stored annex by number, not from any boxes.
void Tfrmsgxkz_fj::printAnnex(QWidget *parent, const Permit &permit, const QList<QVariantMap> &lines, bool preview)
{
    const QVariantMap columns = permitColumns(permit);
    QVariantMap header;
    for (const char *field : {"bh", "fzrq", "jsdw", "gcmc", "jsdz"})
        header.insert(QLatin1String(field), columns.value(QLatin1String(field)));
    const AnnexStore annex(datam->kvxDB);
    header.insert(QStringLiteral("jsdwxmfzr"), annex.personInCharge(permit.bh));
    header.insert(QStringLiteral("bz"), annex.remark(permit.bh));
    Reports::printAnnex(parent, header, lines, preview);
}

void Tfrmsgxkz_fj::btnprintClick()
{
    // The header boxes came from the entry window's boxes, which may hold
    // changes not saved: the printed annex shows the permit as stored.
    const std::optional<Permit> permit = PermitStore(datam->kvxDB).loadByNumber(edt_bh->text());
    if (!permit) {
        Dialogs::error(this, QStringLiteral("该许可证已不存在，不能打印附件！"));
        return;
    }
    // The preview follows the checkbox, and the lines are the ones now listed in the grid.
    printAnnex(this, *permit, ADOQuery1->result().rowMaps(), cbox_disppreview->isChecked());
}

void Tfrmsgxkz_fj::btndesignClick()
{
    // Opens the annex report designer with this window as parent.
    Reports::designAnnex(this);
}

void Tfrmsgxkz_fj::btncloseClick()
{
    close();
}
