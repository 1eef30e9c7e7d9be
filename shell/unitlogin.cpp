/*
 * Runs the frameless sign-in window, where the operator picks or types an account, sees its name
 * and types a password. The constructor builds the widgets over a background picture, then
 * FormCreate lists admin and the stored accounts and puts in cfg_last_uid. btnloginClick loads the
 * account's row into the cur_ globals and checks the typed password against the stored hash. On a
 * match it hides this window, runs the main window modally, then saves the account and emits
 * programEnds. The event filter lets the picture drag the window, turns imgclose into a close
 * button and gives the account box Enter and Esc.
 */
#include "shell/unitlogin.h"

#include "platform/appsetup.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "platform/inifile.h"
#include "platform/passwords.h"
#include "shell/appinfo.h"
#include "shell/dataunit.h"
#include "shell/operatorstore.h"
#include "shell/pictures.h"
#include "shell/unitmain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWindow>
#include <memory>

// Points at the first sign-in window made and is cleared when that window is destroyed;
// centreOverMainForm reads it.
Tfrmlogin *frmlogin = nullptr;

void centreOverMainForm(QWidget *window)
{
    // Without a sign-in window, the window is centred on the screen instead.
    if (frmlogin)
        FormLook::placeCentred(window, frmlogin->frameGeometry());
    else
        FormLook::centreOnScreen(window);
}

namespace {

// Listed first in the account box and shown as 管理员 without reading the database.
const QString kAdmin = QStringLiteral("admin");

// The layout gives 14-pixel-high labels; the CJK fonts here need more room,
// so the box grows around the same middle line.
QLabel *label(QWidget *parent, const QString &name, const QString &text, int left, int top, int width)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(songti(14));
    // Example: a label with top 96 gets y 93 and height 20, so its middle stays at 103, as for a
    // 14-high label at 96.
    l->setGeometry(left, top - 3, width, 20);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

} // namespace

