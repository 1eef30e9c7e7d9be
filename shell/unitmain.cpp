/*
 * Builds the maximized main window: a menu bar with three drop-down menus and three direct
 * commands, a stretched background picture and a status bar of fixed-width panes. Each menu
 * entry's object name is its permission key. FormCreate shows the signed-in operator from the cur_
 * globals and enables only the entries that operator holds, with 退出系统 always enabled. Every
 * command runs through bind and guarded, and each but 退出系统 opens another part's window with
 * openWindow. Closing asks for confirmation; an accepted close hides the window, which ends the
 * modal exec that the sign-in window runs.
 */
#include "shell/unitmain.h"

#include "admin/OperatorUnit.h"
#include "admin/UserParamUnit.h"
#include "admin/UserPowMngUnit.h"
#include "admin/rela_material_SetUnit.h"
#include "admin/unitdatabak.h"
#include "admin/unitinitia.h"
#include "platform/appsetup.h"
#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "records/unitPaperAppend.h"
#include "records/unitpaperaccount.h"
#include "records/unitpaperalter.h"
#include "records/unitpaperdelete.h"
#include "records/unitpaperfind.h"
#include "shell/AboutUnit.h"
#include "shell/appinfo.h"
#include "shell/dataunit.h"
#include "shell/pictures.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

// Replaced by each new main window; cleared only by that window's destructor.
Tfrmmain *frmmain = nullptr;

namespace {

QAction *command(QMenu *menu, const QString &name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    // The object name doubles as the permission key of the entry.
    a->setObjectName(name);
    return a;
}

QMenu *dropDown(QMenuBar *bar, const QString &name, const QString &caption)
{
    QMenu *m = bar->addMenu(caption);
    m->setObjectName(name);
    // The drop-down's entry in the bar gets the same name, so A10, A20 and A30 are permission keys
    // too.
    m->menuAction()->setObjectName(name);
    return m;
}

} // namespace

