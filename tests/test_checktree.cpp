// The check tree: the user's toggles cascade down and settle the parents,
// the code's states do not; positions, levels and clicks.
#include "platform/checktree.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>

namespace {

// root
//   A: a1, a2
//   B: b1
struct Fixture {
    CheckTree tree;
    QTreeWidgetItem *root, *A, *a1, *a2, *B, *b1;
    Fixture()
    {
        root = tree.addNode(nullptr, "root");
        A = tree.addNode(root, "A");
        a1 = tree.addNode(A, "a1");
        a2 = tree.addNode(A, "a2");
        B = tree.addNode(root, "B");
        b1 = tree.addNode(B, "b1");
        tree.resize(300, 300);
        tree.show();
        tree.expandAll();
    }
    // One letter per node in tree order: '-' unticked, 'x' ticked, '~' partly.
    QString states() const
    {
        QString s;
        for (QTreeWidgetItem *n : tree.nodes())
            s += CheckTree::state(n) == CheckTree::Ticked         ? 'x'
                 : CheckTree::state(n) == CheckTree::PartlyTicked ? '~'
                                                                  : '-';
        return s;
    }
    void clickCheckBox(QTreeWidgetItem *n)
    {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.checkBoxRect(n).center());
    }
};

} // namespace

class CheckTreeTest : public QObject {
    Q_OBJECT
private slots:
    void positionsAndLevels()
    {
        Fixture f;
        QCOMPARE(f.tree.nodeCount(), 6);
        QCOMPARE(f.tree.nodes(), QList<QTreeWidgetItem *>({f.root, f.A, f.a1, f.a2, f.B, f.b1}));
        QCOMPARE(f.tree.nodeAt(4), f.B);
        QCOMPARE(f.tree.nodeAt(6), nullptr);
        QCOMPARE(f.tree.nodeAt(-1), nullptr);
        QCOMPARE(CheckTree::level(f.root), 0);
        QCOMPARE(CheckTree::level(f.b1), 2);
        QCOMPARE(f.tree.indexAmongSiblings(f.a2), 1);
        QCOMPARE(f.tree.indexAmongSiblings(f.root), 0);
        QCOMPARE(f.states(), QString("------")); // new nodes are unticked
        f.tree.clearChildren(f.A);
        QCOMPARE(f.tree.nodeCount(), 4);
    }

    void userTogglesCascade()
    {
        Fixture f;
        QSignalSpy toggled(&f.tree, &CheckTree::userToggled);
        QSignalSpy clicked(&f.tree, &CheckTree::treeClicked);
        f.tree.setCurrentItem(f.B);
        f.clickCheckBox(f.a1);
        QCOMPARE(f.states(), QString("~~x---"));
        f.clickCheckBox(f.a2);
        QCOMPARE(f.states(), QString("~xxx--"));
        f.clickCheckBox(f.b1);
        QCOMPARE(f.states(), QString("xxxxxx"));
        f.clickCheckBox(f.root);
        QCOMPARE(f.states(), QString("------"));
        QCOMPARE(toggled.count(), 4);
        QCOMPARE(clicked.count(), 4);
        QCOMPARE(clicked.last().at(0).toBool(), true);
        // A click on a check box does not select its node.
        QCOMPARE(f.tree.currentItem(), f.B);

        // Space toggles the selected node; a partly ticked node becomes ticked.
        f.clickCheckBox(f.a1);
        f.tree.setCurrentItem(f.A);
        f.tree.setFocus();
        QTest::keyClick(&f.tree, Qt::Key_Space);
        QCOMPARE(f.states(), QString("~xxx--"));
        QTest::keyClick(&f.tree, Qt::Key_Space);
        QCOMPARE(f.states(), QString("------"));
        QCOMPARE(toggled.count(), 7);
        QCOMPARE(toggled.last().at(0).value<QTreeWidgetItem *>(), f.A);
    }

    void codeStatesDoNotCascade()
    {
        Fixture f;
        QSignalSpy toggled(&f.tree, &CheckTree::userToggled);
        CheckTree::setState(f.A, CheckTree::Ticked);
        CheckTree::setState(f.b1, CheckTree::PartlyTicked);
        QCOMPARE(f.states(), QString("-x---~"));
        QCOMPARE(toggled.count(), 0);
        // The next user toggle settles the parents from the children again.
        f.clickCheckBox(f.a1);
        QCOMPARE(f.states(), QString("~~x--~"));
    }

    void clickOutsideCheckBoxSelects()
    {
        Fixture f;
        QSignalSpy clicked(&f.tree, &CheckTree::treeClicked);
        const QRect text = f.tree.visualItemRect(f.a2);
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, QPoint(text.right() - 5, text.center().y()));
        QCOMPARE(f.tree.currentItem(), f.a2);
        QCOMPARE(f.states(), QString("------"));
        // Below the last node counts as a click in the tree as well.
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, QPoint(50, 280));
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.first().at(0).toBool(), false);
    }
};

PERMIT_TEST_MAIN(CheckTreeTest)
#include "test_checktree.moc"
