#include "admin/OperatorUnit.h"

#include "admin/adminlook.h"
#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "platform/inputmethods.h"
#include "shell/dataunit.h"
#include "shell/unitlogin.h"
#include "shell/operatorstore.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

QString optor_mode;

namespace {

const QString kAdmin = QStringLiteral("admin");
const QString kNoIme = QStringLiteral("--无--");
const QString kDuplicate = QStringLiteral("该帐号已经存在，帐号不能重复，请重新输入有效帐号！");
const QString kKeepPassword = QStringLiteral("留空则不修改");
const QColor kBtnFace(240, 240, 240);

bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TOperatorFrm::TOperatorFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OperatorFrm"));
    AdminLook::setWindowFrame(this, 471, 491, QStringLiteral("用户设置"), 16);

    Query1 = new Query(datam->kvxDB, this);
    Query1->setObjectName(QStringLiteral("Query1"));

    createButtons();
    createBoxes();

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(0, 104, 471, 387);
    setupGrid();

    QWidget *order[] = {DBGridEh1, BtnAdd, BtnModify, BtnErase, BtnExit, EdtOCode, EdtOName, EdtPassW, CmbIme, BtnSave};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    linkDataChange();
    setBoxesEnabled(false);
    BtnSave->setEnabled(false);
    DBGridEh1->setFocus();
    centreOverMainForm(this);

    guarded([this] { FormCreate(); });
}

TOperatorFrm::~TOperatorFrm()
{
    // The boxes go before the grid and the list: nothing may fill them then.
    disconnect(Query1, nullptr, this, nullptr);
    disconnect(DBGridEh1->view()->model(), nullptr, this, nullptr);
    disconnect(DBGridEh1->view()->selectionModel(), nullptr, this, nullptr);
}

void TOperatorFrm::createButtons()
{
    struct ButtonDef {
        QPushButton **button;
        const char *name;
        QString caption;
        int left;
        void (TOperatorFrm::*handler)();
    };
    const ButtonDef defs[] = {
        {&BtnAdd, "BtnAdd", QStringLiteral("新增&N"), 8, &TOperatorFrm::BtnAddClick},
        {&BtnModify, "BtnModify", QStringLiteral("修改&M"), 88, &TOperatorFrm::BtnModifyClick},
        {&BtnSave, "BtnSave", QStringLiteral("保存&S"), 168, &TOperatorFrm::BtnSaveClick},
        {&BtnErase, "BtnErase", QStringLiteral("删除&E"), 248, &TOperatorFrm::BtnEraseClick},
        {&BtnExit, "BtnExit", QStringLiteral("退出&X"), 328, &TOperatorFrm::BtnExitClick},
    };
    for (const ButtonDef &d : defs) {
        auto *b = AdminLook::button(this, d.name, d.caption, d.left, 8);
        // A row being typed in the grid is stored first; refused, it stays
        // as typed and the button does nothing.
        connect(b, &QPushButton::clicked, this, [this, h = d.handler] {
            guarded([this, h] {
                if (DBGridEh1->postEdits())
                    (this->*h)();
            });
        });
        *d.button = b;
    }
}

void TOperatorFrm::createBoxes()
{
    Label1 = AdminLook::label(this, "Label1", QStringLiteral("帐号:"), 8, 40, 40, 16);
    EdtOCode = AdminLook::edit(this, "EdtOCode", 48, 40, 89, 24);
    Label2 = AdminLook::label(this, "Label2", QStringLiteral("姓名:"), 144, 40, 40, 16);
    EdtOName = AdminLook::edit(this, "EdtOName", 184, 40, 105, 24);
    Label3 = AdminLook::label(this, "Label3", QStringLiteral("口令:"), 296, 40, 40, 16);
    EdtPassW = AdminLook::edit(this, "EdtPassW", 336, 40, 129, 24);
    // Never shown in the clear; the stored value is a hash anyway.
    EdtPassW->setEchoMode(QLineEdit::Password);
    Label4 = AdminLook::label(this, "Label4", QStringLiteral("输入法:"), 8, 72, 56, 16);
    CmbIme = AdminLook::choice(this, "CmbIme", 66, 72, 399, 24);
    for (QWidget *w : {static_cast<QWidget *>(EdtOCode), static_cast<QWidget *>(EdtOName),
                       static_cast<QWidget *>(EdtPassW), static_cast<QWidget *>(CmbIme)})
        w->installEventFilter(this);
}

