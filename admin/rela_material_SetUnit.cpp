/*
 * Lists the pick-list dictionary in a locked grid, filtered by category. From this list an entry
 * can be added or altered through the modal editor, or the current one deleted after a
 * confirmation. Query1 feeds the grid. RefreshDispInfo records the filter it loaded with and
 * refills Query1 through DictionaryStore. The reload helpers then put the cursor back on the
 * altered entry, or on the deleted entry's row. Each click creates an editor, sets dict_mode and
 * dict_cid, runs exec and deletes the editor. The list loads when the program shows the window,
 * not in the constructor.
 */
#include "admin/rela_material_SetUnit.h"

#include "admin/rela_material_EditUnit.h"
#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "platform/numberbox.h"
#include "shell/dataunit.h"
#include "shell/dictionarystore.h"
#include "shell/unitlogin.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <optional>

namespace {

// The panel takes the top 49 pixels, and the grid fills the remaining 450 of the 630 by 499 client
// area.
constexpr int kClientWidth = 630;
constexpr int kClientHeight = 499;
constexpr int kPanelHeight = 49;

QPushButton *panelButton(QWidget *panel, const char *name, const QString &caption, int left)
{
    auto *b = new QPushButton(caption, panel);
    b->setObjectName(QLatin1String(name));
    // Panel buttons share the row at y 8 and are 75 wide. Their left edges step by 80, which
    // leaves 5 pixels between them.
    b->setGeometry(left, 8, 75, 25);
    b->setAutoDefault(false); // Enter presses only a focused button
    return b;
}

} // namespace