Tfrmmain::Tfrmmain(QWidget *parent) : QDialog(parent)
{
    frmmain = this;
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(AppInfo::productTitle);
    setWindowIcon(Pictures::programIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPixelSize(11);
        setFont(f);
    }
    resize(1064, 589);
    // Shown maximized; the size above is the one it has when restored.
    setWindowState(Qt::WindowMaximized);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFont(songti(12));
    // Drawn inside the window rather than as a platform menu bar, so the fonts and style sheets
    // apply.
    MainMenu1->setNativeMenuBar(false);
    layout->setMenuBar(MainMenu1);

    A10 = dropDown(MainMenu1, QStringLiteral("A10"), QStringLiteral("系统设置"));
    A11 = command(A10, QStringLiteral("A11"), QStringLiteral("用户设置"));
    A12 = command(A10, QStringLiteral("A12"), QStringLiteral("权限设置"));
    A13 = command(A10, QStringLiteral("A13"), QStringLiteral("字典设置"));
    A14 = command(A10, QStringLiteral("A14"), QStringLiteral("系统初始化"));
    A15 = command(A10, QStringLiteral("A15"), QStringLiteral("数据备份还原"));
    A20 = dropDown(MainMenu1, QStringLiteral("A20"), QStringLiteral("业务处理"));
    A21 = command(A20, QStringLiteral("A21"), QStringLiteral("新增缮证"));
    A22 = command(A20, QStringLiteral("A22"), QStringLiteral("修改缮证"));
    A23 = command(A20, QStringLiteral("A23"), QStringLiteral("删除缮证"));
    A30 = dropDown(MainMenu1, QStringLiteral("A30"), QStringLiteral("统计查询"));
    A31 = command(A30, QStringLiteral("A31"), QStringLiteral("缮证查询"));
    A32 = command(A30, QStringLiteral("A32"), QStringLiteral("业务统计"));
    N13 = MainMenu1->addAction(QStringLiteral("修改口令"));
    N13->setObjectName(QStringLiteral("N13"));
    N14 = MainMenu1->addAction(QStringLiteral("关于软件"));
    N14->setObjectName(QStringLiteral("N14"));
    N4 = MainMenu1->addAction(QStringLiteral("退出系统"));
    N4->setObjectName(QStringLiteral("N4"));
    // The drop-down look of the old program's menu drawing: sky-blue menus
    // with a 24-pixel column at the left, the selection on the desktop blue
    // in white, disabled commands in the inactive-caption colour.
    const QString menuLook = QStringLiteral(
        "QMenu { background-color: #a6caf0; border: 1px solid #0054e3; padding: 1px; }"
        "QMenu::item { color: black; background-color: transparent; padding: 3px 24px 3px 8px;"
        "  border-left: 24px solid #6f9fd8; }"
        "QMenu::item:selected { color: white; background-color: #004e98; border: 1px solid #3d95ff;"
        "  border-left: 24px solid #004e98; }"
        "QMenu::item:disabled { color: #7a96df; }"
        "QMenu::separator { height: 1px; background: #0054e3; margin: 2px 0 2px 24px; }");
    for (QMenu *m : {A10, A20, A30}) {
        m->setFont(songti(12));
        m->setStyleSheet(menuLook);
    }

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    // With sizes ignored, the 1280 x 768 picture neither sets nor limits the window's size and is
    // stretched to the space left.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Image1->setMinimumSize(0, 0);
    Image1->setPixmap(Pictures::mainBackground());
    // Stretch 1 gives the picture all the height but the 19-pixel status bar.
    layout->addWidget(Image1, 1);

    RzStatusBar1 = new QWidget(this);
    RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
    RzStatusBar1->setFixedHeight(19);
    layout->addWidget(RzStatusBar1);
    // Panes are laid left to right by width: 177, 80, 304, 67, 294 and 144, so the operator pane
    // starts at x 257 and all of them end at 1066.
    int left = 0;
    auto pane = [&](const QString &name, int width, const QColor &colour, const QString &text) {
        auto *p = new QLabel(text, RzStatusBar1);
        p->setObjectName(name);
        p->setFont(songti(12));
        p->setGeometry(left, 0, width, 19);
        p->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        p->setIndent(2);
        QPalette pal = p->palette();
        pal.setColor(QPalette::WindowText, colour);
        p->setPalette(pal);
        left += width;
        return p;
    };
    RzStatusPane1 = pane(QStringLiteral("RzStatusPane1"), 177, Qt::blue, AppInfo::makerNotice);
    RzStatusPane2 = pane(QStringLiteral("RzStatusPane2"), 80, Qt::black, QStringLiteral("当前操作员："));
    // Empty until FormCreate writes the operator into it.
    stpnl_optor = pane(QStringLiteral("stpnl_optor"), 304, Qt::blue, QString());
    RzStatusPane3 = pane(QStringLiteral("RzStatusPane3"), 67, Qt::black, QStringLiteral("技术支持："));
    RzStatusPane4 = pane(QStringLiteral("RzStatusPane4"), 294, Qt::blue, AppInfo::supportContact);
    RzStatusPane5 = pane(QStringLiteral("RzStatusPane5"), 144, Qt::blue,
                         QStringLiteral("网址：") + AppInfo::webAddress);

    // Until the permissions are read, only "退出系统" can be chosen.
    for (QAction *a : menuEntries())
        a->setEnabled(a == N4);

    bind(A11, &Tfrmmain::A11Click);
    bind(A12, &Tfrmmain::A12Click);
    bind(A13, &Tfrmmain::A13Click);
    bind(A14, &Tfrmmain::A14Click);
    bind(A15, &Tfrmmain::A15Click);
    bind(A21, &Tfrmmain::A21Click);
    bind(A22, &Tfrmmain::A22Click);
    bind(A23, &Tfrmmain::A23Click);
    bind(A31, &Tfrmmain::A31Click);
    bind(A32, &Tfrmmain::A32Click);
    bind(N13, &Tfrmmain::N13Click);
    bind(N14, &Tfrmmain::N14Click);
    bind(N4, &Tfrmmain::N4Click);

    // Runs after the widgets exist and reads the cur_ globals, so the sign-in must have filled
    // them before the window is made.
    guarded([this] { FormCreate(); });
}

