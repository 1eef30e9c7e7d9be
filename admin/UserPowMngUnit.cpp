/*
 * A permission window. The left tree lists the operators, without the admin row, each with a check
 * box. The right tree copies the main window's menu bar two levels deep. optor_uids and menu_keys
 * are matched by position to the nodes of the two trees, so FormCreate must build the menu tree
 * before FormShow fills the operators. Selecting an operator ticks the commands that its qx
 * grants. Save collects the ticked commands into one comma-led list and writes it to every ticked
 * operator, keeping any stored entries that this menu cannot show. m_readQx carries the value read
 * for each operator, so the store can refuse a row that was changed in the meantime.
 */
#include "admin/UserPowMngUnit.h"

#include "platform/appsetup.h"
#include "platform/checktree.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "shell/dataunit.h"
#include "shell/operatorstore.h"
#include "shell/unitlogin.h"
#include "shell/unitmain.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

// The uid of each operator node, in the same order as the root's children; the k-th child is
// optor_uids[k].
QStringList optor_uids;
// The objectName of each menu action, in the order FormCreate adds the nodes. Node p of
// TvMenuPow->nodes() has key p - 1, because node 0 is the root.
QStringList menu_keys;
// The qx of the operator last shown. It is empty when load finds no row.
QString optor_qx;

