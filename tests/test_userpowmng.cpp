// The menu-permission window: the operator tree, the command tree copied
// from the main menu, showing and building permission strings, the save
// button's enabling rule, and saving for the ticked operators up to their
// next sign-in.
#include "admin/UserPowMngUnit.h"
#include "platform/checktree.h"
#include "platform/passwords.h"
#include "shell/unitlogin.h"
#include "shell/unitmain.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The sixteen permission keys in menu order. commandTreeCopiesMenu checks menu_keys against this
// list, which fixes the letter positions in commandStates and the node indices in commandNode.
const QStringList kAllKeys = {"A10", "A11", "A12", "A13", "A14", "A15", "A20", "A21",
                              "A22", "A23", "A30", "A31", "A32", "N13", "N14", "N4"};
// The same sixteen keys, each led by a comma, as a full grant is stored. It serves both as stored
// input and as the expected result of GetModulePow.
const QString kAllString = ",A10,A11,A12,A13,A14,A15,A20,A21,A22,A23,A30,A31,A32,N13,N14,N4";

// Inserts an account with its password hashed through Passwords::hash. qx is the stored permission
// string and defaults to an empty QString.
void addOperator(const TestDatabase &db, const QString &uid, const QString &xm, const QString &qx = QString(),
                 const QString &pwd = "1")
{
    // Values bind in column order uid, xm, pwd, qx; the ime column is fixed by the literal.
    db.exec("insert into usr(uid,xm,pwd,ime,qx) values(?,?,?,'--无--',?)", {uid, xm, Passwords::hash(pwd), qx});
}

// One letter per command node after the root: '-' unticked, 'x' ticked, '~' partly.
QString commandStates(const TUserPowMngFrm &w)
{
    QString s;
    const auto nodes = w.TvMenuPow->nodes();
    // Starts at 1 to skip the root, so the 17 nodes give 16 letters, letter p-1 for node p in
    // kAllKeys order. For ",A20,A21", A20 is key 6 and so node 7, giving "------xx--------".
    for (int p = 1; p < nodes.size(); ++p)
        s += CheckTree::state(nodes[p]) == CheckTree::Ticked         ? 'x'
             : CheckTree::state(nodes[p]) == CheckTree::PartlyTicked ? '~'
                                                                      : '-';
    return s;
}

QTreeWidgetItem *operatorNode(const TUserPowMngFrm &w, int k)
{
    // k counts the root's children, which are listed by account. With threeOperators, 0 is li, 1
    // is wang and 2 is zhang.
    return w.TvOptor->nodeAt(0)->child(k);
}

// The command node of a permission key.
QTreeWidgetItem *commandNode(const TUserPowMngFrm &w, const QString &key)
{
    // The shift by one skips the root: A10, index 0 in menu_keys, is node 1. A key not in
    // menu_keys gives index -1 and so the root.
    return w.TvMenuPow->nodeAt(int(menu_keys.indexOf(key)) + 1);
}

void clickCheckBox(CheckTree *tree, QTreeWidgetItem *node)
{
    // Scrolling first keeps the box inside the viewport. Clicking the centre of checkBoxRect
    // toggles the tick instead of only selecting the row.
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->checkBoxRect(node).center());
}

void select(CheckTree *tree, QTreeWidgetItem *node)
{
    tree->scrollToItem(node);
    const QRect r = tree->visualItemRect(node);
    // Clicks 4 pixels in from the row's right edge, away from the check box, so the node becomes
    // current without its tick changing.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
}

QStringList enabledKeys(const Tfrmmain &w)
{
    QStringList keys;
    // Object names of the enabled menu entries, in menuEntries order;
    // savedCommandsApplyAtNextSignIn compares them with permission keys.
    for (QAction *a : w.menuEntries())
        if (a->isEnabled())
            keys << a->objectName();
    return keys;
}

