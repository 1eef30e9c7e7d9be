/*
 * Builds the statistics window: a top panel with two date pickers, a category box and two buttons,
 * over a read-only grid whose footer adds up counts, amounts and areas. Typing in the category box
 * is completed against PermitStatistics::categories() by completeCategory. eventFilter first notes
 * whether the key was a deletion, so that completion steps aside while text is being erased. "统计"
 * checks the typed dates and that the box holds exactly a listed category, and only then has
 * PermitStatistics::run fill ADOQuery1 for the date range and category index. The window centres
 * itself over the main form only on its first showing.
 */
#include "records/unitpaperaccount.h"

#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "platform/progress.h"
#include "records/permitstatistics.h"
#include "shell/dataunit.h"
#include "shell/unitlogin.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>

// Set in the constructor to the newest window; as a QPointer it reads null once that window is
// destroyed.
QPointer<Tfrmpaperaccount> frmpaperaccount;

namespace {

// Shown when the box text is not exactly one of the items, which covers half-typed or edited text.
const QString kChooseCategory =
    QStringLiteral("请从列表中选择统计分类：建设单位、建设规模、勘察单位、设计单位、施工单位、监理单位。");
const QString kGroupsOnly = QStringLiteral("统计结果按分类汇总，每行不是一份缮证，不能在此删除。");

} // namespace

using FormLook::datePicker;
using FormLook::label;

Tfrmpaperaccount::Tfrmpaperaccount(QWidget *parent) : QDialog(parent)
{
    frmpaperaccount = this;
    setObjectName(QStringLiteral("frmpaperaccount"));
    FormLook::setWindowFrame(this, 738, 589, QStringLiteral("业务统计"));

    // Made before setupGrid, which hands this query to the grid; parented to the window, so it
    // goes with it.
    ADOQuery1 = new Query(datam->kvxDB, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));

    // The grid comes before the panel, so it holds the focus when the window opens.
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // The grid fills the window below the 49-pixel panel: 589 - 49 = 540 pixels high.
    DBGridEh1->setGeometry(0, 49, 738, 589 - 49);
    setupGrid();
    buildPanel();

    // Tab runs grid, 统计, start date, 退出, end date, category; both buttons and pickers must exist,
    // so this follows buildPanel.
    QWidget::setTabOrder(DBGridEh1, btnfind);
    QWidget::setTabOrder(btnfind, dtp_rq1);
    QWidget::setTabOrder(dtp_rq1, btnclose);
    QWidget::setTabOrder(btnclose, dtp_rq2);
    QWidget::setTabOrder(dtp_rq2, cmb_categ);

    connect(btnfind, &QPushButton::clicked, this, [this] { guarded([this] { btnfindClick(); }); });
    connect(btnclose, &QPushButton::clicked, this, [this] { guarded([this] { btncloseClick(); }); });

    DBGridEh1->setFocus();
    // Runs last, once every control exists, since FormCreate writes to the date pickers.
    guarded([this] { FormCreate(); });
}

void Tfrmpaperaccount::buildPanel()
{
    RzPanel1 = new QFrame(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 738, 49);
    RzPanel1->setFrameStyle(QFrame::Box | QFrame::Sunken); // grooved
    RzPanel1->setLineWidth(1);

    Label1 = label(RzPanel1, "Label1", QStringLiteral("日期："), 8, 16);
    dtp_rq1 = datePicker(RzPanel1, "dtp_rq1", 48, 16);
    Label2 = label(RzPanel1, "Label2", QStringLiteral("至"), 152, 16);
    dtp_rq2 = datePicker(RzPanel1, "dtp_rq2", 168, 16);
    Label5 = label(RzPanel1, "Label5", QStringLiteral("统计分类："), 288, 16);

    cmb_categ = new QComboBox(RzPanel1);
    cmb_categ->setObjectName(QStringLiteral("cmb_categ"));
    cmb_categ->setGeometry(360, 16, 145, 23);
    // Editable so a category can be typed; NoInsert keeps typed text from ever becoming a new
    // item.
    cmb_categ->setEditable(true);
    cmb_categ->setInsertPolicy(QComboBox::NoInsert);
    cmb_categ->setCompleter(nullptr); // completion below chooses the item as well
    cmb_categ->addItems(PermitStatistics::categories());
    cmb_categ->setCurrentIndex(0);
    // The combo box keeps the focus and hands keys and input-method text to
    // its line edit itself: they are seen on the combo box.
    cmb_categ->installEventFilter(this);
    // textEdited fires only on the user's edits, not on the setText calls inside completeCategory,
    // so completion does not call itself again.
    connect(cmb_categ->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &t) { completeCategory(t); });

    btnfind = new QPushButton(QStringLiteral("统计"), RzPanel1);
    btnfind->setObjectName(QStringLiteral("btnfind"));
    btnfind->setGeometry(560, 16, 75, 25);
    btnclose = new QPushButton(QStringLiteral("退出"), RzPanel1);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    btnclose->setGeometry(640, 16, 75, 25);
    // Neither button becomes the dialog's default, so Enter in the panel presses neither.
    for (QPushButton *b : {btnfind, btnclose}) {
        b->setAutoDefault(false);
        FormLook::styleButton(b);
    }
}