Tfrmmain::~Tfrmmain()
{
    if (frmmain == this)
        frmmain = nullptr;
}

void Tfrmmain::bind(QAction *action, void (Tfrmmain::*handler)())
{
    // A pointer to member lets one lambda serve every bound command; each call goes through
    // guarded.
    connect(action, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

QList<QAction *> Tfrmmain::menuEntries() const
{
    QList<QAction *> entries;
    // Each top-level entry comes before its drop-down's commands; 修改口令, 关于软件 and 退出系统 have no menu
    // and add only themselves.
    for (QAction *top : MainMenu1->actions()) {
        entries.append(top);
        if (top->menu())
            entries.append(top->menu()->actions());
    }
    return entries;
}

void Tfrmmain::FormCreate()
{
    // Example: account ab with an empty name and ime reads "ab -  - ".
    stpnl_optor->setText(cur_uid + QStringLiteral(" - ") + cur_xm + QStringLiteral(" - ") + cur_ime);
    applyPermissions();
}

void Tfrmmain::applyPermissions()
{
    // One look at the account for the whole menu.
    const bool admin = isAdminAccount(cur_uid);
    for (QAction *a : menuEntries())
        a->setEnabled(a == N4 || operatorHolds(cur_qx, admin, a->objectName()));
}

// The windows of the other parts of the program are opened here.

void Tfrmmain::A11Click()
{
    openWindow<TOperatorFrm>();
}

void Tfrmmain::A12Click()
{
    openWindow<TUserPowMngFrm>();
}

void Tfrmmain::A13Click()
{
    openWindow<Trela_material_SetFrm>();
}

void Tfrmmain::A14Click()
{
    openWindow<Tfrminitia>();
}

void Tfrmmain::A15Click()
{
    openWindow<Tfrmdatabak>();
}

void Tfrmmain::A21Click()
{
    // The callback given to openWindow sets the shared appendmode to "add" for the entry window.
    openWindow<TfrmPaperAppend>([](TfrmPaperAppend *) { appendmode = QStringLiteral("add"); });
}

void Tfrmmain::A22Click()
{
    openWindow<Tfrmpaperalter>();
}

void Tfrmmain::A23Click()
{
    openWindow<Tfrmpaperdelete>();
}

void Tfrmmain::A31Click()
{
    openWindow<Tfrmpaperfind>();
}

void Tfrmmain::A32Click()
{
    openWindow<Tfrmpaperaccount>();
}

void Tfrmmain::N13Click()
{
    openWindow<TUserParamFrm>();
}

void Tfrmmain::N14Click()
{
    openWindow<TAboutBox>();
}

void Tfrmmain::N4Click()
{
    // The close goes through closeEvent and its question.
    close();
}

bool Tfrmmain::FormCloseQuery()
{
    // True only when the operator confirms the question.
    return Dialogs::ask(this, QStringLiteral("您真的要退出系统吗？"));
}

void Tfrmmain::closeEvent(QCloseEvent *event)
{
    bool mayClose = false;
    // mayClose stays false unless FormCloseQuery returns true, so otherwise the window stays open.
    guarded([&] { mayClose = FormCloseQuery(); });
    if (mayClose)
        event->accept(); // hiding ends the modal run
    else
        event->ignore();
}

void Tfrmmain::reject()
{
    // Any reject goes through closeEvent's question rather than hiding the window at once.
    close();
}

void Tfrmmain::keyPressEvent(QKeyEvent *event)
{
    // The window handles no keys: Esc does not close it.
    if (event->key() == Qt::Key_Escape) {
        // Accepted here, Esc never reaches QDialog's handler, which would call reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
