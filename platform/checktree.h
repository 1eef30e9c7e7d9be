#pragma once
// A tree whose every node carries a tick: unticked, ticked or partly ticked.
// The user toggles a node by clicking its check box or pressing Space on the
// selected node; such a toggle is copied to every node below it and each node
// above it becomes ticked, unticked or partly ticked from its children.
// States set by code are set on one node at a time and do not cascade.

#include <QList>
#include <QTreeWidget>

class CheckTree : public QTreeWidget {
    Q_OBJECT
public:
    // The numbers are the old state indexes, kept for readers of the code
    // that stores them.
    enum State { Unticked = 1, Ticked = 2, PartlyTicked = 3 };

    explicit CheckTree(QWidget *parent = nullptr);

    // Adds a node under `parent` (a top-level node when null), unticked.
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text);
    // Removes every child of `node`.
    void clearChildren(QTreeWidgetItem *node);

    static State state(const QTreeWidgetItem *node);
    static void setState(QTreeWidgetItem *node, State state);

    // Nodes by absolute position: depth first, the first root at 0.
    int nodeCount() const;
    QTreeWidgetItem *nodeAt(int position) const; // null past the end
    QList<QTreeWidgetItem *> nodes() const;

    // 0 for a root.
    static int level(const QTreeWidgetItem *node);
    // Position among its siblings.
    int indexAmongSiblings(const QTreeWidgetItem *node) const;

    void fullExpand();
    void fullCollapse();

    // Where a node's check box is drawn, in viewport coordinates.
    QRect checkBoxRect(const QTreeWidgetItem *node) const;

    // Toggles a node as the user's click on its check box does, cascading.
    void toggleByUser(QTreeWidgetItem *node);

signals:
    // The user toggled a node (mouse on its check box, or Space).
    void userToggled(QTreeWidgetItem *node);
    // A left-button click anywhere in the tree, on a node or not;
    // onCheckBox when it was pressed and released on a check box.
    void treeClicked(bool onCheckBox);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTreeWidgetItem *checkBoxAt(const QPoint &viewportPos) const;
    static void setBranch(QTreeWidgetItem *node, State state);
    static void updateAncestors(QTreeWidgetItem *node);

    QTreeWidgetItem *m_pressedCheck = nullptr;
};