// A main window for the permission window to copy its menu from.
struct Opened {
    // Declared first, so it exists before the callback fills it and is destroyed last, after both
    // windows.
    TestDatabase db;
    std::unique_ptr<Tfrmmain> main;
    // Members are destroyed in reverse order, so this window goes before the main window it was
    // built from.
    std::unique_ptr<TUserPowMngFrm> w;
    explicit Opened(const std::function<void(const TestDatabase &)> &fill = {})
    {
        // Runs before either window is constructed, so the rows it adds are already there when the
        // windows read the table.
        if (fill)
            fill(db);
        cur_uid = "admin";
        main = std::make_unique<Tfrmmain>();
        w = std::make_unique<TUserPowMngFrm>(main.get());
        w->show();
        w->activateWindow();
        // A failing QVERIFY records the failure and returns from the constructor early, leaving
        // the tree below unexpanded.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The operator root starts collapsed, as layoutAndStartingState checks. Expanding it gives
        // the operator rows the visible rectangles that select and clickCheckBox click on.
        w->TvOptor->nodeAt(0)->setExpanded(true);
    }
};

void threeOperators(const TestDatabase &db)
{
    // Sorted by account, these come out as li, wang, zhang, with li's string empty.
    addOperator(db, "zhang", "张三", ",A20,A21");
    addOperator(db, "li", "李四", "");
    addOperator(db, "wang", "王五", ",A11,N4");
}

} // namespace