void Tfrmpaperaccount::setupGrid()
{
    using Column = DataGrid::Column;
    // Money and area columns show two decimals and get a right-aligned summed footer; the count
    // column below gets a summed footer without a decimal format.
    auto column = [](const char *field, const QString &title, int width, bool sum) {
        Column c;
        c.field = QLatin1String(field);
        c.title = title;
        c.width = width;
        if (sum) {
            c.displayFormat = QStringLiteral("0.00");
            c.footer = DataGrid::Footer::Sum;
            c.footerFormat = QStringLiteral("0.00");
            c.footerAlignment = Qt::AlignRight | Qt::AlignVCenter;
        }
        return c;
    };
    Column cnt = column("cnt", QStringLiteral("业务宗数"), 38, false);
    cnt.footer = DataGrid::Footer::Sum;
    DBGridEh1->setColumns({column("xm", QStringLiteral("项目"), 282, false), cnt,
                           column("je", QStringLiteral("合同金额"), 114, true),
                           column("mj", QStringLiteral("建筑面积|小计"), 85, true),
                           column("mj_up", QStringLiteral("建筑面积|地上"), 92, true),
                           column("mj_dn", QStringLiteral("建筑面积|地下"), 84, true)});

    const QFont f = songti(15);
    DBGridEh1->setFont(f);
    DBGridEh1->setTitleFont(f);
    DBGridEh1->setFooterFont(f, QColor(0, 0, 255));
    DBGridEh1->setFooterColor(palette().color(QPalette::Base)); // the window colour, as in the search windows
    DBGridEh1->setFooterVisible(true);
    DBGridEh1->setRowTwoColor(QColor(0xFF, 0xFB, 0xF0)); // clCream
    DBGridEh1->setFrozenColumns(0);
    DBGridEh1->setSortOnColumnClick(true);
    // Rows are groups of permits: nothing is edited or deleted here.
    DBGridEh1->setEditMode(DataGrid::EditMode::ReadOnly);
    // Each row totals a group of permits, so the grid's delete only explains that nothing can be
    // deleted here.
    DBGridEh1->setDeleteCommand([this] { Dialogs::info(this, kGroupsOnly); });
    DBGridEh1->setQuery(ADOQuery1);
}

void Tfrmpaperaccount::FormCreate()
{
    // Both ends start at today's date.
    dtp_rq1->setDate(QDate::currentDate());
    dtp_rq2->setDate(QDate::currentDate());
}

void Tfrmpaperaccount::completeCategory(const QString &typed)
{
    // The first prefix match in list order wins: typing "建设" chooses "建设单位", not "建设规模".
    const QStringList &items = PermitStatistics::categories();
    int found = -1;
    // After Backspace or Delete, or on empty text, only an exact item matches, so erasing from
    // "建设单位" to "建设单" leaves no item chosen instead of completing it back.
    if (!m_deleting && !typed.isEmpty()) {
        for (int i = 0; i < items.size() && found < 0; ++i)
            if (items[i].startsWith(typed, Qt::CaseInsensitive))
                found = i;
    } else {
        found = items.indexOf(typed);
    }
    // The flag holds for one edit only; eventFilter sets it again on the next key.
    m_deleting = false;
    QLineEdit *edit = cmb_categ->lineEdit();
    if (found >= 0) {
        cmb_categ->setCurrentIndex(found);
        edit->setText(items[found]);
        // The completed rest stays selected, so typing on replaces it.
        edit->setSelection(items[found].size(), typed.size() - items[found].size());
    } else {
        // setCurrentIndex(-1) can change the line edit's text, so the typed text and cursor are
        // put back after it.
        const int cursor = edit->cursorPosition();
        cmb_categ->setCurrentIndex(-1);
        edit->setText(typed);
        edit->setCursorPosition(cursor);
    }
}

void Tfrmpaperaccount::btnfindClick()
{
    // Nothing runs when the typed dates are refused.
    if (!FormLook::DatePicker::takeTypedDates(this))
        return;
    const int index = cmb_categ->currentIndex();
    // Both tests must pass: the index must have a statistics column and the text must equal that
    // item, e.g. "建设单位" typed after choosing index 0 passes, "建设单" fails.
    if (PermitStatistics::categoryColumn(index).isEmpty()
        || cmb_categ->currentText() != cmb_categ->itemText(index)) {
        // Closing the query clears the previous totals, so the grid never shows a category other
        // than the one in the box.
        ADOQuery1->close();
        Dialogs::info(this, kChooseCategory);
        cmb_categ->setFocus();
        return;
    }
    // Over years of permits the totals take seconds: the wait cursor at
    // once, and the windows painted while the statement runs.
    LongWork work(this, QStringLiteral("正在统计……"));
    work.watch(datam->kvxDB);
    PermitStatistics::run(ADOQuery1, index, dtp_rq1->date(), dtp_rq2->date());
}

void Tfrmpaperaccount::btncloseClick()
{
    close();
}

void Tfrmpaperaccount::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first showing centres the window; later showings leave it where it was moved.
    if (m_placed)
        return;
    m_placed = true;
    centreOverMainForm(this);
}

void Tfrmpaperaccount::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc leaves the window open; Enter presses only a focused button.
    if (!FormLook::formKey(this, event))
        QDialog::keyPressEvent(event);
}

bool Tfrmpaperaccount::eventFilter(QObject *watched, QEvent *event)
{
    // Keys and input-method text for the category box arrive at the combo box, not its line edit,
    // so they are watched here.
    if (watched == cmb_categ) {
        // Text an input method commits is typed text, whatever key came before.
        if (event->type() == QEvent::InputMethod)
            m_deleting = false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Each key press decides the flag afresh: true only for Backspace and Delete, read by
            // completeCategory in the textEdited that follows.
            m_deleting = key == Qt::Key_Backspace || key == Qt::Key_Delete;
        }
    }
    // The base filter still runs, so the combo box receives every event it watched.
    return QDialog::eventFilter(watched, event);
}
