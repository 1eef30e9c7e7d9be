/*
 * Shows the editor for one dictionary entry. The constructor builds and wires the controls. The
 * event filter catches Enter and walks the focus from category to order to value to save.
 * BtnSaveClick refuses a blank field and stores through DictionaryStore. Before exec the opener
 * sets dict_mode, dict_cid and, for "alter", readEntry; the mode picks between a plain insert and
 * an update that reports an entry deleted or changed meanwhile. Esc is swallowed, so only Close or
 * the close box leaves without saving.
 */
#include "admin/rela_material_EditUnit.h"

#include "platform/appsetup.h"
#include "platform/blanks.h"
#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "platform/inputmethods.h"
#include "platform/numberbox.h"
#include "shell/dataunit.h"
#include "shell/dictionarystore.h"
#include "shell/unitlogin.h"

#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Written by the opener before each exec and read only in BtnSaveClick.
QString dict_mode;
QString dict_cid;

namespace {

// Labels sit in one column at x 8 and are 40 by 16 pixels; only the top varies.
QLabel *fieldLabel(QWidget *parent, const char *name, const QString &text, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(8, top, 40, 16);
    return l;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, int left)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Both buttons share the row at y 128, below the value box, which ends at 114 (88 + 26).
    b->setGeometry(left, 128, 75, 25);
    b->setAutoDefault(false); // Enter presses only a focused button
    return b;
}

// Return is the main keyboard key and Enter the keypad key; both count.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

Trela_material_EditFrm::Trela_material_EditFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("rela_material_EditFrm"));
    setWindowTitle(QStringLiteral("字典设置-编辑..."));
    // Sizeable, with the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    resize(376, 164);
    setFont(songti(16));

    edtsort = new SpinEdit(this);
    edtsort->setObjectName(QStringLiteral("edtsort"));
    edtsort->setGeometry(48, 48, 321, 24);
    edtsort->setRange(0, 100);
    edtsort->setValue(0);
    // Reached by Enter from the category, passed by Tab.
    edtsort->setFocusPolicy(Qt::ClickFocus);
    edtsort->lineEdit()->setFocusPolicy(Qt::ClickFocus);

    Label1 = fieldLabel(this, "Label1", QStringLiteral("顺序:"), 48);
    Label2 = fieldLabel(this, "Label2", QStringLiteral("项目:"), 88);
    Label3 = fieldLabel(this, "Label3", QStringLiteral("分类:"), 8);

    BtnSave = button(this, "BtnSave", QStringLiteral("保存&S"), 112);
    BtnClose = button(this, "BtnClose", QStringLiteral("关闭&C"), 192);

    edtitemval = new QLineEdit(this);
    edtitemval->setObjectName(QStringLiteral("edtitemval"));
    edtitemval->setGeometry(48, 88, 321, 26);

    // Any text may be typed; typed text never joins the list.
    cmbcateg = new QComboBox(this);
    cmbcateg->setObjectName(QStringLiteral("cmbcateg"));
    cmbcateg->setGeometry(48, 8, 321, 26);
    cmbcateg->setEditable(true);
    cmbcateg->setInsertPolicy(QComboBox::NoInsert);
    cmbcateg->setMaxVisibleItems(15);
    cmbcateg->completer()->setCompletionMode(QCompleter::InlineCompletion);
    cmbcateg->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    cmbcateg->addItems(DictionaryStore::categories());
    // Preselects the first stored category when there is one, so a new entry starts with a
    // category filled in.
    cmbcateg->setCurrentIndex(0);

    // Tab follows the same sequence as the Enter chain, but its click-only focus policy takes
    // edtsort out of the Tab walk.
    QWidget::setTabOrder(cmbcateg, edtsort);
    QWidget::setTabOrder(edtsort, edtitemval);
    QWidget::setTabOrder(edtitemval, BtnSave);
    QWidget::setTabOrder(BtnSave, BtnClose);

    // Key presses reach a box's inner line edit first.
    for (QObject *o : {static_cast<QObject *>(cmbcateg), static_cast<QObject *>(cmbcateg->lineEdit()),
                       static_cast<QObject *>(edtsort), static_cast<QObject *>(edtsort->lineEdit()),
                       static_cast<QObject *>(edtitemval)})
        o->installEventFilter(this);
    // The buttons are watched only for their Shortcut event, which is handled at the top of
    // eventFilter.
    BtnSave->installEventFilter(this);
    BtnClose->installEventFilter(this);

    connect(BtnSave, &QPushButton::clicked, this, [this] { guarded([this] { BtnSaveClick(); }); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { guarded([this] { BtnCloseClick(); }); });

    cmbcateg->setFocus();
    centreOverMainForm(this);
    // FormCreate runs last, once edtitemval exists, because it works on that box.
    guarded([this] { FormCreate(); });
}