class UserPowMngTest : public QObject {
    Q_OBJECT
private slots:
    void layoutAndStartingState()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        QCOMPARE(w.windowTitle(), QString("权限设置"));
        QCOMPARE(w.size(), QSize(620, 473));
        QCOMPARE(w.RzGroupBox1->geometry(), QRect(0, 0, 191, 454));
        QCOMPARE(w.RzGroupBox2->geometry(), QRect(191, 0, 429, 454));
        QCOMPARE(w.RzGroupBox1->title(), QString("操作人员区"));
        QCOMPARE(w.RzGroupBox2->title(), QString("显示设置区"));
        QCOMPARE(w.ChkBSelAll->text(), QString("全选&A"));
        QCOMPARE(w.ChkBExpand->text(), QString("展开&E"));
        QCOMPARE(w.BtnSave->text(), QString("保存&S"));
        QCOMPARE(w.BtnClose->text(), QString("退出&X"));
        // Save starts disabled, before any operator or command has changed.
        QVERIFY(!w.BtnSave->isEnabled());
        QCOMPARE(w.StatusBar1->geometry(), QRect(0, 454, 620, 19));
        QCOMPARE(w.StatusPanel1->width(), 200);
        QCOMPARE(w.StatusPanel2->width(), 50);
        QVERIFY(w.StatusPanel1->text().isEmpty() && w.StatusPanel2->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), w.TvOptor);
        // Tab skips the disabled "保存&S".
        for (QWidget *next : std::initializer_list<QWidget *>{w.ChkBSelAll, w.ChkBExpand, w.BtnClose, w.TvMenuPow,
                                                              w.TvOptor}) {
            // Each Tab moves one step: check boxes, close button, command tree, then back to the
            // operator tree, passing over the disabled BtnSave.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Both trees start from their collapsed roots.
        TUserPowMngFrm fresh(o.main.get());
        fresh.show();
        QVERIFY(!fresh.TvOptor->nodeAt(0)->isExpanded());
        QVERIFY(!fresh.TvMenuPow->nodeAt(0)->isExpanded());
        QCOMPARE(fresh.TvOptor->nodeAt(0)->childCount(), 3);
    }

    void commandTreeCopiesMenu()
    {
        Opened o;
        TUserPowMngFrm &w = *o.w;
        // One root plus the 16 keys.
        QCOMPARE(w.TvMenuPow->nodeCount(), 17);
        QCOMPARE(menu_keys, kAllKeys);
        QStringList texts;
        for (QTreeWidgetItem *n : w.TvMenuPow->nodes())
            texts << QString(CheckTree::level(n), '+') + n->text(0);
        QCOMPARE(texts, QStringList({"菜单权限项", "+系统设置", "++用户设置", "++权限设置", "++字典设置",
                                     "++系统初始化", "++数据备份还原", "+业务处理", "++新增缮证", "++修改缮证",
                                     "++删除缮证", "+统计查询", "++缮证查询", "++业务统计", "+修改口令",
                                     "+关于软件", "+退出系统"}));
        // No operator is selected yet, so every command starts unticked.
        QCOMPARE(commandStates(w), QString(16, '-'));
    }

    void operatorTree()
    {
        Opened o([](const TestDatabase &db) {
            addOperator(db, "zhang", "张三", ",A21");
            // "ADMIN" is left out as admin in another case, while "Admin2" below is kept. Only the
            // whole account matches, not a prefix.
            addOperator(db, "ADMIN", "另一个管理员");
            addOperator(db, "li2", "李四", ",A31");
            addOperator(db, "li", "李四", ",A13");
            addOperator(db, "Admin2", "王五");
        });
        TUserPowMngFrm &w = *o.w;
        QTreeWidgetItem *root = w.TvOptor->nodeAt(0);
        QCOMPARE(root->text(0), QString("全部操作人员"));
        QStringList names;
        for (int k = 0; k < root->childCount(); ++k)
            names << root->child(k)->text(0);
        // Names shown, ordered by account; "admin" in any letter case left out.
        QCOMPARE(names, QStringList({"王五", "李四", "李四", "张三"}));
        // optor_uids runs parallel to the rows, so row k maps to account k even where two rows
        // show the same name.
        QCOMPARE(optor_uids, QStringList({"Admin2", "li", "li2", "zhang"}));
        // Two operators with one name each show their own commands.
        select(w.TvOptor, operatorNode(w, 1));
        // Both rows read "李四", yet each shows its own string, because the lookup goes by row
        // position rather than by name.
        QCOMPARE(optor_qx, QString(",A13"));
        select(w.TvOptor, operatorNode(w, 2));
        QCOMPARE(optor_qx, QString(",A31"));
        // Rebuilt from the ticks, the string equals the one read.
        QCOMPARE(w.GetModulePow(), QString(",A31"));
    }

    void selectingShowsPermissions_data()
    {
        QTest::addColumn<QString>("qx");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("built");
        QTest::newRow("empty string") << "" << "----------------" << "";
        // A stored item does not tick its group: A11 shows ticked while A10 stays unticked.
        QTest::newRow("item without its group") << ",A11" << "-x--------------" << ",A11";
        // A stored group key ticks the group alone; A21 to A23 stay unticked.
        QTest::newRow("group without its items") << ",A20" << "------x---------" << ",A20";
        QTest::newRow("everything") << kAllString << "xxxxxxxxxxxxxxxx" << kAllString;
        // Known keys come back in menu order, each once; others are dropped.
        QTest::newRow("stored in any order") << ",N4,A21,X99,A21,a13,A20" << "------xx-------x" << ",A20,A21,N4";
    }
    void selectingShowsPermissions()
    {
        QFETCH(QString, qx);
        QFETCH(QString, states);
        QFETCH(QString, built);
        Opened o([&](const TestDatabase &db) {
            // Operator "a" holds every key, so moving to "b" must clear every tick the first
            // selection set.
            addOperator(db, "a", "甲", kAllString);
            addOperator(db, "b", "乙", qx);
        });
        TUserPowMngFrm &w = *o.w;
        select(w.TvOptor, operatorNode(w, 0));
        // The root is set partly ticked and the tree collapsed, so the checks below can tell that
        // showing an operator leaves the root's state but expands the tree.
        CheckTree::setState(w.TvMenuPow->nodeAt(0), CheckTree::PartlyTicked);
        w.TvMenuPow->collapseAll();
        // Arrow keys select as well.
        w.TvOptor->setFocus();
        // Down moves the current item from row 0 to row 1, and that alone loads b's string.
        QTest::keyClick(w.TvOptor, Qt::Key_Down);
        QCOMPARE(w.TvOptor->currentItem(), operatorNode(w, 1));
        QCOMPARE(optor_qx, qx);
        QCOMPARE(commandStates(w), states);
        // The root keeps its state; the tree is expanded.
        QCOMPARE(CheckTree::state(w.TvMenuPow->nodeAt(0)), CheckTree::PartlyTicked);
        for (QTreeWidgetItem *n : w.TvMenuPow->nodes())
            QVERIFY(n->childCount() == 0 || n->isExpanded());
        QCOMPARE(w.GetModulePow(), built);
    }

    void rootAndMissingAccount()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        select(w.TvOptor, operatorNode(w, 2)); // zhang
        // zhang's ",A20,A21" ticks letters 6 and 7.
        QCOMPARE(commandStates(w), QString("------xx--------"));
        // The root shows nothing of its own.
        select(w.TvOptor, w.TvOptor->nodeAt(0));
        QCOMPARE(optor_qx, QString(",A20,A21"));
        QCOMPARE(commandStates(w), QString("------xx--------"));
        // An account removed meanwhile reads as granting nothing.
        o.db.exec("delete from usr where uid='li'");
        select(w.TvOptor, operatorNode(w, 0));
        QCOMPARE(optor_qx, QString());
        QCOMPARE(commandStates(w), QString(16, '-'));
    }

    void tickingAnOperatorKeepsTheCommandsShown()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        select(w.TvOptor, operatorNode(w, 2)); // zhang
        // Ticking A31 makes its group A30 partly ticked, and the group's key then shows up in
        // GetModulePow.
        clickCheckBox(w.TvMenuPow, commandNode(w, "A31"));
        // Ticking an operator's box moves neither the current item nor the command ticks.
        clickCheckBox(w.TvOptor, operatorNode(w, 0));
        QCOMPARE(w.TvOptor->currentItem(), operatorNode(w, 2));
        QCOMPARE(w.GetModulePow(), QString(",A20,A21,A30,A31"));
    }

    void selectAllAndExpand()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        select(w.TvOptor, operatorNode(w, 1)); // wang
        // "全选&A" ticks every command and the root, but optor_qx keeps the string read at
        // selection.
        QTest::mouseClick(w.ChkBSelAll, Qt::LeftButton);
        QVERIFY(w.ChkBSelAll->isChecked());
        QCOMPARE(commandStates(w), QString(16, 'x'));
        QCOMPARE(CheckTree::state(w.TvMenuPow->nodeAt(0)), CheckTree::Ticked);
        QCOMPARE(w.GetModulePow(), kAllString);
        // A second click unticks everything, the root included.
        QTest::mouseClick(w.ChkBSelAll, Qt::LeftButton);
        QCOMPARE(commandStates(w), QString(16, '-'));
        QCOMPARE(CheckTree::state(w.TvMenuPow->nodeAt(0)), CheckTree::Unticked);
        QCOMPARE(w.GetModulePow(), QString());
        // The operator shown stays.
        QCOMPARE(w.TvOptor->currentItem(), operatorNode(w, 1));
        QCOMPARE(optor_qx, QString(",A11,N4"));

        // Collapsed first, so the expand box must open every level again.
        w.TvMenuPow->collapseAll();
        // Alt and the underlined letter press the control (after its short animation).
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(w.ChkBExpand->isChecked());
        // A30 is a group below the root, so expanding reaches nested nodes as well.
        QVERIFY(w.TvMenuPow->nodeAt(0)->isExpanded() && commandNode(w, "A30")->isExpanded());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(!w.ChkBExpand->isChecked());
        QVERIFY(!w.TvMenuPow->nodeAt(0)->isExpanded() && !commandNode(w, "A30")->isExpanded());
    }

    void partlyTickedGroupContributesItsKey()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        select(w.TvOptor, operatorNode(w, 0)); // li, nothing granted
        // Ticking only A11 leaves its group A10 partly ticked, and the partly ticked group adds
        // ",A10" ahead of ",A11".
        clickCheckBox(w.TvMenuPow, commandNode(w, "A11"));
        QCOMPARE(CheckTree::state(commandNode(w, "A10")), CheckTree::PartlyTicked);
        QCOMPARE(w.GetModulePow(), QString(",A10,A11"));
    }

    void saveEnablingRule()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        // Commands alone, by click, Space or "全选&A": no operator ticked.
        clickCheckBox(w.TvMenuPow, commandNode(w, "A10"));
        QTest::mouseClick(w.ChkBSelAll, Qt::LeftButton);
        w.TvMenuPow->setFocus();
        QTest::keyClick(w.TvMenuPow, Qt::Key_Space);
        // None of the three ways of changing commands enables Save while no operator is ticked.
        QVERIFY(!w.BtnSave->isEnabled());
        // Ticking an operator alone does not enable it.
        clickCheckBox(w.TvOptor, operatorNode(w, 1));
        QVERIFY(!w.BtnSave->isEnabled());
        // A click in the command tree then does, even on no node.
        QTest::mouseClick(w.TvMenuPow->viewport(), Qt::LeftButton, {}, QPoint(200, 380));
        QVERIFY(w.BtnSave->isEnabled());
        // It stays enabled when the operators are unticked again.
        clickCheckBox(w.TvOptor, operatorNode(w, 1));
        QTest::mouseClick(w.TvMenuPow->viewport(), Qt::LeftButton, {}, QPoint(200, 380));
        // Once enabled, Save is not disabled again, even with no operator ticked.
        QVERIFY(w.BtnSave->isEnabled());

        // "全选&A" enables it too; with no operator listed, the root counts.
        Opened none;
        QVERIFY(!none.w->BtnSave->isEnabled());
        clickCheckBox(none.w->TvOptor, none.w->TvOptor->nodeAt(0));
        QVERIFY(!none.w->BtnSave->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(none.w->BtnSave->isEnabled());
    }

    void saveStoresForTickedOperatorsOnly()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        DialogRecorder dialogs;
        // zhang is shown, so the command ticks start from ",A20,A21". zhang himself is never
        // ticked, so his row stays unchanged.
        select(w.TvOptor, operatorNode(w, 2)); // zhang: ,A20,A21
        clickCheckBox(w.TvOptor, operatorNode(w, 0)); // li
        clickCheckBox(w.TvOptor, operatorNode(w, 1)); // wang
        clickCheckBox(w.TvMenuPow, commandNode(w, "N13"));
        clickCheckBox(w.TvMenuPow, commandNode(w, "A22"));
        // Unticking A21 leaves A22 ticked, so A20 is partly ticked and still stored. li and wang
        // both get ",A20,A22,N13".
        clickCheckBox(w.TvMenuPow, commandNode(w, "A21")); // A20 stays partly ticked
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        // The count in the message is the number of ticked operators stored, here 2.
        QTRY_COMPARE(dialogs.texts(), QStringList({"已保存 2 位操作员的权限。"}));
        QCOMPARE(dialogs.shown.last().icon, Dialogs::Icon::Information);
        QCOMPARE(o.db.rows("select uid,qx from usr order by uid"),
                 QList<QVariantList>({{"admin", ""}, {"li", ",A20,A22,N13"}, {"wang", ",A20,A22,N13"},
                                      {"zhang", ",A20,A21"}}));
        // Nothing is stored without a ticked operator.
        clickCheckBox(w.TvOptor, w.TvOptor->nodeAt(0));
        // Ticking and then unticking the root leaves no operator ticked, while Save stays enabled
        // from before.
        clickCheckBox(w.TvOptor, w.TvOptor->nodeAt(0));
        QVERIFY(w.BtnSave->isEnabled());
        dialogs.clear();
        w.BtnSave->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Warning);
        // The single warning comes with no write; li keeps the string from the first save.
        QCOMPARE(o.db.scalar("select qx from usr where uid='li'"), QVariant(",A20,A22,N13"));
    }

    // An operator ticked here and deleted meanwhile by another copy of the
    // program: the save names the account it could not store.
    void saveNamesAnOperatorDeletedMeanwhile()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        DialogRecorder dialogs;
        clickCheckBox(w.TvOptor, operatorNode(w, 0)); // li
        clickCheckBox(w.TvOptor, operatorNode(w, 1)); // wang
        clickCheckBox(w.TvMenuPow, commandNode(w, "N13"));
        // The delete goes through a separate connection after the window read the rows, so the
        // window still lists wang.
        o.db.execElsewhere("delete from usr where uid='wang'");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Warning);
        // li is stored, and the message names wang, with a Warning icon instead of Information.
        QCOMPARE(dialogs.shown[0].text, QString("已保存 1 位操作员的权限。\n\n"
                                                "操作员 wang 已不存在（可能已被其他用户删除），其权限没有保存。"));
        QCOMPARE(o.db.scalar("select qx from usr where uid='li'"), QVariant(",N13"));
    }

    // Another copy of the program changes a ticked operator's permissions
    // after this window read them: nothing at all is stored and the clerk is
    // told whose; an operator not ticked does not matter. Shown again (read
    // afresh), the operator's permissions are stored.
    void saveOfPermissionsChangedMeanwhile()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        DialogRecorder dialogs;
        clickCheckBox(w.TvOptor, operatorNode(w, 0)); // li
        clickCheckBox(w.TvOptor, operatorNode(w, 1)); // wang
        clickCheckBox(w.TvMenuPow, commandNode(w, "N13"));
        o.db.execElsewhere("update usr set qx=',A30' where uid='wang'");
        // zhang's change does not matter because zhang is not ticked; wang's change alone refuses
        // the whole save, so li stays empty too.
        o.db.execElsewhere("update usr set qx=',A31' where uid='zhang'");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(dialogs.texts(),
                     QStringList{"保存失败，操作员 wang 的权限已被其他用户修改，本次没有保存，请关闭后重新打开！"});
        // A refused save uses the Error icon, unlike the Warning for a deleted account.
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
        QCOMPARE(o.db.rows("select uid,qx from usr order by uid"),
                 QList<QVariantList>({{"admin", ""}, {"li", ""}, {"wang", ",A30"}, {"zhang", ",A31"}}));

        dialogs.clear();
        // Selecting wang reads ",A30" afresh, which ticks group A30 alone; N13 is then added for
        // both ticked operators.
        select(w.TvOptor, operatorNode(w, 1));
        QCOMPARE(optor_qx, QString(",A30"));
        clickCheckBox(w.TvMenuPow, commandNode(w, "N13"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        // After the fresh read the same two-operator save goes through, and zhang, still unticked,
        // keeps ",A31".
        QTRY_COMPARE(dialogs.texts(), QStringList({"已保存 2 位操作员的权限。"}));
        QCOMPARE(o.db.rows("select uid,qx from usr order by uid"),
                 QList<QVariantList>({{"admin", ""}, {"li", ",A30,N13"}, {"wang", ",A30,N13"}, {"zhang", ",A31"}}));
    }

    // Entries of a stored string that name no command of this menu (from
    // another version of the program) cannot be shown as ticks: a save keeps
    // them. An entry that holds a command's key is the ticks' to decide.
    void saveKeepsEntriesTheTreeCannotShow()
    {
        Opened o([](const TestDatabase &db) {
            // li's string holds entries that match no menu key beside real ones; wang's holds only
            // Y1.
            addOperator(db, "li", "李四", ",A20,A21,X99,A100");
            addOperator(db, "wang", "王五", ",Y1");
        });
        TUserPowMngFrm &w = *o.w;
        DialogRecorder dialogs;
        select(w.TvOptor, operatorNode(w, 0)); // li
        // li is both shown and ticked, so the ticks start from li's stored string and apply to
        // both operators.
        clickCheckBox(w.TvOptor, operatorNode(w, 0));
        clickCheckBox(w.TvOptor, operatorNode(w, 1));
        clickCheckBox(w.TvMenuPow, commandNode(w, "A22"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(dialogs.texts(), QStringList({"已保存 2 位操作员的权限。"}));
        // X99 and Y1, which name no command, stay with their own operator after the save.
        QCOMPARE(o.db.rows("select uid,qx from usr where uid<>'admin' order by uid"),
                 QList<QVariantList>({{"li", ",A10,A20,A21,A22,X99"}, {"wang", ",A10,A20,A21,A22,Y1"}}));
    }

    void closingStoresNothing()
    {
        Opened o(threeOperators);
        TUserPowMngFrm &w = *o.w;
        DialogRecorder dialogs;
        clickCheckBox(w.TvOptor, operatorNode(w, 0));
        QTest::mouseClick(w.ChkBSelAll, Qt::LeftButton);
        // Escape hides the window without a dialog; it is shown again below so the close button
        // can be tried too.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        w.show();
        QTest::mouseClick(w.BtnClose, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QVERIFY(dialogs.shown.isEmpty());
        // Neither Escape nor "退出&X" stores the ticks set above, so li's string stays empty.
        QCOMPARE(o.db.scalar("select qx from usr where uid='li'"), QVariant(""));
    }

    void savedCommandsApplyAtNextSignIn()
    {
        TestDatabase db;
        addOperator(db, "zhang", "张三", "", "pw");
        addOperator(db, "li", "李四", ",A21", "pw");
        DialogRecorder dialogs;

        // Tfrmmain runs modally from the login click. The zero-delay timer queued before the click
        // fires inside that modal loop, and closing the main window lets click return; seen proves
        // the callback ran.
        auto signIn = [&](const QString &uid, const QString &pwd, const std::function<void(Tfrmmain *)> &inside) {
            Tfrmlogin login;
            login.show();
            login.cmbuid->setEditText(uid);
            login.edtpwd->setText(pwd);
            bool seen = false;
            QTimer::singleShot(0, [&] {
                auto *main = qobject_cast<Tfrmmain *>(QApplication::activeModalWidget());
                QVERIFY(main);
                seen = true;
                inside(main);
                main->close();
            });
            login.btnlogin->click();
            QVERIFY(seen);
        };

        // admin opens "权限设置" and grants zhang the query commands.
        bool saved = false;
        signIn("admin", "", [&](Tfrmmain *main) {
            // Queued before A12 is triggered, so it runs once the permission window is the active
            // modal widget.
            QTimer::singleShot(0, [&] {
                auto *w = qobject_cast<TUserPowMngFrm *>(QApplication::activeModalWidget());
                QVERIFY(w);
                w->TvOptor->nodeAt(0)->setExpanded(true);
                // Row 1 is zhang, since li sorts first.
                select(w->TvOptor, operatorNode(*w, 1)); // zhang
                clickCheckBox(w->TvOptor, operatorNode(*w, 1));
                clickCheckBox(w->TvMenuPow, commandNode(*w, "A30"));
                clickCheckBox(w->TvMenuPow, commandNode(*w, "N13"));
                // dialogs is read right after click, inside the same callback, so the save's
                // message must already be recorded.
                w->BtnSave->click();
                saved = dialogs.texts().contains("已保存 1 位操作员的权限。");
                w->BtnClose->click();
            });
            // A12 is the "权限设置" command that opens the window.
            main->A12->trigger();
        });
        QVERIFY(saved);

        QStringList enabled;
        signIn("zhang", "pw", [&](Tfrmmain *main) { enabled = enabledKeys(*main); });
        // Ticking group A30 also ticked A31 and A32. N4 is enabled for both accounts though
        // neither string lists it.
        QCOMPARE(enabled, QStringList({"A30", "A31", "A32", "N13", "N4"}));
        signIn("li", "pw", [&](Tfrmmain *main) { enabled = enabledKeys(*main); });
        // li's ",A21" enables A21 without its group A20.
        QCOMPARE(enabled, QStringList({"A21", "N4"}));
    }
};

PERMIT_TEST_MAIN(UserPowMngTest)
#include "test_userpowmng.moc"