namespace {

constexpr int kClientWidth = 620;
constexpr int kClientHeight = 473;
// The group boxes get 473 - 19 = 454 pixels of height, and the right one gets 620 - 191 = 429 of
// width.
constexpr int kStatusHeight = 19;
constexpr int kLeftWidth = 191;
constexpr int kPanelHeight = 43;

// The #name selector applies the frame to this box alone, not to the trees or the panel inside it.
// margin-top leaves room for the title. The vertical layout stacks the tree and, on the right, the
// panel below it.
QGroupBox *groupBox(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(geometry);
    // Flat olive frame, navy caption.
    g->setStyleSheet(QStringLiteral("#%1 { border: 1px solid #808000; margin-top: 7px; }"
                                    "#%1::title { subcontrol-origin: margin; left: 8px; padding: 0 2px;"
                                    " color: #000080; }")
                         .arg(QLatin1String(name)));
    auto *layout = new QVBoxLayout(g);
    layout->setContentsMargins(3, 12, 3, 3);
    layout->setSpacing(0);
    return g;
}

// The root node is added here, so nodeAt(0) is always the root, and every later node goes below
// it.
CheckTree *checkTree(QGroupBox *box, const char *name, const QString &rootText)
{
    auto *t = new CheckTree(box);
    t->setObjectName(QLatin1String(name));
    t->setIndentation(19);
    t->setFrameShape(QFrame::StyledPanel);
    t->setFrameShadow(QFrame::Sunken);
    t->addNode(nullptr, rootText);
    box->layout()->addWidget(t);
    return t;
}

QPushButton *panelButton(QWidget *panel, const char *name, const QString &caption, int left)
{
    auto *b = new QPushButton(caption, panel);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(left, 8, 75, 25);
    b->setFont(songti(12));
    // Enter presses only a focused button (see keyPressEvent).
    b->setAutoDefault(false);
    return b;
}

// The width comes from adjustSize, so it fits the caption. The height is then fixed at 25 to match
// the buttons.
QCheckBox *panelCheckBox(QWidget *panel, const char *name, const QString &caption, int left)
{
    auto *c = new QCheckBox(caption, panel);
    c->setObjectName(QLatin1String(name));
    c->move(left, 8);
    c->adjustSize();
    c->resize(c->width(), 25);
    return c;
}

QLabel *statusPanel(QWidget *bar, const char *name, int left, int width)
{
    auto *p = new QLabel(bar);
    p->setObjectName(QLatin1String(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The panel is 18 pixels high and starts at y = 1, inside the 19-pixel bar.
    p->setGeometry(left, 1, width, kStatusHeight - 1);
    return p;
}

} // namespace

TUserPowMngFrm::TUserPowMngFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserPowMngFrm"));
    FormLook::setWindowFrame(this, kClientWidth, kClientHeight, QStringLiteral("权限设置"));
    setFont(songti(12));

    const int height = kClientHeight - kStatusHeight;
    RzGroupBox1 = groupBox(this, "RzGroupBox1", QStringLiteral("操作人员区"), QRect(0, 0, kLeftWidth, height));
    TvOptor = checkTree(RzGroupBox1, "TvOptor", QStringLiteral("全部操作人员"));
    // The selection stays visible when the tree loses the focus.
    QPalette p = TvOptor->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    TvOptor->setPalette(p);

    RzGroupBox2 = groupBox(this, "RzGroupBox2", QStringLiteral("显示设置区"),
                           QRect(kLeftWidth, 0, kClientWidth - kLeftWidth, height));
    TvMenuPow = checkTree(RzGroupBox2, "TvMenuPow", QStringLiteral("菜单权限项"));
    // The selection is hidden when the tree loses the focus.
    p = TvMenuPow->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    TvMenuPow->setPalette(p);
    buildPanel();

    StatusBar1 = new QWidget(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, height, kClientWidth, kStatusHeight);
    StatusPanel1 = statusPanel(StatusBar1, "StatusPanel1", 0, 200);
    StatusPanel2 = statusPanel(StatusBar1, "StatusPanel2", 202, 50);

    QWidget *order[] = {TvOptor, ChkBSelAll, ChkBExpand, BtnSave, BtnClose, TvMenuPow};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // This wraps any sender and signal into a call of a member handler under guarded. Signal
    // arguments are dropped.
    auto handle = [this](auto *sender, auto signal, void (TUserPowMngFrm::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    // currentItemChanged also fires when the selection moves by keyboard, so the arrow keys show
    // each operator's rights as a click would.
    handle(TvOptor, &QTreeWidget::currentItemChanged, &TUserPowMngFrm::TvOptorChange);
    // Ticking an operator is not selecting one: a click on a check box
    // leaves the commands shown as they are.
    connect(TvOptor, &CheckTree::treeClicked, this, [this](bool onCheckBox) {
        if (!onCheckBox)
            guarded([this] { TvOptorClick(); });
    });
    handle(TvMenuPow, &CheckTree::treeClicked, &TUserPowMngFrm::TvMenuPowClick);
    // Space on a command is used like a click on it.
    handle(TvMenuPow, &CheckTree::userToggled, &TUserPowMngFrm::TvMenuPowClick);
    handle(ChkBSelAll, &QCheckBox::clicked, &TUserPowMngFrm::ChkBSelAllClick);
    handle(ChkBExpand, &QCheckBox::clicked, &TUserPowMngFrm::ChkBExpandClick);
    handle(BtnSave, &QPushButton::clicked, &TUserPowMngFrm::BtnSaveClick);
    handle(BtnClose, &QPushButton::clicked, &TUserPowMngFrm::BtnCloseClick);

    TvOptor->setFocus();
    // FormCreate runs here, before the window is shown, so menu_keys exists when showEvent fills
    // the operators.
    guarded([this] { FormCreate(); });
    centreOverMainForm(this);
}

void TUserPowMngFrm::buildPanel()
{
    bsSkinPanel1 = new QFrame(RzGroupBox2);
    bsSkinPanel1->setObjectName(QStringLiteral("bsSkinPanel1"));
    bsSkinPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bsSkinPanel1->setFixedHeight(kPanelHeight);
    RzGroupBox2->layout()->addWidget(bsSkinPanel1);

    ChkBSelAll = panelCheckBox(bsSkinPanel1, "ChkBSelAll", QStringLiteral("全选&A"), 28);
    ChkBExpand = panelCheckBox(bsSkinPanel1, "ChkBExpand", QStringLiteral("展开&E"), 88);
    BtnSave = panelButton(bsSkinPanel1, "BtnSave", QStringLiteral("保存&S"), 256);
    BtnSave->setEnabled(false);
    BtnClose = panelButton(bsSkinPanel1, "BtnClose", QStringLiteral("退出&X"), 336);
}

void TUserPowMngFrm::FormCreate()
{
    QTreeWidgetItem *root = TvMenuPow->nodeAt(0);
    TvMenuPow->clearChildren(root);
    menu_keys.clear();
    // Without a main form only the root is left and menu_keys stays empty.
    if (frmmain) {
        // Each menu-bar entry, then its items; levels below are not copied.
        for (QAction *entry : frmmain->MainMenu1->actions()) {
            QTreeWidgetItem *group = TvMenuPow->addNode(root, entry->text());
            // The menu-bar entry gets a key as well, so a group node is a permission in its own
            // right.
            menu_keys.append(entry->objectName());
            if (!entry->menu())
                continue;
            for (QAction *item : entry->menu()->actions()) {
                // Separators get neither a node nor a key, which keeps the two in step.
                if (item->isSeparator())
                    continue;
                TvMenuPow->addNode(group, item->text());
                menu_keys.append(item->objectName());
            }
        }
    }
    TvMenuPow->fullCollapse();
}

void TUserPowMngFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events that come from the window system, such as a restore from the taskbar, are
    // spontaneous. Only a show made by the program reloads the operators, so ticks already made
    // are not lost.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TUserPowMngFrm::FormShow()
{
    RefreshOptorItem();
}

void TUserPowMngFrm::RefreshOptorItem()
{
    QTreeWidgetItem *root = TvOptor->nodeAt(0);
    TvOptor->clearChildren(root);
    optor_uids.clear();
    m_readQx.clear();
    // A shared query; it is closed once the rows have been read.
    Query *q = datam->quy2;
    OperatorStore(datam->kvxDB).listExceptAdmin(q);
    for (; !q->eof(); q->next()) {
        TvOptor->addNode(root, q->fieldByName(QStringLiteral("xm")).asString());
        const QString uid = q->fieldByName(QStringLiteral("uid")).asString();
        optor_uids.append(uid);
        // This records the qx as read, for the change check in BtnSaveClick.
        m_readQx.insert(uid, q->fieldByName(QStringLiteral("qx")).value());
    }
    q->close();
    // The operators appear when the user expands the root.
    root->setExpanded(false);
}

void TUserPowMngFrm::RefreshDispOptorPow(const QString &uid)
{
    RowImage read;
    const std::optional<Operator> row = OperatorStore(datam->kvxDB).load(uid, &read);
    optor_qx = row ? row->qx : QString();
    // m_readQx is refreshed only when the loaded row carries exactly this uid. Otherwise the value
    // read by the list stays.
    if (row && row->uid == uid)
        m_readQx.insert(uid, read.value(QStringLiteral("qx")));
    // Each node by itself: a group shows its own key, whatever its items show.
    const QList<QTreeWidgetItem *> nodes = TvMenuPow->nodes();
    // The loop starts at 1 to skip the root; node p is checked against menu_keys[p - 1].
    for (int p = 1; p < nodes.size(); ++p)
        CheckTree::setState(nodes[p], permissionGranted(optor_qx, menu_keys.value(p - 1)) ? CheckTree::Ticked
                                                                                            : CheckTree::Unticked);
    TvMenuPow->fullExpand();
}

QString TUserPowMngFrm::GetModulePow() const
{
    QString qx;
    const QList<QTreeWidgetItem *> nodes = TvMenuPow->nodes();
    // Any state other than Unticked counts. Each key is written with a leading comma: ticks on
    // keys a and b give ",a,b".
    for (int p = 1; p < nodes.size() && p - 1 < menu_keys.size(); ++p)
        if (CheckTree::state(nodes[p]) != CheckTree::Unticked)
            qx += QLatin1Char(',') + menu_keys[p - 1];
    return qx;
}

void TUserPowMngFrm::TvOptorClick()
{
    QTreeWidgetItem *node = TvOptor->currentItem();
    // Only level-1 nodes are operators; a click on the root does nothing.
    if (!node || CheckTree::level(node) != 1)
        return;
    // The position among the siblings indexes optor_uids. The check covers a tree and a list that
    // differ in length.
    const int k = TvOptor->indexAmongSiblings(node);
    if (k < 0 || k >= optor_uids.size())
        return;
    RefreshDispOptorPow(optor_uids[k]);
}

void TUserPowMngFrm::TvOptorChange()
{
    TvOptorClick();
}

void TUserPowMngFrm::enableSaveWhenOperatorTicked()
{
    // Save is enabled once the operator root is in any state other than Unticked. Nothing in this
    // window disables it again.
    if (CheckTree::state(TvOptor->nodeAt(0)) != CheckTree::Unticked)
        BtnSave->setEnabled(true);
}

void TUserPowMngFrm::ChkBSelAllClick()
{
    enableSaveWhenOperatorTicked();
    // Every node is set, the root included, to match the box.
    const CheckTree::State s = ChkBSelAll->isChecked() ? CheckTree::Ticked : CheckTree::Unticked;
    for (QTreeWidgetItem *node : TvMenuPow->nodes())
        CheckTree::setState(node, s);
}

void TUserPowMngFrm::ChkBExpandClick()
{
    if (ChkBExpand->isChecked())
        TvMenuPow->fullExpand();
    else
        TvMenuPow->fullCollapse();
}

void TUserPowMngFrm::TvMenuPowClick()
{
    enableSaveWhenOperatorTicked();
}

QStringList TUserPowMngFrm::tickedAccounts() const
{
    QStringList uids;
    QTreeWidgetItem *root = TvOptor->nodeAt(0);
    // Only fully Ticked operators are written. The loop stops at the shorter of the tree and the
    // list.
    for (int k = 0; k < root->childCount() && k < optor_uids.size(); ++k)
        if (CheckTree::state(root->child(k)) == CheckTree::Ticked)
            uids.append(optor_uids[k]);
    return uids;
}

void TUserPowMngFrm::BtnSaveClick()
{
    const QStringList uids = tickedAccounts();
    if (uids.isEmpty()) {
        Dialogs::message(this, QStringLiteral("请先勾选要设置权限的操作员。"), Dialogs::Icon::Warning);
        return;
    }
    const QString shown = GetModulePow();
    QList<OperatorStore::PermissionWrite> writes;
    for (const QString &uid : uids)
        writes.append({uid, permissionsFor(uid, shown), m_readQx.value(uid)});
    const OperatorStore::PermissionsSaved saved = OperatorStore(datam->kvxDB).setPermissions(writes);
    if (!saved.changed.isEmpty()) {
        // Nothing was stored; the ticks stay as they are.
        Dialogs::error(this, QStringLiteral("保存失败，操作员 %1 的权限已被其他用户修改，本次没有保存，请关闭后重新打开！")
                                 .arg(saved.changed.join(QStringLiteral("、"))));
        return;
    }
    // Operators that were stored take the written qx as their new "read" value, so a second save
    // compares against it. Missing operators keep the old value.
    for (const OperatorStore::PermissionWrite &w : writes)
        if (!saved.missing.contains(w.uid))
            m_readQx.insert(w.uid, w.qx);
    const QString done = QStringLiteral("已保存 %1 位操作员的权限。").arg(saved.saved);
    if (saved.missing.isEmpty()) {
        Dialogs::info(this, done);
        return;
    }
    Dialogs::message(this,
                     done + QStringLiteral("\n\n操作员 %1 已不存在（可能已被其他用户删除），其权限没有保存。")
                                .arg(saved.missing.join(QStringLiteral("、"))),
                     Dialogs::Icon::Warning);
}

// An entry names a command when it contains any key as a substring. Example: with keys "N1" and
// "N2", a stored ",N1,X9" and shown ",N2", the result is ",N2,X9". X9 is kept, and N1 is left to
// the ticks.
QString TUserPowMngFrm::permissionsFor(const QString &uid, const QString &shown) const
{
    // An entry that names no command of this menu (left by another version
    // of the program) cannot be shown as a tick, so it stays as stored; one
    // that holds a command's key would grant that command, so the ticks
    // decide it.
    QString qx = shown;
    for (const QString &entry : m_readQx.value(uid).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const bool namesCommand = std::any_of(menu_keys.cbegin(), menu_keys.cend(),
                                              [&](const QString &key) { return entry.contains(key); });
        if (!namesCommand)
            qx += QLatin1Char(',') + entry;
    }
    return qx;
}

void TUserPowMngFrm::BtnCloseClick()
{
    // The call goes to QDialog::reject directly, because the reject override below calls this
    // handler again.
    QDialog::reject();
}

void TUserPowMngFrm::reject()
{
    // Esc and the close box work as "退出".
    guarded([this] { BtnCloseClick(); });
}

void TUserPowMngFrm::keyPressEvent(QKeyEvent *event)
{
    // Enter presses a focused button, as Windows does; elsewhere nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on any widget but an enabled, focused push button is swallowed. QDialog never gets
        // it, so no default button is pressed.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()); b && b->isEnabled())
            b->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
