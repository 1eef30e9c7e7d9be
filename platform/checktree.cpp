/*
 * Implements the ticking tree on top of QTreeWidget. Each node's tick is the check state of column
 * 0, which a delegate draws but the view itself never toggles. A left press on a check box stores
 * the node in m_pressedCheck, and the release toggles it only if it lands on that same box; Space
 * toggles the current node instead. A user toggle sets the whole branch below, recomputes each
 * ancestor from its children and emits userToggled. Positions count depth first, the order both
 * collect and QTreeWidgetItemIterator walk.
 */
#include "platform/checktree.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// The item delegate draws the check boxes; it knows where they are.
class CheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The option is taken by value so initStyleOption fills a copy with this node's data. An empty
    // rect, returned when the node shows no indicator, makes every contains() test fail.
    QRect checkRect(QStyleOptionViewItem option, const QModelIndex &index, const QWidget *view) const
    {
        initStyleOption(&option, index);
        if (!(option.features & QStyleOptionViewItem::HasCheckIndicator))
            return {};
        return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    }
};

// Unticked and any value outside the enum map to Qt::Unchecked.
Qt::CheckState checkStateOf(CheckTree::State state)
{
    switch (state) {
    case CheckTree::Ticked: return Qt::Checked;
    case CheckTree::PartlyTicked: return Qt::PartiallyChecked;
    case CheckTree::Unticked: break;
    }
    return Qt::Unchecked;
}

// Pre-order: for root A with children A1 and A2, then root B, the list is A, A1, A2, B.
void collect(QTreeWidgetItem *node, QList<QTreeWidgetItem *> &out)
{
    out.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), out);
}

} // namespace

CheckTree::CheckTree(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setItemDelegate(new CheckDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A removed node must not stay pressed.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_pressedCheck = nullptr; });
}

QTreeWidgetItem *CheckTree::addNode(QTreeWidgetItem *parent, const QString &text)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, text);
    // Not user-checkable for the view itself: the tree does its own toggling.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Setting a check state is what gives the node a drawn box, since the delegate shows an
    // indicator only for items that have one.
    setState(node, Unticked);
    return node;
}

void CheckTree::clearChildren(QTreeWidgetItem *node)
{
    // takeChildren removes the rows from the model first, which clears m_pressedCheck through the
    // constructor's connection, and only then are the items deleted.
    qDeleteAll(node->takeChildren());
}

CheckTree::State CheckTree::state(const QTreeWidgetItem *node)
{
    switch (node->checkState(0)) {
    case Qt::Checked: return Ticked;
    case Qt::PartiallyChecked: return PartlyTicked;
    case Qt::Unchecked: break;
    }
    return Unticked;
}

void CheckTree::setState(QTreeWidgetItem *node, State state)
{
    node->setCheckState(0, checkStateOf(state));
}

QList<QTreeWidgetItem *> CheckTree::nodes() const
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < topLevelItemCount(); ++i)
        collect(topLevelItem(i), out);
    return out;
}

int CheckTree::nodeCount() const
{
    int n = 0;
    // The iterator visits collapsed and hidden nodes too, so the count matches nodes().size().
    for (QTreeWidgetItemIterator it(const_cast<CheckTree *>(this)); *it; ++it)
        ++n;
    return n;
}

QTreeWidgetItem *CheckTree::nodeAt(int position) const
{
    if (position < 0)
        return nullptr;
    QTreeWidgetItemIterator it(const_cast<CheckTree *>(this));
    // With roots A (children A1, A2) and B, position 3 stops on B; position 4 runs the iterator
    // off the end and yields null.
    for (int i = 0; *it && i < position; ++i)
        ++it;
    return *it;
}

int CheckTree::level(const QTreeWidgetItem *node)
{
    int n = 0;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        ++n;
    return n;
}

int CheckTree::indexAmongSiblings(const QTreeWidgetItem *node) const
{
    auto *item = const_cast<QTreeWidgetItem *>(node);
    return node->parent() ? node->parent()->indexOfChild(item) : indexOfTopLevelItem(item);
}

void CheckTree::fullExpand()
{
    expandAll();
}

void CheckTree::fullCollapse()
{
    collapseAll();
}

QRect CheckTree::checkBoxRect(const QTreeWidgetItem *node) const
{
    // The index is invalid for a node that is not in this tree, giving an empty rect.
    const QModelIndex index = indexFromItem(node, 0);
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return static_cast<CheckDelegate *>(itemDelegate())->checkRect(option, index, this);
}

QTreeWidgetItem *CheckTree::checkBoxAt(const QPoint &viewportPos) const
{
    QTreeWidgetItem *node = itemAt(viewportPos);
    // A press on a row's text rather than its box yields null.
    return node && checkBoxRect(node).contains(viewportPos) ? node : nullptr;
}

void CheckTree::setBranch(QTreeWidgetItem *node, State state)
{
    setState(node, state);
    for (int i = 0; i < node->childCount(); ++i)
        setBranch(node->child(i), state);
}

void CheckTree::updateAncestors(QTreeWidgetItem *node)
{
    // The walk runs upward, so each parent already sees the freshly set state of the child below
    // it.
    for (QTreeWidgetItem *p = node->parent(); p; p = p->parent()) {
        int ticked = 0, unticked = 0;
        for (int i = 0; i < p->childCount(); ++i) {
            const State s = state(p->child(i));
            ticked += s == Ticked;
            unticked += s == Unticked;
        }
        const int n = p->childCount();
        // With three children, two Ticked and one Unticked, the parent becomes PartlyTicked; any
        // PartlyTicked child also rules out both full states.
        setState(p, ticked == n ? Ticked : unticked == n ? Unticked : PartlyTicked);
    }
}

void CheckTree::toggleByUser(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // Unticked and PartlyTicked both become Ticked.
    setBranch(node, state(node) == Ticked ? Unticked : Ticked);
    updateAncestors(node);
    emit userToggled(node);
}

void CheckTree::mousePressEvent(QMouseEvent *event)
{
    // A press on a check box toggles on release and leaves the selection alone.
    if (event->button() == Qt::LeftButton) {
        if (QTreeWidgetItem *node = checkBoxAt(event->position().toPoint())) {
            m_pressedCheck = node;
            setFocus(Qt::MouseFocusReason);
            event->accept();
            return;
        }
    }
    // Any other press drops an earlier stored box, so a later release cannot toggle it.
    m_pressedCheck = nullptr;
    QTreeWidget::mousePressEvent(event);
}

void CheckTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double click on a check box toggles again.
    if (event->button() == Qt::LeftButton && checkBoxAt(event->position().toPoint())) {
        // Routed through the press handler so the release toggles a second time.
        mousePressEvent(event);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CheckTree::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    QTreeWidgetItem *pressed = m_pressedCheck;
    // Cleared before toggling, so a release dragged off the box toggles nothing and still ends the
    // press.
    m_pressedCheck = nullptr;
    if (pressed) {
        if (checkBoxAt(event->position().toPoint()) == pressed)
            toggleByUser(pressed);
        event->accept();
    } else {
        QTreeWidget::mouseReleaseEvent(event);
    }
    // Emitted for every left release inside the viewport, including presses that began off a check
    // box.
    if (viewport()->rect().contains(event->position().toPoint()))
        emit treeClicked(pressed != nullptr);
}

void CheckTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (QTreeWidgetItem *node = currentItem())
            toggleByUser(node);
        // Accepted even without a current item, so the base class never handles a plain Space.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