void TOperatorFrm::setupGrid()
{
    QList<DataGrid::Column> cols;
    for (auto [field, title, width] : {std::tuple{"uid", "帐号", 56}, {"xm", "姓名", 74}, {"pwd", "口令", 94},
                                       {"ime", "输入法", 201}}) {
        DataGrid::Column c;
        c.field = QLatin1String(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        cols << c;
    }
    DBGridEh1->setColumns(cols);
    const QFont f = songti(16);
    DBGridEh1->setTitleFont(f);
    DBGridEh1->setFooterFont(f);
    DBGridEh1->setFooterVisible(false);
    DBGridEh1->setRowTwoColor(QColor(0xFF, 0xFB, 0xF0)); // clCream, painted over below
    DBGridEh1->setEditMode(DataGrid::EditMode::Editable);
    DBGridEh1->setEditTable(QStringLiteral("usr"), QStringLiteral("uid"));
    DBGridEh1->setPasswordColumn(QStringLiteral("pwd"));
    DBGridEh1->setRowCheck([this](const QVariantMap &row, bool isNew) { return checkGridRow(row, isNew); });
    // DBGridEh1DrawColumnCell: the "admin" row (exactly so written) on the button face.
    DBGridEh1->setDrawHook([this](int row, int, DataGrid::CellStyle &style) {
        const bool admin = row >= 0 && rowText(row, QStringLiteral("uid")) == kAdmin;
        style.background = admin ? kBtnFace : QColor(Qt::white);
        style.foreground = Qt::black;
    });
    DBGridEh1->setQuery(Query1);
    // The admin row and the operator's own row are refused before the grid asks.
    DBGridEh1->setDeleteCommand([this] {
        const QString refusal = deleteRefusal(rowText(currentStoredRow(), QStringLiteral("uid")));
        if (currentStoredRow() >= 0 && !refusal.isEmpty())
            Dialogs::info(this, refusal);
        else
            DBGridEh1->deleteCurrentRow();
    });
}

// DataSource1DataChange runs on every change seen through the list: opening,
// a row move, an edit or an appended row in the grid.
void TOperatorFrm::linkDataChange()
{
    auto refill = [this] { guarded([this] { DataSource1DataChange(); }); };
    connect(Query1, &Query::opened, this, refill);
    connect(Query1, &Query::closed, this, refill);
    connect(Query1, &Query::rowsChanged, this, refill);
    connect(Query1, &Query::currentChanged, this, refill);
    QAbstractItemModel *model = DBGridEh1->view()->model();
    connect(DBGridEh1->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, refill);
    connect(model, &QAbstractItemModel::dataChanged, this, refill);
    connect(model, &QAbstractItemModel::rowsInserted, this, refill);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refill);
}

void TOperatorFrm::FormCreate()
{
    CmbIme->clear();
    CmbIme->addItem(kNoIme);
    CmbIme->addItems(InputMethods::installed());
    CmbIme->setCurrentIndex(-1);
    InputMethods::assign(EdtOName, cur_ime);
    ReFreshDispOperatorList();
}

void TOperatorFrm::FormClose()
{
    Query1->close();
}

void TOperatorFrm::ReFreshDispOperatorList()
{
    OperatorStore(datam->kvxDB).list(Query1);
}

int TOperatorFrm::currentStoredRow() const
{
    const int shown = DBGridEh1->currentRow();
    if (shown >= 0 && DBGridEh1->resultRow(shown) < 0)
        return -1; // an appended row not stored yet
    return Query1->active() && !Query1->eof() ? Query1->recNo() : -1;
}

QString TOperatorFrm::rowText(int row, const QString &column) const
{
    const ResultSet &rows = Query1->result();
    const int c = rows.columnIndex(column);
    if (!Query1->active() || row < 0 || row >= rows.rowCount() || c < 0)
        return QString();
    return rows.text(row, c);
}

