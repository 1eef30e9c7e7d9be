/*
 * A dialog where the signed-in operator chooses an input method and changes the password. The
 * constructor builds the labels, boxes, buttons and two painted pictures, sets the Tab and Enter
 * order, and then runs FormCreate. FormCreate fills the choice from the installed input methods
 * and selects cur_ime. BtnSaveClick checks the old password against cur_pwd and the two new boxes
 * against each other, then writes through OperatorStore. Only after that write succeeds are
 * cur_ime and cur_pwd updated and the dialog accepted; Exit and Escape reject it.
 */
#include "admin/UserParamUnit.h"

#include "admin/adminlook.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "platform/inputmethods.h"
#include "shell/dataunit.h"
#include "shell/unitlogin.h"
#include "shell/operatorstore.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// A translucent background lets the transparent corners of the pixmap show the dialog behind it.
// With stretch set, the pixmap is scaled to the label: img1 draws the 48 x 48 keys into 49 x 49.
// Without it, the pixmap sits unscaled at the top left: the 32 x 32 writing picture in a 34 x 35
// label.
QLabel *picture(QWidget *parent, const char *name, const QPixmap &pixmap, int left, int top, int width, int height,
                bool stretch)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(left, top, width, height);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setScaledContents(stretch);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setPixmap(pixmap);
    return l;
}

} // namespace

TUserParamFrm::TUserParamFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserParamFrm"));
    AdminLook::setWindowFrame(this, 330, 211, QStringLiteral("修改口令"), 12);

    img2 = picture(this, "img2", writingPicture(), 7, 14, 34, 35, false);
    Stxt1 = AdminLook::label(this, "Stxt1", QStringLiteral("选择输入法&L："), 46, 26, 78, 17);
    img1 = picture(this, "img1", keysPicture(), 0, 80, 49, 49, true);
    Stxt2 = AdminLook::label(this, "Stxt2", QStringLiteral("原口令&O："), 71, 82, 56, 17);
    Stxt3 = AdminLook::label(this, "Stxt3", QStringLiteral("新口令&N："), 71, 114, 56, 17);
    Stxt4 = AdminLook::label(this, "Stxt4", QStringLiteral("确认新口令&G："), 47, 146, 81, 17);
    CmbIme = AdminLook::choice(this, "CmbIme", 128, 24, 193, 20);
    EdtOldpass = AdminLook::edit(this, "EdtOldpass", 128, 80, 193, 20);
    EdtNewpass = AdminLook::edit(this, "EdtNewpass", 128, 112, 193, 20);
    EdtOkpass = AdminLook::edit(this, "EdtOkpass", 128, 144, 193, 20);
    // The three password boxes are masked. The combo box is left out because it holds no secret.
    for (QLineEdit *e : {EdtOldpass, EdtNewpass, EdtOkpass})
        e->setEchoMode(QLineEdit::Password);
    // Each accelerator puts the focus into the box beside its label.
    Stxt1->setBuddy(CmbIme);
    Stxt2->setBuddy(EdtOldpass);
    Stxt3->setBuddy(EdtNewpass);
    Stxt4->setBuddy(EdtOkpass);

    BtnSave = AdminLook::button(this, "BtnSave", QStringLiteral("保存&S"), 160, 176);
    BtnExit = AdminLook::button(this, "BtnExit", QStringLiteral("退出&X"), 240, 176);
    connect(BtnSave, &QPushButton::clicked, this, [this] { guarded([this] { BtnSaveClick(); }); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { guarded([this] { BtnExitClick(); }); });

    // Tab runs from the choice through the three password boxes to Save and then Exit, the same
    // order as the Enter chain in eventFilter.
    QWidget *order[] = {CmbIme, EdtOldpass, EdtNewpass, EdtOkpass, BtnSave, BtnExit};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The filter is installed on the four input widgets only, so Enter on a button is not
    // redirected.
    for (QWidget *w : {static_cast<QWidget *>(CmbIme), static_cast<QWidget *>(EdtOldpass),
                       static_cast<QWidget *>(EdtNewpass), static_cast<QWidget *>(EdtOkpass)})
        w->installEventFilter(this);
    CmbIme->setFocus();
    centreOverMainForm(this);

    guarded([this] { FormCreate(); });
}

