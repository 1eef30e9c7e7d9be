/*
 * Edits one line of a permit's annex in a small fixed-layout dialog and writes it through
 * AnnexStore. The constructor places the boxes and sets a Tab order that matches an Enter chain.
 * It also filters the key presses of each box, and of each spin box's own line edit, so that Enter
 * moves the focus on. The save refuses a blank project name, or an area the boxes cannot show
 * exactly, before it touches the store. It then either inserts a new line from the fj* hand-over
 * texts or alters the line held in readLine, so the opener must set those before the clerk saves.
 */
#include "records/unitsgxkz_fjedit.h"

#include "platform/appsetup.h"
#include "platform/blanks.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "platform/inputmethods.h"
#include "platform/numberbox.h"
#include "records/annexstore.h"
#include "shell/dataunit.h"
#include "shell/unitlogin.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// fjjsdwxmfzr goes into the saved line in both modes; fjbh, fjjsdw, fjgcmc, fjjsdz and fjbz go in
// only in mode "add", and fjcid is read only in mode "alter".
QString fjmode, fjcid, fjbh, fjjsdw, fjjsdwxmfzr, fjgcmc, fjjsdz, fjbz;
QPointer<Tfrmsgxkz_fjedit> frmsgxkz_fjedit;


namespace {

// Creates a child box of the given type, names it and places it at the given left, top and width,
// always with a height of 23 pixels.
template <class Box>
Box *box(QWidget *parent, const char *name, int left, int top, int width)
{
    auto *b = new Box(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(left, top, width, 23);
    return b;
}

// Only the Text role changes, so the typed text turns blue while the box keeps the rest of its
// palette.
void blueText(QWidget *w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, QColor(0, 0, 255));
    w->setPalette(p);
}

// An area that its box cannot show whole to the cent would be shown,
// printed and exported as another number (a 23-digit area as 1e23, one of
// 16 digits rounded to 15): the box to go back to and
// the message, or none when both areas and their total are held.
struct AreaRefusal {
    // Null means nothing was refused; the save tests this pointer, not the message.
    NumericEdit *box = nullptr;
    QString message;
};

// Checks in a fixed order and stops at the first failure: the above-ground area, then the
// below-ground area, then their total in the above-ground box's format. So when both areas fail,
// the message and the focus go to the above-ground box.
AreaRefusal areaBeyondRange(NumericEdit *up, NumericEdit *dn, double total)
{
    if (!up->exactToDisplay())
        return {up, QStringLiteral("建筑面积/长度(地上)超出范围，请重新输入！")};
    if (!dn->exactToDisplay())
        return {dn, QStringLiteral("建筑面积/长度(地下)超出范围，请重新输入！")};
    if (!NumericEdit::exactToDisplay(total, up->displayFormat()))
        return {up, QStringLiteral("建筑面积/长度合计超出范围，请重新输入！")};
    return {};
}

} // namespace

using FormLook::label;