void TOperatorFrm::DataSource1DataChange()
{
    if (m_filling)
        return;
    m_filling = true;
    QString uid, xm, ime;
    bool hasPassword = false;
    const int shown = DBGridEh1->currentRow();
    if (shown >= 0 && DBGridEh1->resultRow(shown) < 0) {
        // The appended row shows what has been typed into it so far.
        const QAbstractItemModel *m = DBGridEh1->view()->model();
        auto typed = [&](const char *field, int role) {
            return m->data(m->index(shown, DBGridEh1->columnOf(QLatin1String(field))), role).toString();
        };
        uid = typed("uid", Qt::EditRole);
        xm = typed("xm", Qt::EditRole);
        ime = typed("ime", Qt::EditRole);
        hasPassword = !typed("pwd", Qt::DisplayRole).isEmpty();
    } else {
        const int row = currentStoredRow();
        uid = rowText(row, QStringLiteral("uid"));
        xm = rowText(row, QStringLiteral("xm"));
        ime = rowText(row, QStringLiteral("ime"));
        hasPassword = !rowText(row, QStringLiteral("pwd")).isEmpty();
    }
    FormLook::fill(EdtOCode, uid);
    FormLook::fill(EdtOName, xm);
    // Only the hash is stored: the box stays empty and shows whether there is one.
    EdtPassW->clear();
    EdtPassW->setPlaceholderText(hasPassword ? QStringLiteral("******") : QString());
    CmbIme->setCurrentIndex(CmbIme->findText(ime, Qt::MatchFixedString));
    setBoxesEnabled(false);
    m_filling = false;
}

void TOperatorFrm::setBoxesEnabled(bool enabled)
{
    EdtOCode->setEnabled(enabled);
    EdtOName->setEnabled(enabled);
    EdtPassW->setEnabled(enabled);
    CmbIme->setEnabled(enabled);
}

void TOperatorFrm::LClearOperatorInfo()
{
    EdtOCode->clear();
    EdtOName->clear();
    EdtPassW->clear();
    CmbIme->setCurrentIndex(CmbIme->count() > 0 ? 0 : -1);
}

void TOperatorFrm::BtnAddClick()
{
    LClearOperatorInfo();
    EdtPassW->setPlaceholderText(QString());
    setBoxesEnabled(true);
    optor_mode = QStringLiteral("I");
    BtnSave->setEnabled(true);
    EdtOCode->setFocus();
}

// Works on the row the boxes show; the account stays as it is, since the
// save finds the row by it.
void TOperatorFrm::BtnModifyClick()
{
    if (currentStoredRow() < 0)
        return;
    optor_mode = QStringLiteral("M");
    EdtOCode->setEnabled(false);
    EdtOName->setEnabled(true);
    EdtPassW->setEnabled(true);
    CmbIme->setEnabled(true);
    EdtPassW->clear();
    EdtPassW->setPlaceholderText(kKeepPassword);
    BtnSave->setEnabled(true);
    EdtOName->setFocus();
}

// The checks common to the boxes: texts as typed, so blanks count as filled.
bool TOperatorFrm::saveChecks()
{
    if (EdtOCode->text().isEmpty()) {
        Dialogs::info(this, QStringLiteral("帐号不能为空!"));
        EdtOCode->setFocus();
        return false;
    }
    if (EdtOName->text().isEmpty()) {
        Dialogs::info(this, QStringLiteral("姓名不能为空!"));
        EdtOName->setFocus();
        return false;
    }
    return true;
}

void TOperatorFrm::BtnSaveClick()
{
    if (!saveChecks())
        return;
    const OperatorStore store(datam->kvxDB);
    if (optor_mode == QLatin1String("I")) {
        if (!store.insertNew(EdtOCode->text(), EdtOName->text(), EdtPassW->text(), CmbIme->currentText())) {
            Dialogs::error(this, kDuplicate);
            EdtOCode->setFocus();
            return;
        }
        ReFreshDispOperatorList();
    }
    if (optor_mode == QLatin1String("M")) {
        const int row = currentStoredRow();
        const QString key = rowText(row, QStringLiteral("uid"));
        // What the boxes were filled from: the save writes only while the
        // account is still stored so.
        const RowImage read = OperatorStore::accountAsRead(Query1->result(), row);
        // An input method the list does not offer shows no choice: it stays
        // as stored unless the clerk chooses one.
        const QString ime = CmbIme->currentIndex() < 0 ? read.value(QStringLiteral("ime")).toString()
                                                       : CmbIme->currentText();
        // An empty password box keeps the stored password.
        const QString uid = EdtOCode->text();
        const RowSave saved = store.update(uid, EdtOName->text(), EdtPassW->text(), ime, read);
        if (saved == RowSave::Changed) {
            // Nothing was stored; the boxes keep what was typed.
            Dialogs::error(this, QStringLiteral("保存失败，帐号“%1”已被其他用户修改，请关闭后重新打开！").arg(uid));
            return;
        }
        ReFreshDispOperatorList();
        if (saved == RowSave::Gone) // another copy deleted it meanwhile: nothing was stored
            Dialogs::info(this, QStringLiteral("帐号“%1”已不存在。").arg(uid));
        locateAccount(key);
    }
    BtnSave->setEnabled(false);
}