void TUserParamFrm::FormCreate()
{
    CmbIme->clear();
    CmbIme->addItem(QStringLiteral("--无--"));
    CmbIme->addItems(InputMethods::installed());
    // Index 0 is "--无--". Starting at -1 shows no choice until cur_ime is found below.
    CmbIme->setCurrentIndex(-1);
    // A count of 1 means InputMethods::installed() added nothing after "--无--".
    if (CmbIme->count() == 1) {
        Dialogs::info(this, QStringLiteral("系统未安装任何输入法，请先安装输入法!"));
        // Saving with the old password alone keeps the password as it is.
        EdtOldpass->clear();
        // Both new boxes already hold cur_pwd and so already match. Typing the old password is
        // then enough to pass both checks in BtnSaveClick.
        EdtNewpass->setText(cur_pwd);
        EdtOkpass->setText(cur_pwd);
        return;
    }
    if (!cur_ime.isEmpty()) {
        // MatchFixedString compares without regard to letter case, so a stored name that differs
        // from the installed one only in case still selects it.
        const int found = CmbIme->findText(cur_ime, Qt::MatchFixedString);
        if (found < 0)
            Dialogs::info(this, QStringLiteral("系统未安装用户设置输入法(") + cur_ime + QStringLiteral("),请确认!"));
        else
            CmbIme->setCurrentIndex(found);
    }
    EdtOldpass->clear();
}

void TUserParamFrm::BtnSaveClick()
{
    // The operator proves himself with the password of his sign-in.
    if (EdtOldpass->text() != cur_pwd) {
        Dialogs::info(this, QStringLiteral("原口令错误!"));
        EdtOldpass->setFocus();
        return;
    }
    if (EdtNewpass->text() != EdtOkpass->text()) {
        Dialogs::info(this, QStringLiteral("新口令与确认新口令不一致!"));
        EdtNewpass->setFocus();
        return;
    }
    // The text of the current choice is written as typed, so choosing "--无--" stores that text
    // itself.
    const QString ime = CmbIme->currentText();
    // The write takes the confirm box. After the check above, that box equals the new box. A false
    // return leaves the dialog open and cur_ime and cur_pwd unchanged.
    if (!OperatorStore(datam->kvxDB).setOwnPassword(cur_uid, EdtOkpass->text(), ime)) {
        Dialogs::info(this, QStringLiteral("用户表中没有帐号“%1”，个人参数未能保存!").arg(cur_uid));
        return;
    }
    // The session values follow the store only after the write succeeds, so the next use of this
    // dialog compares against the new password.
    cur_ime = ime;
    cur_pwd = EdtNewpass->text();
    Dialogs::info(this, QStringLiteral("个人参数设置成功!"));
    accept();
}

void TUserParamFrm::BtnExitClick()
{
    reject();
}

