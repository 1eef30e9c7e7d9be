// The grid's commands: its own context menu and its keys (Ctrl+Del,
// appending a row, dropping it with Esc).
#include "platform/datagrid.h"
#include "platform/datagrid_p.h"

#include "platform/handlers.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

// Only key presses from the two views are handled, and each handled key returns true so the view
// never sees it. Ctrl+Del runs the grid's own delete command when one is set and
// deleteCurrentRow() otherwise. The appended-row keys act only in the editable mode. Every other
// event goes on to QWidget::eventFilter.
bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == d->view || watched == d->frozen)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            if (d->deleteCommand)
                guarded(d->deleteCommand);
            else
                deleteCurrentRow();
            return true;
        }
        // No cell box may be open in either view, so Esc and Down still reach an open editor.
        if (d->mode == EditMode::Editable && !d->view->editing() && !d->frozen->editing()) {
            const int row = currentRow();
            // A row below 0, meaning no current cell, counts as the last row, so Down on an empty
            // grid still appends a row.
            const bool last = row == d->model->rowCount() - 1 || row < 0;
            // Insert always goes to the appended row. Down does so only while no row is pending
            // yet, so on the pending row itself Down moves normally.
            if (key->key() == Qt::Key_Insert || (key->key() == Qt::Key_Down && last && !d->model->hasPending())) {
                guarded([&] {
                    // startPending() does nothing without an active query, so the check is
                    // repeated before moving.
                    if (!d->model->hasPending())
                        d->model->startPending();
                    if (d->model->hasPending()) {
                        const int col = d->view->currentIndex().isValid() ? d->view->currentIndex().column() : 0;
                        // The pending row sits at index shownCount(), right after the shown rows.
                        // The cursor keeps its column, or takes column 0 when no cell is current.
                        d->view->setCurrentIndex(d->model->index(d->model->shownCount(), col));
                    }
                });
                // The key is taken even when no row could be started.
                return true;
            }
            // Esc throws the pending row away unstored, whether or not it was typed in.
            if (key->key() == Qt::Key_Escape && d->model->hasPending()) {
                d->model->dropPending();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DataGrid::showContextMenu(const QPoint &globalPos)
{
    // popup() does not block, so the menu's actions run later from the event loop.
    d->menu->popup(globalPos);
}

QMenu *DataGrid::contextMenu() const
{
    return d->menu;
}


// Both views pass their keys through the grid and open its menu, as do the
// title lines.
void DataGrid::linkContextMenus()
{
    for (QTableView *v : {static_cast<QTableView *>(d->view), static_cast<QTableView *>(d->frozen)}) {
        // Both views need this filter, or eventFilter never sees their keys.
        v->installEventFilter(this);
        // pos is in viewport coordinates, so it is mapped from the viewport and not from the view.
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint &pos) { showContextMenu(v->viewport()->mapToGlobal(pos)); });
    }
    for (TitleHeader *h : {d->header, d->frozenHeader}) {
        // The views set this policy in their constructor; the headers need it here.
        h->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(h, &QWidget::customContextMenuRequested, this,
                [this, h](const QPoint &pos) { showContextMenu(h->mapToGlobal(pos)); });
    }
}

void DataGrid::buildMenu()
{
    // The grid is the menu's parent and owns it.
    d->menu = new QMenu(this);
    d->menu->setObjectName(QStringLiteral("gridMenu"));
    // Each action's handler runs through guarded().
    auto add = [this](const QString &text, std::function<void()> f) {
        QAction *a = d->menu->addAction(text);
        connect(a, &QAction::triggered, this, [f] { guarded(f); });
        return a;
    };
    add(QStringLiteral("打印表格"), [this] { print(); });
    add(QStringLiteral("恢复表格格式"), [this] { restoreLayout(); });
    add(QStringLiteral("保存表格格式"), [this] { saveLayout(); });
    // The submenu is rebuilt each time it opens, so it lists the current columns and their current
    // visibility.
    QMenu *columnsMenu = d->menu->addMenu(QStringLiteral("显示/隐藏列"));
    connect(columnsMenu, &QMenu::aboutToShow, this, [this, columnsMenu] {
        // clear() deletes the actions the submenu owns, and their connections go with them.
        columnsMenu->clear();
        for (int c = 0; c < d->columns.size(); ++c) {
            QAction *a = columnsMenu->addAction(d->columns[c].title);
            a->setCheckable(true);
            a->setChecked(isColumnVisible(c));
            // The action is checked before it is connected, so setting its start state does not
            // call setColumnVisible.
            connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnVisible(c, on); });
        }
    });
    // Each choice turns the filter row to the opposite of its state at that moment.
    add(QStringLiteral("显示/隐藏过滤行"), [this] { setFilterRowVisible(!d->filterRowVisible); });
    add(QStringLiteral("清除过滤条件"), [this] { clearFilters(); });
    add(QStringLiteral("数据导出"), [this] { exportData(); });
}