Tfrmlogin::Tfrmlogin(QWidget *parent) : QDialog(parent)
{
    if (!frmlogin)
        frmlogin = this;
    setObjectName(QStringLiteral("frmlogin"));
    setWindowTitle(QStringLiteral("登陆"));
    // Without a frame, dragging the picture moves the window and imgclose closes it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(324, 283);
    setFont(songti(15));
    setWindowIcon(Pictures::programIcon());

    // Created bottom to top of the drawing order.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 324, 283);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(Pictures::signInBackground());
    Image1->installEventFilter(this);

    Label4 = label(this, QStringLiteral("Label4"), AppInfo::productTitle + QStringLiteral("..."), 94, 96, 203);
    {
        QFont f = Label4->font();
        f.setUnderline(true);
        Label4->setFont(f);
        QPalette pal = Label4->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        Label4->setPalette(pal);
    }
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("帐号："), 110, 128, 42);
    Label2 = label(this, QStringLiteral("Label2"), QStringLiteral("姓名："), 110, 163, 42);
    Label3 = label(this, QStringLiteral("Label3"), QStringLiteral("口令："), 110, 198, 42);

    imgclose = new QLabel(this);
    imgclose->setObjectName(QStringLiteral("imgclose"));
    imgclose->setGeometry(300, 3, 15, 16);
    imgclose->setCursor(Qt::PointingHandCursor);
    // imgclose has no picture of its own; eventFilter makes a left click inside it end the
    // program.
    imgclose->installEventFilter(this);

    const QString boxStyle = QStringLiteral(
        "QLineEdit { border: 1px solid #8ea6c3; padding: 0 2px; background: white; color: navy; }"
        "QLineEdit:hover, QLineEdit:focus { border: 1px solid #4f74a3; }");
    edtxm = new QLineEdit(this);
    edtxm->setObjectName(QStringLiteral("edtxm"));
    edtxm->setGeometry(149, 161, 121, 22);
    edtxm->setReadOnly(true);
    edtxm->setFont(songti(14));
    edtxm->setStyleSheet(boxStyle);

    edtpwd = new QLineEdit(this);
    edtpwd->setObjectName(QStringLiteral("edtpwd"));
    edtpwd->setGeometry(149, 197, 121, 22);
    edtpwd->setEchoMode(QLineEdit::Password);
    edtpwd->setFont(songti(14));
    edtpwd->setStyleSheet(boxStyle + QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    btnlogin = new QPushButton(QStringLiteral("登录&L"), this);
    btnlogin->setObjectName(QStringLiteral("btnlogin"));
    btnlogin->setGeometry(128, 244, 75, 25);
    btnlogin->setDefault(true);

    btnclose = new QPushButton(QStringLiteral("退出&X"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    btnclose->setGeometry(208, 244, 75, 25);
    // Like any button with the focus, Enter presses it; from a box Enter
    // still presses the default "登录&L".
    btnclose->setAutoDefault(true);

    cmbuid = new QComboBox(this);
    cmbuid->setObjectName(QStringLiteral("cmbuid"));
    cmbuid->setGeometry(149, 125, 121, 23);
    cmbuid->setEditable(true);
    // Typed accounts are not added to the list.
    cmbuid->setInsertPolicy(QComboBox::NoInsert);
    cmbuid->setCompleter(nullptr); // the text is taken as typed
    cmbuid->addItem(kAdmin);       // the list before the database is read
    cmbuid->setEditText(QString());
    cmbuid->installEventFilter(this);

    setTabOrder(edtxm, edtpwd);
    setTabOrder(edtpwd, btnlogin);
    setTabOrder(btnlogin, btnclose);
    setTabOrder(btnclose, cmbuid);

    FormLook::centreOnScreen(this);

    // Runs before the connections below exist; FormCreate calls cmbuidChange itself once the last
    // account is in.
    guarded([this] { FormCreate(); });

    connect(cmbuid, &QComboBox::editTextChanged, this, [this] { guarded([this] { cmbuidChange(); }); });
    connect(btnlogin, &QPushButton::clicked, this, [this] { guarded([this] { btnloginClick(); }); });
    connect(btnclose, &QPushButton::clicked, this, [this] { guarded([this] { btncloseClick(); }); });
}

Tfrmlogin::~Tfrmlogin()
{
    if (frmlogin == this)
        frmlogin = nullptr;
}

void Tfrmlogin::loaduserlist()
{
    const QStringList accounts = OperatorStore(datam->kvxDB).accounts();
    // Clearing and refilling would otherwise emit editTextChanged and rewrite the name box part
    // way through.
    const QSignalBlocker block(cmbuid);
    const QString text = cmbuid->currentText(); // the box's text stays as it is
    cmbuid->clear();
    cmbuid->addItem(kAdmin);
    cmbuid->addItems(accounts);
    cmbuid->setEditText(text);
}

QString Tfrmlogin::lookup(const QString &account, const QString &column)
{
    // Each call reads the whole row again; a column other than the four gives an empty string, as
    // does a missing row.
    const std::optional<Operator> op = OperatorStore(datam->kvxDB).load(account);
    if (!op)
        return QString();
    if (column == QLatin1String("xm"))
        return op->xm;
    if (column == QLatin1String("pwd"))
        return op->pwd;
    if (column == QLatin1String("ime"))
        return op->ime;
    if (column == QLatin1String("qx"))
        return op->qx;
    return QString();
}

QString Tfrmlogin::getuserxm(const QString &account) { return lookup(account, QStringLiteral("xm")); }
QString Tfrmlogin::getuserpwd(const QString &account) { return lookup(account, QStringLiteral("pwd")); }
QString Tfrmlogin::getuserime(const QString &account) { return lookup(account, QStringLiteral("ime")); }
QString Tfrmlogin::getuserqx(const QString &account) { return lookup(account, QStringLiteral("qx")); }

void Tfrmlogin::FormCreate()
{
    loaduserlist();
    {
        const QSignalBlocker block(cmbuid);
        // The last account signed in is put in while signals are blocked, so the name is filled
        // once, by the call below.
        FormLook::fill(cmbuid, cfg_last_uid);
    }
    if (cmbuid->count() > 0)
        cmbuidChange();
}

void Tfrmlogin::showName(const QString &account)
{
    // The comparison is case-sensitive, so "Admin" is looked up in usr like any other account.
    if (account == kAdmin)
        FormLook::fill(edtxm, QStringLiteral("管理员"));
    else
        FormLook::fill(edtxm, getuserxm(account));
}

void Tfrmlogin::cmbuidChange()
{
    const QString account = cmbuid->currentText();
    // Typing the box empty clears the name, unlike cmbuidExit, which leaves it.
    if (account.isEmpty())
        edtxm->clear();
    else
        showName(account);
}

void Tfrmlogin::cmbuidExit()
{
    const QString account = cmbuid->currentText();
    if (!account.isEmpty())
        showName(account);
}

void Tfrmlogin::btnloginClick()
{
    const QString account = cmbuid->currentText();
    // The globals are set before the check, so after a refusal they hold the refused account's row
    // and cur_pwd is empty.
    cur_uid = account;
    const std::optional<Operator> op = OperatorStore(datam->kvxDB).load(account);
    cur_xm = op ? op->xm : QString();
    const QString storedHash = op ? op->pwd : QString();
    cur_ime = op ? op->ime : QString();
    cur_qx = op ? op->qx : QString();
    cur_pwd.clear();

    // An account without a row has no stored hash, so it is refused with the
    // same message as a wrong password.
    const QString typed = edtpwd->text();
    if (!Passwords::verify(storedHash, typed)) {
        Dialogs::error(this, QStringLiteral("登陆口令不正确！"));
        edtpwd->setFocus();
        return;
    }
    // cur_pwd receives the typed text only once it matches the hash.
    cur_pwd = typed;

    // Hidden, not closed, since closeEvent would end the program.
    hide();
    runMainWindow();
    // The account is written only after a successful sign-in, once the main window has closed.
    guarded([] { IniFile(configFilePath()).writeString(kConfigSection, QStringLiteral("last_uid"), cur_uid); });
    // Start-up connects this signal queued to quit, so the loop ends after this handler returns.
    emit programEnds();
}

void Tfrmlogin::runMainWindow()
{
    // Owned here and deleted when exec returns; its constructor sets frmmain.
    std::unique_ptr<Tfrmmain> window(new Tfrmmain);
    window->exec();
}

void Tfrmlogin::btncloseClick()
{
    close();
}

void Tfrmlogin::imgcloseClick()
{
    // Ends the program without a close event on this window.
    emit programEnds();
}

void Tfrmlogin::Image1MouseMove(Qt::MouseButtons buttons, const QPoint &globalPos)
{
    // Moves with no left button held do nothing.
    if (!(buttons & Qt::LeftButton))
        return;
    // The window system moves the window as a title-bar drag does; where it
    // cannot (no window manager), the window follows the mouse itself.
    QWindow *handle = windowHandle();
    if (handle && handle->startSystemMove())
        return;
    // Example: a press at (500, 300) with the frame at (400, 250) stores (100, 50); the mouse at
    // (520, 310) then puts the frame at (420, 260).
    move(globalPos - m_dragOffset);
}

bool Tfrmlogin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Stored at every press for the fallback move; the press itself goes on to the label.
            m_dragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
        } else if (event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            guarded([&] { Image1MouseMove(me->buttons(), me->globalPosition().toPoint()); });
            return true;
        }
    } else if (watched == imgclose) {
        // The press is swallowed; the click acts on release, as a button's does, and a release
        // outside the label does nothing.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton && imgclose->rect().contains(me->position().toPoint()))
                guarded([this] { imgcloseClick(); });
            return true;
        }
    } else if (watched == cmbuid) {
        // Focus lost to the box's own drop-down list is ignored, so opening the list does not
        // refresh the name.
        if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            guarded([this] { cmbuidExit(); });
        } else if (event->type() == QEvent::KeyPress && !cmbuid->view()->isVisible()) {
            // Enter and Esc in the account box act as in the rest of the window.
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Only while the drop-down list is closed; with it open, Enter and Esc stay with the
            // list.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                btnlogin->click();
                return true;
            }
            if (key == Qt::Key_Escape) {
                btnclose->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrmlogin::keyPressEvent(QKeyEvent *event)
{
    // Esc presses 退出, whose click closes the window, instead of going to QDialog's reject.
    if (event->key() == Qt::Key_Escape) {
        btnclose->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tfrmlogin::reject()
{
    // Closing instead of hiding sends every reject through closeEvent and so ends the program.
    close();
}

void Tfrmlogin::closeEvent(QCloseEvent *event)
{
    // Every close is accepted and ends the program; no question is asked here.
    event->accept();
    emit programEnds();
}

void Tfrmlogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show moves the focus to the account box.
    if (m_firstShow) {
        m_firstShow = false;
        cmbuid->setFocus();
    }
}