void Trela_material_EditFrm::FormCreate()
{
    // Only the value box gets the configured input method; category and order keep the default.
    InputMethods::assign(edtitemval, cur_ime);
}

bool Trela_material_EditFrm::eventFilter(QObject *watched, QEvent *event)
{
    // Alt and the underlined letter move the focus to the button before it
    // acts, as a click does, so the order box has settled its text.
    if (event->type() == QEvent::Shortcut && (watched == BtnSave || watched == BtnClose))
        static_cast<QWidget *>(watched)->setFocus(Qt::ShortcutFocusReason);
    // Only key presses are routed. A handler that returns false lets the key go on to the widget
    // and then the dialog.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        bool handled = false;
        // Both the combo box and its inner line edit map to the same handler, because the inner
        // edit receives the key first.
        if (watched == cmbcateg || watched == cmbcateg->lineEdit())
            handled = cmbcategKeyDown(key);
        else if (watched == edtsort || watched == edtsort->lineEdit())
            handled = edtsortKeyDown(key);
        else if (watched == edtitemval)
            handled = edtitemvalKeyDown(key);
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool Trela_material_EditFrm::cmbcategKeyDown(int key)
{
    if (!isEnter(key))
        return false;
    edtsort->setFocus(Qt::OtherFocusReason);
    return true;
}

bool Trela_material_EditFrm::edtsortKeyDown(int key)
{
    if (!isEnter(key))
        return false;
    edtitemval->setFocus(Qt::TabFocusReason);
    return true;
}

bool Trela_material_EditFrm::edtitemvalKeyDown(int key)
{
    if (!isEnter(key))
        return false;
    // Enter in the value box only moves the focus to Save. A second Enter then reaches
    // keyPressEvent, which clicks the focused button.
    BtnSave->setFocus(Qt::TabFocusReason);
    return true;
}

void Trela_material_EditFrm::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc keeps what was typed.
    if (event->key() == Qt::Key_Escape)
        return;
    // Enter on a focused button presses it, as Windows does.
    if (isEnter(event->key())) {
        // Enter is consumed even when no enabled button has the focus, so QDialog never presses a
        // default button.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()); b && b->isEnabled())
            b->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Trela_material_EditFrm::refuse(const QString &message, QWidget *field)
{
    Dialogs::info(this, message);
    field->setFocus();
}

void Trela_material_EditFrm::BtnSaveClick()
{
    // Checks run in field order and stop at the first blank field. For example, with both category
    // and value blank, only the category is reported and focused.
    if (isBlank(cmbcateg->currentText()))
        return refuse(QStringLiteral("分类不能为空!"), cmbcateg);
    if (isBlank(edtsort->lineEdit()->text()))
        return refuse(QStringLiteral("顺序不能为空"), edtsort);
    if (isBlank(edtitemval->text()))
        return refuse(QStringLiteral("项目不能为空!"), edtitemval);

    // Stored as typed, blanks included.
    DictItem item;
    item.categ = cmbcateg->currentText();
    // An order the box cannot hold (beyond 0 to 100, negative or
    // fractional) stays as stored unless the clerk changed it.
    item.sort = edtsort->storedOrValue();
    item.itemval = edtitemval->text();
    const DictionaryStore store(datam->kvxDB);
    // The two ifs are independent. A mode other than "add" or "alter" stores nothing and leaves
    // the editor open.
    if (dict_mode == QLatin1String("add")) {
        store.insert(item);
        accept();
    }
    if (dict_mode == QLatin1String("alter")) {
        // dict_cid holds decimal digits; QString::toLongLong gives 0 when it does not parse.
        item.cid = dict_cid.toLongLong();
        // update compares the stored row with readEntry and writes only while they still match;
        // its result picks one of three outcomes.
        switch (store.update(item, readEntry)) {
        case RowSave::Saved:
            accept();
            break;
        case RowSave::Gone:
            // Another copy deleted the entry meanwhile: nothing was stored.
            Dialogs::info(this, QStringLiteral("保存失败，该字典项目已不存在！"));
            // Closes with reject, so the opener does not see the entry as stored.
            reject();
            break;
        case RowSave::Changed:
            // Nothing was stored; the editor keeps what was typed.
            Dialogs::info(this, QStringLiteral("保存失败，字典项目“%1”已被其他用户修改，请关闭后重新打开！")
                                    .arg(readEntry.value(QStringLiteral("itemval")).toString()));
            break;
        }
    }
}

void Trela_material_EditFrm::BtnCloseClick()
{
    reject();
}