bool TUserParamFrm::eventFilter(QObject *watched, QEvent *event)
{
    // The Enter chain, whatever Shift, Ctrl or Alt is held.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves from the choice to the old, new and confirm boxes, then to Save. Save is
            // only focused, not pressed; a second Enter there is handled by keyPressEvent.
            QWidget *next = watched == CmbIme       ? static_cast<QWidget *>(EdtOldpass)
                            : watched == EdtOldpass ? static_cast<QWidget *>(EdtNewpass)
                            : watched == EdtNewpass ? static_cast<QWidget *>(EdtOkpass)
                            : watched == EdtOkpass  ? static_cast<QWidget *>(BtnSave)
                                                    : nullptr;
            if (next) {
                next->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TUserParamFrm::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through the Exit button so it ends in the same reject as a click.
    if (event->key() == Qt::Key_Escape) {
        BtnExit->click();
        return;
    }
    // Keys that FormLook::pressFocusedButton does not take fall through to QDialog.
    if (!FormLook::pressFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

// A hand writing on a scroll with a pencil.
QPixmap TUserParamFrm::writingPicture()
{
    // The transparent fill keeps everything outside the drawing see-through for the translucent
    // label. The .5 offsets put the 1-pixel pen on pixel centres so the edges stay sharp.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The scroll: a sheet with rolled ends.
    p.setPen(QPen(QColor(120, 90, 40), 1));
    p.setBrush(QColor(250, 240, 200));
    p.drawRect(QRectF(5.5, 7.5, 20, 18));
    p.setBrush(QColor(225, 200, 140));
    p.drawRoundedRect(QRectF(3.5, 4.5, 24, 4), 2, 2);
    p.drawRoundedRect(QRectF(3.5, 24.5, 24, 4), 2, 2);
    p.setPen(QPen(QColor(90, 90, 160), 1));
    // y takes the values 12, 16 and 20, so three ruled lines cross the sheet.
    for (int y = 12; y <= 20; y += 4)
        p.drawLine(QPointF(8, y + 0.5), QPointF(20, y + 0.5));
    // The pencil across the sheet.
    p.save();
    // Qt rotates clockwise, so after rotate(45) the local +y axis points down and to the left. The
    // body runs from 0 to 13 along it and the tip ends at 17, about (12, 22) in the pixmap; the
    // pink eraser at -3 to 0 sits up and to the right, near (24, 10).
    p.translate(24, 10);
    p.rotate(45);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(250, 200, 40));
    p.drawRect(QRectF(-2, 0, 4, 13));
    p.setBrush(QColor(240, 150, 150));
    p.drawRect(QRectF(-2, -3, 4, 3));
    QPainterPath tip;
    tip.moveTo(-2, 13);
    tip.lineTo(2, 13);
    tip.lineTo(0, 17);
    tip.closeSubpath();
    p.setBrush(QColor(230, 200, 160));
    p.drawPath(tip);
    // restore drops the rotation so the hand is drawn in pixmap coordinates.
    p.restore();
    // The hand holding it.
    p.setPen(QPen(QColor(150, 100, 70), 1));
    p.setBrush(QColor(250, 210, 170));
    p.drawEllipse(QRectF(22, 17, 8, 7));
    return pm;
}

// A bunch of keys on a ring.
QPixmap TUserParamFrm::keysPicture()
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 110), 2));
    p.setBrush(Qt::NoBrush);
    // The ring has its centre at (13, 11) and a radius of 7. Each key below is placed relative to
    // that centre.
    p.drawEllipse(QRectF(6, 4, 14, 14));
    const struct {
        double angle;
        QColor colour;
    } keys[] = {{30, QColor(220, 180, 60)}, {70, QColor(180, 180, 190)}, {110, QColor(200, 150, 80)}};
    // Each key turns about the ring centre by angle - 90 and then steps 7 down its own axis onto
    // the ring. For 30 the turn is -60, so the key hangs down and to the right, direction (0.87,
    // 0.5). For 110 it turns 20 and hangs almost straight down, slightly to the left.
    for (const auto &k : keys) {
        p.save();
        p.translate(13, 11);
        p.rotate(k.angle - 90);
        p.translate(0, 7);
        p.setPen(QPen(k.colour.darker(150), 1));
        p.setBrush(k.colour);
        p.drawEllipse(QRectF(-5, 0, 10, 10));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(-1.5, 2.5, 3, 3));
        p.setBrush(k.colour);
        // The shank runs from 10 to 30 below the bow. The two small rects to its right are the
        // bits.
        p.drawRect(QRectF(-1.5, 10, 3, 20));
        p.drawRect(QRectF(1.5, 22, 4, 2.5));
        p.drawRect(QRectF(1.5, 26.5, 3, 2.5));
        p.restore();
    }
    return pm;
}