// Among the accounts that begin with the key, ignoring letter case, the
// first in account order: the key's own row.
void TOperatorFrm::locateAccount(const QString &key)
{
    if (key.isEmpty())
        return;
    int found = -1;
    QString foundUid;
    for (int r = 0; r < Query1->recordCount(); ++r) {
        const QString uid = rowText(r, QStringLiteral("uid"));
        if (!uid.startsWith(key, Qt::CaseInsensitive))
            continue;
        if (found < 0 || uid.compare(foundUid, Qt::CaseInsensitive) < 0) {
            found = r;
            foundUid = uid;
        }
    }
    if (found >= 0)
        Query1->setRecNo(found);
}

QString TOperatorFrm::deleteRefusal(const QString &uid)
{
    // Without its row nobody could sign in to administer the office.
    if (uid.compare(kAdmin, Qt::CaseInsensitive) == 0)
        return QStringLiteral("系统管理员帐号“%1”不能删除！").arg(uid);
    if (!cur_uid.isEmpty() && uid.compare(cur_uid, Qt::CaseInsensitive) == 0)
        return QStringLiteral("帐号“%1”是当前登录的操作员，不能删除自己的帐号！").arg(uid);
    return QString();
}

void TOperatorFrm::BtnEraseClick()
{
    const int row = currentStoredRow();
    if (row < 0)
        return;
    const QString uid = rowText(row, QStringLiteral("uid"));
    if (const QString refusal = deleteRefusal(uid); !refusal.isEmpty()) {
        Dialogs::info(this, refusal);
        return;
    }
    if (!Dialogs::askYesNo(this, QStringLiteral("您真的要删除帐号“%1”吗？").arg(uid)))
        return;
    const int held = OperatorStore(datam->kvxDB).removeOne(uid);
    if (held == 0)
        Dialogs::info(this, QStringLiteral("帐号“%1”已不存在。").arg(uid));
    else if (held > 1)
        Dialogs::error(this, QStringLiteral("表中有多条帐号为“%1”的记录，未作删除。").arg(uid));
    ReFreshDispOperatorList();
    if (Query1->recordCount() > 0)
        Query1->setRecNo(std::min(row, Query1->recordCount() - 1));
}

void TOperatorFrm::BtnExitClick()
{
    reject();
}

// The grid's own edits pass the save's checks; the "admin" row keeps its account.
DataGrid::Refusal TOperatorFrm::checkGridRow(const QVariantMap &row, bool isNew) const
{
    const QString uid = row.value(QStringLiteral("uid")).toString();
    // Empty fields with the icon the save shows for them.
    if (uid.isEmpty())
        return DataGrid::Refusal(QStringLiteral("帐号不能为空!"), Dialogs::Icon::Information);
    if (row.value(QStringLiteral("xm")).toString().isEmpty())
        return DataGrid::Refusal(QStringLiteral("姓名不能为空!"), Dialogs::Icon::Information);
    const OperatorStore store(datam->kvxDB);
    if (isNew)
        return store.accountTaken(uid) ? kDuplicate : QString();
    // The grid writes the row it points at.
    const QString old = rowText(Query1->recNo(), QStringLiteral("uid"));
    if (uid == old)
        return QString();
    if (old.compare(kAdmin, Qt::CaseInsensitive) == 0)
        return QStringLiteral("系统管理员帐号“%1”不能改名！").arg(old);
    return store.accountTaken(uid, old) ? kDuplicate : QString();
}

bool TOperatorFrm::eventFilter(QObject *watched, QEvent *event)
{
    // The Enter chain, whatever Shift, Ctrl or Alt is held.
    if (isEnter(event)) {
        if (watched == EdtOCode) {
            EdtOName->setFocus();
            return true;
        }
        if (watched == EdtOName) {
            EdtPassW->setFocus();
            return true;
        }
        if (watched == EdtPassW) {
            CmbIme->setFocus();
            return true;
        }
        if (watched == CmbIme) {
            if (BtnSave->isEnabled())
                BtnSave->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TOperatorFrm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        BtnExit->click();
        return;
    }
    if (!FormLook::pressFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

// A row the grid refuses keeps the window open with the row as typed: closing
// would lose what the clerk typed after telling him why it was refused. Esc
// in the grid drops the row, then the window closes.
void TOperatorFrm::done(int result)
{
    bool stored = false;
    guarded([this, &stored] { stored = DBGridEh1->postEdits(); });
    if (!stored)
        return;
    guarded([this] { FormClose(); });
    QDialog::done(result);
}