Tfrmsgxkz_fjedit::Tfrmsgxkz_fjedit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmsgxkz_fjedit"));
    FormLook::setWindowFrame(this, 438, 184, QStringLiteral("附件信息编辑..."));

    Label1 = label(this, "Label1", QStringLiteral("序号："), 43, 8);
    Label2 = label(this, "Label2", QStringLiteral("项目名称："), 13, 40);
    Label4 = label(this, "Label4", QStringLiteral("建筑面积/长度(地上)："), 11, 72);
    Label5 = label(this, "Label5", QStringLiteral("建筑面积/长度(地下)："), 11, 104);
    Label6 = label(this, "Label6", QStringLiteral("层数(地上)："), 291, 72);
    Label7 = label(this, "Label7", QStringLiteral("层数(地下)："), 291, 104);

    edt_xh = box<SpinEdit>(this, "edt_xh", 88, 8, 337);
    edt_xh->setRange(0, 100);
    edt_xh->setValue(1);
    edt_xmmc = box<QLineEdit>(this, "edt_xmmc", 89, 39, 336);
    blueText(edt_xmmc);
    edt_jjmj_up = box<NumericEdit>(this, "edt_jjmj_up", 168, 72, 89);
    edt_jjmj_dn = box<NumericEdit>(this, "edt_jjmj_dn", 168, 104, 89);
    edt_cs_up = box<SpinEdit>(this, "edt_cs_up", 379, 72, 47);
    edt_cs_up->setRange(0, 1000);
    edt_cs_up->setValue(1);
    edt_cs_dn = box<SpinEdit>(this, "edt_cs_dn", 379, 104, 47);
    edt_cs_dn->setRange(0, 100);
    edt_cs_dn->setValue(0);

    btnsave = new QPushButton(QStringLiteral("保存"), this);
    btnsave->setObjectName(QStringLiteral("btnsave"));
    btnsave->setGeometry(144, 141, 70, 25);
    btnclose = new QPushButton(QStringLiteral("退出"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    btnclose->setGeometry(242, 141, 70, 25);
    for (QPushButton *b : {btnsave, btnclose})
        FormLook::styleButton(b);

    // Tab visits the boxes in the same order as the Enter chain, ending at save and then close.
    QWidget::setTabOrder(edt_xh, edt_xmmc);
    QWidget::setTabOrder(edt_xmmc, edt_jjmj_up);
    QWidget::setTabOrder(edt_jjmj_up, edt_jjmj_dn);
    QWidget::setTabOrder(edt_jjmj_dn, edt_cs_up);
    QWidget::setTabOrder(edt_cs_up, edt_cs_dn);
    QWidget::setTabOrder(edt_cs_dn, btnsave);
    QWidget::setTabOrder(btnsave, btnclose);

    // The typed keys of a spin box reach its own line edit first.
    for (QWidget *w : {static_cast<QWidget *>(edt_xh), static_cast<QWidget *>(edt_xh->lineEdit()),
                       static_cast<QWidget *>(edt_xmmc), static_cast<QWidget *>(edt_jjmj_up),
                       static_cast<QWidget *>(edt_jjmj_dn), static_cast<QWidget *>(edt_cs_up),
                       static_cast<QWidget *>(edt_cs_up->lineEdit()), static_cast<QWidget *>(edt_cs_dn),
                       static_cast<QWidget *>(edt_cs_dn->lineEdit())})
        w->installEventFilter(this);

    connect(btnsave, &QPushButton::clicked, this, [this] { guarded([this] { btnsaveClick(); }); });
    connect(btnclose, &QPushButton::clicked, this, [this] { guarded([this] { btncloseClick(); }); });

    // Typing starts at the sequence number, the head of the Enter chain.
    edt_xh->setFocus();
    guarded([this] { FormCreate(); });
    centreOverMainForm(this);
}

// Both the main Return key and the keypad Enter count.
static bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Each generated handler ignores the modifiers and every key but Enter; TabFocusReason makes the
// next box take the focus as if by Tab, which for a line edit selects its text.
#define ENTER_MOVES_TO(handler, next)                                                                    \
    void Tfrmsgxkz_fjedit::handler(int key, Qt::KeyboardModifiers)                                         \
    {                                                                                                      \
        if (isEnter(key))                                                                                  \
            next->setFocus(Qt::TabFocusReason);                                                            \
    }

// The chain runs sequence, project name, area above, area below, floors above, floors below, then
// the save button; Enter in edt_jjmj_dn, for example, lands in edt_cs_up.
ENTER_MOVES_TO(edt_xhKeyDown, edt_xmmc)
ENTER_MOVES_TO(edt_xmmcKeyDown, edt_jjmj_up)
ENTER_MOVES_TO(edt_jjmj_upKeyDown, edt_jjmj_dn)
ENTER_MOVES_TO(edt_jjmj_dnKeyDown, edt_cs_up)
ENTER_MOVES_TO(edt_cs_upKeyDown, edt_cs_dn)
ENTER_MOVES_TO(edt_cs_dnKeyDown, btnsave)

#undef ENTER_MOVES_TO

Tfrmsgxkz_fjedit::KeyHandler Tfrmsgxkz_fjedit::keyHandlerOf(QObject *watched) const
{
    // A spin box and its own line edit map to the same handler, so Enter works whichever of the
    // two receives the press; buttons and any other widget get none.
    if (watched == edt_xh || watched == edt_xh->lineEdit())
        return &Tfrmsgxkz_fjedit::edt_xhKeyDown;
    if (watched == edt_xmmc)
        return &Tfrmsgxkz_fjedit::edt_xmmcKeyDown;
    if (watched == edt_jjmj_up)
        return &Tfrmsgxkz_fjedit::edt_jjmj_upKeyDown;
    if (watched == edt_jjmj_dn)
        return &Tfrmsgxkz_fjedit::edt_jjmj_dnKeyDown;
    if (watched == edt_cs_up || watched == edt_cs_up->lineEdit())
        return &Tfrmsgxkz_fjedit::edt_cs_upKeyDown;
    if (watched == edt_cs_dn || watched == edt_cs_dn->lineEdit())
        return &Tfrmsgxkz_fjedit::edt_cs_dnKeyDown;
    return nullptr;
}

// Only key presses on a box that has a handler are acted on; every other event, and every widget
// without a handler, goes to QDialog's filter unchanged.
bool Tfrmsgxkz_fjedit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (const KeyHandler handler = keyHandlerOf(watched)) {
            auto *key = static_cast<QKeyEvent *>(event);
            (this->*handler)(key->key(), key->modifiers());
            // Enter is used up by the chain; other keys reach the box.
            return isEnter(key->key());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrmsgxkz_fjedit::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc does not throw the typed line away.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

// Runs once from the constructor; the project name, the one free-text box, is the only box that
// gets the input method cur_ime.
void Tfrmsgxkz_fjedit::FormCreate()
{
    InputMethods::assign(edt_xmmc, cur_ime);
}

// Both checks come before the store is opened, so a refused save writes nothing and leaves the
// focus in the box to correct. A mode other than "add" or "alter" passes the checks and then does
// nothing, leaving the editor open.
void Tfrmsgxkz_fjedit::btnsaveClick()
{
    if (isBlank(edt_xmmc->text())) {
        Dialogs::error(this, QStringLiteral("项目名称不能为空！"));
        edt_xmmc->setFocus();
        return;
    }
    // The store writes the totals; nobody types them.
    AnnexLine line;
    // A stored number the boxes cannot hold is written back as it was
    // unless the clerk changed its box.
    line.xh = edt_xh->storedOrValue();
    line.xmmc = edt_xmmc->text();
    line.jjmj_up = edt_jjmj_up->value();
    line.jjmj_dn = edt_jjmj_dn->value();
    line.cs_up = edt_cs_up->storedOrValue();
    line.cs_dn = edt_cs_dn->storedOrValue();
    // The annex-level person in charge comes from the hand-over in both modes, not from a box of
    // this editor.
    line.jsdwxmfzr = fjjsdwxmfzr;
    // The total checked is the one the line derives from the two areas just read.
    if (const AreaRefusal refusal = areaBeyondRange(edt_jjmj_up, edt_jjmj_dn, line.jjmj()); refusal.box) {
        Dialogs::error(this, refusal.message);
        refusal.box->setFocus();
        return;
    }
    const AnnexStore store(datam->kvxDB);
    // A new line takes the permit's header fields from the hand-over texts and records cur_xm in
    // czy.
    if (fjmode == QLatin1String("add")) {
        line.bh = fjbh;
        line.jsdw = fjjsdw;
        line.gcmc = fjgcmc;
        line.jsdz = fjjsdz;
        line.bz = fjbz;
        line.czy = cur_xm;
        if (!store.insertForPermit(line)) {
            // Another copy deleted the permit or changed its number meanwhile.
            Dialogs::error(this, QStringLiteral("编号为：") + fjbh + QStringLiteral("的许可证不存在，不能添加附件！"));
            reject();
            return;
        }
        accept();
    }
    if (fjmode == QLatin1String("alter")) {
        // fjcid holds the cid as text; a text that is not a number gives 0.
        line.cid = fjcid.toLongLong();
        // The store compares the stored line with readLine. Saved closes the editor as accepted,
        // gone closes it as rejected, and changed keeps it open.
        switch (store.alter(line, readLine)) {
        case RowSave::Saved:
            accept();
            break;
        case RowSave::Gone:
            // Another copy deleted the line meanwhile: nothing was stored.
            Dialogs::error(this, QStringLiteral("保存失败，该明细已不存在！"));
            reject();
            break;
        // The project named in the message is the one in readLine, as the line was read, not the
        // name just typed.
        case RowSave::Changed:
            // Nothing was stored; the editor keeps what was typed.
            Dialogs::error(this, QStringLiteral("保存失败，项目“%1”已被其他用户修改，请关闭后重新打开！")
                                     .arg(readLine.value(QStringLiteral("xmmc")).toString()));
            break;
        }
    }
}

// Closing rejects, like a save that found the permit or the line gone, so an accepted result comes
// only from a line the store wrote.
void Tfrmsgxkz_fjedit::btncloseClick()
{
    reject();
}