Trela_material_SetFrm::Trela_material_SetFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("rela_material_SetFrm"));
    FormLook::setWindowFrame(this, kClientWidth, kClientHeight, QStringLiteral("字典设置"));
    setFont(songti(14));

    // The window is the parent, so the query is freed with it.
    Query1 = new Query(datam->kvxDB, this);
    Query1->setObjectName(QStringLiteral("Query1"));

    buildPanel();

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(0, kPanelHeight, kClientWidth, kClientHeight - kPanelHeight);
    setupGrid();

    // Each pair links one widget to the next: the buttons, then the filter, then the grid.
    QWidget *order[] = {BtnNew, BtnAlter, BtnDelete, BtnClose, cmbCateg, DBGridEh1};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // Binds a button to a member handler, run through guarded like the other handlers here.
    auto handle = [this](QPushButton *b, void (Trela_material_SetFrm::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    handle(BtnNew, &Trela_material_SetFrm::BtnNewClick);
    handle(BtnAlter, &Trela_material_SetFrm::BtnAlterClick);
    handle(BtnDelete, &Trela_material_SetFrm::BtnDeleteClick);
    handle(BtnClose, &Trela_material_SetFrm::BtnCloseClick);

    // The filter changes by typing (its text) or by choosing an entry; a
    // choice that changes the text arrives through the text first.
    connect(cmbCateg, &QComboBox::editTextChanged, this, [this] { guarded([this] { cmbCategChange(); }); });
    connect(cmbCateg, &QComboBox::currentIndexChanged, this, [this] {
        // Reloads only when the index or text differs from what RefreshDispInfo last loaded. A
        // choice already loaded through its text change is therefore not loaded a second time.
        if (cmbCateg->currentIndex() != m_loadedIndex || cmbCateg->currentText() != m_loadedText)
            guarded([this] { cmbCategChange(); });
    });

    BtnNew->setFocus();
    centreOverMainForm(this);
}

void Trela_material_SetFrm::buildPanel()
{
    RzPanel1 = new QFrame(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, kClientWidth, kPanelHeight);
    RzPanel1->setFrameShape(QFrame::Box); // grooved
    RzPanel1->setFrameShadow(QFrame::Sunken);

    BtnNew = panelButton(RzPanel1, "BtnNew", QStringLiteral("新增"), 8);
    BtnAlter = panelButton(RzPanel1, "BtnAlter", QStringLiteral("修改"), 88);
    BtnDelete = panelButton(RzPanel1, "BtnDelete", QStringLiteral("删除"), 168);
    BtnClose = panelButton(RzPanel1, "BtnClose", QStringLiteral("关闭&C"), 248);

    Label1 = new QLabel(QStringLiteral("显示分类:"), RzPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(352, 8, 63, 14);

    // Any text may be typed; typed text never joins the list.
    cmbCateg = new QComboBox(RzPanel1);
    cmbCateg->setObjectName(QStringLiteral("cmbCateg"));
    cmbCateg->setGeometry(416, 8, 145, 24);
    cmbCateg->setEditable(true);
    cmbCateg->setInsertPolicy(QComboBox::NoInsert);
    cmbCateg->setMaxVisibleItems(15);
    cmbCateg->completer()->setCompletionMode(QCompleter::InlineCompletion);
    cmbCateg->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // Index 0 lists every category. RefreshDispInfo sends no filter for it, whatever its text.
    cmbCateg->addItem(QStringLiteral("全部"));
    cmbCateg->addItems(DictionaryStore::categories());
    cmbCateg->setCurrentIndex(0);
}

void Trela_material_SetFrm::setupGrid()
{
    using Column = DataGrid::Column;
    auto column = [](const char *field, const QString &title, int width) {
        Column c;
        c.field = QLatin1String(field);
        c.title = title;
        c.width = width;
        return c;
    };
    Column categ = column("categ", QStringLiteral("分类"), 87);
    Column itemval = column("itemval", QStringLiteral("项目"), 456);
    // The value column's footer counts the rows. The order column's footer shows a fixed caption.
    itemval.footer = DataGrid::Footer::Count;
    itemval.footerAlignment = Qt::AlignRight | Qt::AlignVCenter;
    Column sort = column("sort", QStringLiteral("顺序"), 46);
    sort.footer = DataGrid::Footer::Text;
    sort.footerText = QStringLiteral("合计");
    DBGridEh1->setColumns({categ, itemval, sort});

    const QFont f = songti(14);
    DBGridEh1->setFont(f);
    DBGridEh1->setTitleFont(f);
    DBGridEh1->setFooterFont(f, QColor(0, 0, 255));
    DBGridEh1->setFooterColor(palette().color(QPalette::Button)); // clBtnFace
    DBGridEh1->setFooterVisible(true);
    DBGridEh1->setRowTwoColor(QColor(0xFF, 0xFB, 0xF0)); // clCream
    // Clicking a column title does not re-sort, so rows keep the order the query returns.
    DBGridEh1->setSortOnColumnClick(false);
    // The dictionary changes only through the editor.
    DBGridEh1->setEditMode(DataGrid::EditMode::Locked);
    DBGridEh1->setQuery(Query1);
}

void Trela_material_SetFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program loads the list. A spontaneous show from the window
    // system does not reload it.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void Trela_material_SetFrm::FormShow()
{
    RefreshDispInfo();
}

void Trela_material_SetFrm::closeEvent(QCloseEvent *event)
{
    // FormClose runs before the base handler accepts the event.
    guarded([this] { FormClose(); });
    QDialog::closeEvent(event);
}

void Trela_material_SetFrm::FormClose()
{
    Query1->close();
    // However it is closed, the window is freed.
    setAttribute(Qt::WA_DeleteOnClose);
}

void Trela_material_SetFrm::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc leaves the window open; Enter presses only a focused button.
    if (!FormLook::formKey(this, event))
        QDialog::keyPressEvent(event);
}

void Trela_material_SetFrm::RefreshDispInfo()
{
    // The index and text are recorded before listing, so the index-change handler can tell whether
    // the current choice is already shown.
    m_loadedIndex = cmbCateg->currentIndex();
    m_loadedText = cmbCateg->currentText();
    std::optional<QString> categ;
    // Only a listed category after the first filters the list. Index 0 and any index below 0 list
    // every entry.
    if (m_loadedIndex > 0)
        categ = m_loadedText;
    DictionaryStore(datam->kvxDB).list(Query1, categ);
}

void Trela_material_SetFrm::cmbCategChange()
{
    RefreshDispInfo();
}

// Scans the fresh rows for the cid. If the entry is gone or filtered out, the cursor stays where
// the reload left it.
void Trela_material_SetFrm::reloadAtEntry(qint64 cid)
{
    RefreshDispInfo();
    const ResultSet &rows = Query1->result();
    const int col = rows.columnIndex(QStringLiteral("cid"));
    for (int r = 0; r < Query1->recordCount(); ++r)
        if (rows.integer(r, col) == cid) {
            Query1->setRecNo(r);
            return;
        }
}

// After a delete, the same row number holds the next entry. qBound clamps to the last row:
// deleting row 9 of 10 rows leaves 9 rows and selects row 8. An empty list moves nothing.
void Trela_material_SetFrm::reloadAtRow(int row)
{
    RefreshDispInfo();
    if (Query1->recordCount() > 0)
        Query1->setRecNo(qBound(0, row, Query1->recordCount() - 1));
}

void Trela_material_SetFrm::BtnNewClick()
{
    // The QPointer turns null if the editor is destroyed during exec, and deleting null does
    // nothing.
    QPointer<Trela_material_EditFrm> editor = new Trela_material_EditFrm(this);
    // The constructor does not read the mode; only BtnSaveClick does, so setting it after
    // construction is enough.
    dict_mode = QStringLiteral("add");
    const bool stored = editor->exec() == QDialog::Accepted;
    delete editor.data();
    if (stored)
        RefreshDispInfo();
}

void Trela_material_SetFrm::BtnAlterClick()
{
    if (Query1->eof())
        return;
    const qint64 cid = Query1->fieldByName(QStringLiteral("cid")).asInteger();
    const QString categ = Query1->fieldByName(QStringLiteral("categ")).asString();

    QPointer<Trela_material_EditFrm> editor = new Trela_material_EditFrm(this);
    dict_mode = QStringLiteral("alter");
    dict_cid = QString::number(cid);
    // A category of the list is chosen; any other text stands as typed.
    const int listed = editor->cmbcateg->findText(categ, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (listed >= 0)
        editor->cmbcateg->setCurrentIndex(listed);
    FormLook::fill(editor->cmbcateg, categ);
    // The raw stored value goes in, so an order outside 0 to 100 survives unless the clerk changes
    // it.
    editor->edtsort->setStoredValue(Query1->fieldByName(QStringLiteral("sort")).value());
    FormLook::fill(editor->edtitemval, Query1->fieldByName(QStringLiteral("itemval")).asString());
    // The current row is copied into readEntry, so the editor's save can detect a change or
    // deletion made meanwhile.
    editor->readEntry = DictionaryStore::entryAsRead(Query1->result(), Query1->recNo());

    editor->exec();
    delete editor.data();
    // Also after Cancel: an entry deleted meanwhile leaves the list.
    reloadAtEntry(cid);
}

void Trela_material_SetFrm::BtnDeleteClick()
{
    if (Query1->eof())
        return;
    // The row number is taken before the confirmation, so the reload can select the entry that
    // moves into its place.
    const int row = Query1->recNo();
    const qint64 cid = Query1->fieldByName(QStringLiteral("cid")).asInteger();
    const QString value = Query1->fieldByName(QStringLiteral("itemval")).asString();
    if (!Dialogs::askYesNo(this, QStringLiteral("您真的要删除字典项目“%1”吗？").arg(value)))
        return;
    DictionaryStore(datam->kvxDB).remove(cid);
    reloadAtRow(row);
}

void Trela_material_SetFrm::BtnCloseClick()
{
    close();
}
