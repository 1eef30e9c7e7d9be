// The data grid: set-up, looks, current row, filters and layout.
#include "platform/datagrid.h"
#include "platform/datagrid_p.h"
#include "platform/decimals.h"

#include "platform/handlers.h"
#include "platform/passwords.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace gridtext;

// ----------------------------------------------------------------- DataGrid

DataGrid::DataGrid(QWidget *parent) : QWidget(parent), d(new Private)
{
    // The back pointer is set before any part exists, since every part below is built from d.
    d->q = this;
    // The collator is fixed to the Chinese locale of China, whatever the user's system locale is.
    d->collator = QCollator(QLocale(QLocale::Chinese, QLocale::China));
    // The title and footer fonts start as the widget's own font; changeEvent keeps them following
    // it until setTitleFont or setFooterFont marks them as set.
    d->titleFont = font();
    d->footerFont = font();
    // The parts must exist before the link and menu steps, which connect to the views, headers and
    // scroll bars that createParts makes.
    createParts();
    linkScrolling();
    linkColumnWidths();
    linkTitleClicks();
    linkCurrentRow();
    linkLeaving();
    linkContextMenus();
    buildMenu();
    // This runs after createParts because it sets edit triggers and selection behaviour on both
    // views.
    setEditMode(EditMode::ReadOnly);
    d->view->verticalHeader()->setDefaultSectionSize(d->rowHeight());
    d->frozen->verticalHeader()->setDefaultSectionSize(d->rowHeight());
    // The frozen view's rows cannot be resized by the user; its row height only follows the
    // default set on the line above.
    d->frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Focus given to the grid goes to the main view; the frozen view never takes focus itself.
    setFocusProxy(d->view);
}

// The model, the main view, the frozen view laid over its left edge, the
// footer and the outer scroll bar under it.
void DataGrid::createParts()
{
    d->model = new DataGridModel(d);
    // The model is parented to the grid, but the destructor deletes it explicitly once the views
    // are gone.
    d->model->setParent(this);
    // This delegate serves the main view only; the frozen view gets its own below.
    d->delegate = new CellDelegate(d, this);

    d->view = new DataGridView(d, this);
    d->view->setObjectName(QStringLiteral("view"));
    d->header = new TitleHeader(d, d->view);
    d->view->setHorizontalHeader(d->header);
    d->indicator = new IndicatorHeader(d, d->view);
    d->view->setVerticalHeader(d->indicator);
    d->view->setModel(d->model);
    d->view->setItemDelegate(d->delegate);
    // The main view's own horizontal bar stays off; the outer bar made below mirrors it, so it can
    // sit under the footer.
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The frozen view is a child of the main view, so it paints on top of the main view's left
    // edge and is deleted with it.
    d->frozen = new DataGridView(d, d->view);
    d->frozen->setObjectName(QStringLiteral("frozenView"));
    d->frozenHeader = new TitleHeader(d, d->frozen);
    d->frozen->setHorizontalHeader(d->frozenHeader);
    d->frozen->setModel(d->model);
    // Both views share one selection model. A selection or current index set in either view
    // therefore shows in both, and the currentRowChanged link in linkCurrentRow covers both.
    d->frozen->setSelectionModel(d->view->selectionModel());
    // A delegate per view: a view takes every editor its delegate reports as its own.
    d->frozen->setItemDelegate(new CellDelegate(d, d->frozen));
    d->frozen->verticalHeader()->hide();
    d->frozen->setFrameShape(QFrame::NoFrame);
    d->frozen->setFocusPolicy(Qt::NoFocus);
    d->frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frozen view starts hidden; its vertical scrolling is driven entirely from the main view
    // in linkScrolling.
    d->frozen->hide();

    d->footer = new FooterBar(d, this);
    d->footer->setObjectName(QStringLiteral("footer"));
    d->hscroll = new QScrollBar(Qt::Horizontal, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the view stretches (factor 1); the footer and the outer scroll bar keep their own
    // heights below it.
    layout->addWidget(d->view, 1);
    layout->addWidget(d->footer);
    layout->addWidget(d->hscroll);
    d->footer->hide();
    d->hscroll->hide();
}

// The outer scroll bar sits under the footer, as the grid's own did; both
// views scroll up and down together.
void DataGrid::linkScrolling()
{
    QScrollBar *inner = d->view->horizontalScrollBar();
    // The outer bar copies the inner bar's range and steps, and shows only while there is
    // something to scroll. For example, a range of 0..0 hides it and 0..120 shows it.
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
        d->hscroll->setRange(min, max);
        d->hscroll->setPageStep(inner->pageStep());
        d->hscroll->setSingleStep(inner->singleStep());
        d->hscroll->setVisible(max > min);
    });
    // These are two-way mirrors. They stop after one round because setValue emits valueChanged
    // only when the value actually changes.
    connect(inner, &QScrollBar::valueChanged, d->hscroll, &QScrollBar::setValue);
    connect(d->hscroll, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // The vertical bars are mirrored the same way, so both views scroll up and down as one.
    connect(d->frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, d->view->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(d->view->verticalScrollBar(), &QAbstractSlider::valueChanged, d->frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
}

// Column widths follow each other in the two views.
void DataGrid::linkColumnWidths()
{
    // A width change in the main header is copied to the frozen view for frozen columns only. A
    // size of 0 (a hidden section) is skipped. The equality check ends the round trip, since the
    // copy fires the frozen header's handler, which copies back.
    connect(d->header, &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        if (c < d->frozenCount && size > 0 && d->frozen->columnWidth(c) != size)
            d->frozen->setColumnWidth(c, size);
        d->applyFrozenGeometry();
        // The footer is repainted because its cells are laid out under the columns.
        d->footer->update();
    });
    connect(d->frozenHeader, &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        // Hiding a section reports size 0; only a frozen column's real width counts.
        if (c < d->frozenCount && size > 0 && !d->frozen->isColumnHidden(c) && d->view->columnWidth(c) != size)
            d->view->setColumnWidth(c, size);
    });
    // Any header geometry change re-lays the frozen view over the main one.
    connect(d->header, &QHeaderView::geometriesChanged, this, [this] { d->applyFrozenGeometry(); });
}

void DataGrid::linkTitleClicks()
{
    // Clicks on either title header sort the same way, through guarded.
    for (TitleHeader *h : {d->header, d->frozenHeader})
        connect(h, &QHeaderView::sectionClicked, this, [this](int c) { guarded([&] { sortByColumn(c); }); });
}

// A title click sorts by its column, a second click the other way round;
// the current row stays the same row.
void DataGrid::sortByColumn(int c)
{
    // The call does nothing when sorting by click is off or the column index is out of range.
    if (!d->sortOnClick || c < 0 || c >= d->columns.size())
        return;
    // When an appended row is refused, the call returns before the sort order changes.
    if (!settlePending())
        return;
    // The result row is taken before the reset, because shown positions change with the new order
    // while the result row does not.
    const int currentResult = d->model->resultRow(currentRow());
    // For example, clicking column 2 twice sorts ascending and then descending, and a click on
    // column 3 starts again ascending.
    if (d->sortColumn == c)
        d->sortOrder = d->sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        d->sortOrder = Qt::AscendingOrder;
    d->sortColumn = c;
    // The model rebuilds its shown order from sortColumn and sortOrder; the footers and both title
    // headers are then refreshed.
    d->model->resetAll();
    computeFooters();
    d->header->viewport()->update();
    d->frozenHeader->viewport()->update();
    // This puts the current index on the shown row that now holds the same result row.
    if (currentResult >= 0)
        syncCurrentFromQuery(currentResult);
}

// The grid's current row is the query's current row; leaving the appended
// row stores it, or drops it when unchanged.
void DataGrid::linkCurrentRow()
{
    connect(d->view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                d->indicator->viewport()->update();
                // Leaving the appended row for another row stores it. The store is deferred with a
                // zero timer so that it runs after the selection change has finished. The check is
                // repeated then, because by that time the row may already be stored or current
                // again.
                if (d->model->hasPending() && previous.isValid() && d->model->isPendingRow(previous.row())
                    && current.row() != previous.row()) {
                    QTimer::singleShot(0, this, [this] {
                        if (d->model->hasPending() && !d->model->isPendingRow(currentRow()))
                            postPendingRow();
                    });
                }
                // The syncing flag breaks the loop between grid and query. setRecNo emits
                // currentChanged, and syncCurrentFromQuery returns early while the flag is set;
                // its own setCurrentIndex lands here with the flag set, and this handler returns.
                if (d->syncing || !d->query || !current.isValid())
                    return;
                const int row = d->model->resultRow(current.row());
                // A shown row with no result row (negative) leaves the query where it is.
                if (row < 0)
                    return;
                d->syncing = true;
                d->query->setRecNo(row);
                d->syncing = false;
            });
}

// Leaving the grid for another widget of its window stores what is being
// typed, once the focus has settled. A message box or a menu taking the
// focus is not leaving: the row would be stored (and refused) twice.
void DataGrid::linkLeaving()
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // The store is skipped unless the grid is Editable and the focus moved from inside the
        // grid to another widget of the same window. A dialog or menu is another window, so it
        // fails the last test.
        if (!old || !now || d->mode != EditMode::Editable || !isAncestorOf(old) || isAncestorOf(now)
            || now->window() != window())
            return;
        // The focus is read again after the event has settled. An ongoing post (d->posting), for
        // example one that is showing its refusal, is not started again.
        QTimer::singleShot(0, this, [this] {
            QWidget *f = QApplication::focusWidget();
            if (f && !isAncestorOf(f) && f->window() == window() && !d->posting)
                guarded([this] { postEdits(); });
        });
    });
}

DataGrid::~DataGrid()
{
    // Tearing the views down moves the focus; nothing may be stored then.
    disconnect(qApp, nullptr, this, nullptr);
    // Views go first: they still ask the model while being torn down.
    delete d->view;
    // Clearing the pointer makes changeEvent ignore font changes from here on; the frozen view
    // went with the main view as its child.
    d->view = nullptr;
    delete d->model;
    delete d;
}

void DataGrid::setQuery(Query *query)
{
    // Only the old query's links to this grid are cut.
    if (d->query)
        disconnect(d->query, nullptr, this, nullptr);
    d->query = query;
    d->tableColumns = Private::TableColumns();
    if (query) {
        // justOpened makes the next sync put the current index on the first shown row, whatever
        // the query's row is.
        connect(query, &Query::opened, this, [this] { d->justOpened = true; });
        connect(query, &Query::closed, this, [this] {
            d->model->resetAll();
            computeFooters();
        });
        connect(query, &Query::rowsChanged, this, [this] {
            // While ownChange is set, the model is not reset; the footers are recomputed either
            // way.
            if (!d->ownChange)
                d->model->resetAll();
            computeFooters();
        });
        connect(query, &Query::currentChanged, this, [this](int row) { syncCurrentFromQuery(row); });
        connect(query, &QObject::destroyed, this, [this] {
            d->model->resetAll();
            computeFooters();
        });
    }
    d->model->resetAll();
    computeFooters();
    // An inactive or absent query has no current row to follow.
    if (query && query->active())
        syncCurrentFromQuery(query->recNo());
}

Query *DataGrid::query() const
{
    return d->query;
}

void DataGrid::setColumns(const QList<Column> &columns)
{
    d->columns = columns;
    d->applyPasswordField();
    // There is one empty filter per column, so that filters.size() equals columns.size(), which
    // setFilterText's bounds check relies on.
    d->filters = QStringList();
    for (int i = 0; i < columns.size(); ++i)
        d->filters.append(QString());
    // The old sort column could point past the new column list, so sorting is cleared.
    d->sortColumn = -1;
    d->splitTitles();
    rebuild();
}

const QList<DataGrid::Column> &DataGrid::columns() const
{
    return d->columns;
}

int DataGrid::columnOf(const QString &field) const
{
    // The field match ignores case, and on duplicate fields the first one wins.
    for (int c = 0; c < d->columns.size(); ++c)
        if (d->columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DataGrid::rebuild()
{
    d->model->resetAll();
    // Every column is shown again at its declared width. setTitleFont calls this too, so widths
    // and hidden columns set since then are reset.
    for (int c = 0; c < d->columns.size(); ++c) {
        d->view->setColumnHidden(c, false);
        d->view->setColumnWidth(c, d->columns[c].width);
        d->frozen->setColumnWidth(c, d->columns[c].width);
    }
    updateFrozen();
    d->header->rebuildEditors();
    d->frozenHeader->rebuildEditors();
    computeFooters();
    d->view->updateGeometry();
    // updateGeometries is a protected slot of QAbstractItemView, so it is called by name through
    // the meta-object system.
    QMetaObject::invokeMethod(d->view, "updateGeometries");
    QMetaObject::invokeMethod(d->frozen, "updateGeometries");
    d->applyFrozenGeometry();
}

void DataGrid::updateFrozen()
{
    for (int c = 0; c < d->columns.size(); ++c)
        d->frozen->setColumnHidden(c, c >= d->frozenCount || d->view->isColumnHidden(c));
    d->frozenHeader->placeEditors();
    d->applyFrozenGeometry();
    d->footer->update();
}

void DataGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A null view means the destructor is running, so the font change is ignored.
    if (event->type() != QEvent::FontChange || !d->view)
        return;
    // The title font follows the widget font until setTitleFont has been called; the same rule
    // holds for the footer font below.
    if (!d->titleFontSet) {
        d->titleFont = font();
        d->header->setFont(font());
        d->frozenHeader->setFont(font());
    }
    if (!d->footerFontSet)
        d->footerFont = font();
    // Row heights are re-derived from the new font in both views.
    d->view->verticalHeader()->setDefaultSectionSize(d->rowHeight());
    d->frozen->verticalHeader()->setDefaultSectionSize(d->rowHeight());
    d->updateFooterGeometry();
    QMetaObject::invokeMethod(d->view, "updateGeometries");
    QMetaObject::invokeMethod(d->frozen, "updateGeometries");
    d->header->placeEditors();
    d->applyFrozenGeometry();
}

void DataGrid::setTitleFont(const QFont &font)
{
    // Once the flag is set, changeEvent no longer overwrites the title font.
    d->titleFontSet = true;
    d->titleFont = font;
    d->header->setFont(font);
    d->frozenHeader->setFont(font);
    rebuild();
}

void DataGrid::setFooterFont(const QFont &font, const QColor &color)
{
    d->footerFontSet = true;
    d->footerFont = font;
    d->footerTextColor = color;
    d->updateFooterGeometry();
}

void DataGrid::setFooterColor(const QColor &background)
{
    d->footerBackground = background;
    d->footer->update();
}

void DataGrid::setFooterVisible(bool visible)
{
    d->footerVisible = visible;
    d->updateFooterGeometry();
}

void DataGrid::setRowTwoColor(const QColor &color)
{
    d->rowTwoColor = color;
    d->view->viewport()->update();
}

void DataGrid::setFrozenColumns(int count)
{
    // Negative counts become 0. A count above the column count freezes every shown column.
    d->frozenCount = std::max(0, count);
    updateFrozen();
}

void DataGrid::setSortOnColumnClick(bool on)
{
    d->sortOnClick = on;
    // Turning sorting off also drops a sort already in force, and the model returns to the query's
    // own order.
    if (!on && d->sortColumn >= 0) {
        d->sortColumn = -1;
        d->model->resetAll();
    }
}

void DataGrid::setDrawHook(DrawHook hook)
{
    d->drawHook = std::move(hook);
    d->view->viewport()->update();
}

void DataGrid::setEditMode(EditMode mode)
{
    d->mode = mode;
    const bool editable = mode == EditMode::Editable;
    for (QTableView *v : {static_cast<QTableView *>(d->view), static_cast<QTableView *>(d->frozen)}) {
        // Editable mode edits cells on a double click, on the platform edit key or on any typed
        // key, and selects single cells. ReadOnly and Locked both select whole rows and never
        // edit.
        v->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                          | QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
        v->setSelectionBehavior(editable ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    }
}

DataGrid::EditMode DataGrid::editMode() const
{
    return d->mode;
}

void DataGrid::setEditTable(const QString &table, const QString &keyColumn)
{
    d->table = table;
    d->key = keyColumn;
    // The cached table columns belong to the old table, so they are cleared.
    d->tableColumns = Private::TableColumns();
}

void DataGrid::setRowCheck(RowCheck check)
{
    d->rowCheck = std::move(check);
}

void DataGrid::setDeleteHandler(DeleteHandler handler)
{
    d->deleteHandler = std::move(handler);
}

void DataGrid::setDeleteCommand(std::function<void()> command)
{
    d->deleteCommand = std::move(command);
}

void DataGrid::setPasswordColumn(const QString &field)
{
    d->passwordField = field;
    d->applyPasswordField();
    d->view->viewport()->update();
}

// The password column is a masked column whose typed text is stored hashed.
void DataGrid::Private::applyPasswordField()
{
    for (Column &c : columns)
        if (!passwordField.isEmpty() && c.field.compare(passwordField, Qt::CaseInsensitive) == 0) {
            if (c.mask.isEmpty())
                c.mask = QStringLiteral("******");
            if (!c.toStored)
                c.toStored = [](const QString &typed) { return QVariant(Passwords::hash(typed)); };
        }
}

void DataGrid::setDeleteQuestion(const QString &text)
{
    d->deleteQuestion = text;
}

int DataGrid::rowCount() const
{
    return d->model->shownCount();
}

int DataGrid::resultRow(int shownRow) const
{
    return d->model->resultRow(shownRow);
}

QString DataGrid::cellText(int shownRow, int column) const
{
    // The text comes through the model's display role, so it is masked and formatted as shown.
    return d->model->data(d->model->index(shownRow, column), Qt::DisplayRole).toString();
}

QString DataGrid::footerText(int column) const
{
    // value() gives an empty text for a column out of range.
    return d->footerTexts.value(column);
}

int DataGrid::currentRow() const
{
    const QModelIndex i = d->view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QList<DataGrid::TitleCell> DataGrid::titleCells() const
{
    QList<TitleCell> cells;
    const QList<int> shown = d->visualColumns();
    const int levels = d->titleLevels;
    // Two columns merge at a level only when both have a line below it and all their parts agree
    // from the top down to that level.
    auto sameUpTo = [&](int a, int b, int level) {
        const QStringList &pa = d->titleParts[a], &pb = d->titleParts[b];
        if (pa.size() <= level + 1 || pb.size() <= level + 1)
            return false; // a bottom line never merges
        for (int l = 0; l <= level; ++l)
            if (pa[l] != pb[l])
                return false;
        return true;
    };
    // The columns are walked in visual order, so only columns next to each other on screen merge.
    // For example, with two levels and the titles "Price|Net", "Price|Gross" and "Qty", level 0
    // gives "Price" over the first two columns and "Qty" spanning both lines. Level 1 gives "Net"
    // and "Gross".
    for (int level = 0; level < levels; ++level) {
        for (int i = 0; i < shown.size();) {
            const int c = shown[i];
            const QStringList &parts = d->titleParts[c];
            // A column with fewer parts than this level was already covered by a leaf that spans
            // down.
            if (level >= parts.size()) {
                ++i;
                continue;
            }
            const bool leaf = level == parts.size() - 1;
            int j = i;
            if (!leaf)
                while (j + 1 < shown.size() && sameUpTo(c, shown[j + 1], level))
                    ++j;
            TitleCell cell;
            cell.level = level;
            // A leaf reaches to the bottom line; a group covers one line.
            cell.levels = leaf ? levels - level : 1;
            cell.first = c;
            cell.last = shown[j];
            cell.text = parts[level];
            cells.append(cell);
            i = j + 1;
        }
    }
    return cells;
}

void DataGrid::computeFooters()
{
    const ResultSet &r = *d->rs();
    const int shown = d->model->shownCount();
    d->footerTexts.clear();
    for (int c = 0; c < d->columns.size(); ++c) {
        const Column &col = d->columns[c];
        QString text;
        switch (col.footer) {
        case Footer::None:
            break;
        case Footer::Text:
            text = col.footerText;
            break;
        case Footer::Count:
            // Count is the number of shown rows, after the filter.
            text = QString::number(shown);
            break;
        case Footer::Sum: {
            // Without a mapped result column (rc < 0) the sum stays 0.
            const int rc = d->resultCol.empty() ? -1 : d->resultCol[std::size_t(c)];
            // Neumaier's summation: a long list of prices adds up without drift.
            double sum = 0, carry = 0;
            bool integral = true;
            if (rc >= 0)
                for (int i = 0; i < shown; ++i) {
                    const int row = d->model->resultRow(i);
                    const ResultSet::CellType t = r.type(row, rc);
                    // Nulls are skipped; any non-integer value makes the sum print as a
                    // non-integral number.
                    if (t == ResultSet::Null)
                        continue;
                    integral = integral && t == ResultSet::Integer;
                    const double v = r.number(row, rc);
                    const double s2 = sum + v;
                    // The carry collects the low bits each addition drops. For example, with
                    // sum=1e16 and v=1, s2 rounds to 1e16 and the carry gains (1e16-1e16)+1 = 1.
                    carry += std::abs(sum) >= std::abs(v) ? (sum - s2) + v : (v - s2) + sum;
                    sum = s2;
                }
            sum += carry;
            if (!col.footerFormat.isEmpty())
                text = Decimals::format(sum, col.footerFormat);
            else if (integral)
                text = QString::number(qint64(sum));
            else
                text = plainNumber(sum);
            break;
        }
        }
        d->footerTexts.append(text);
    }
    d->footer->update();
}

void DataGrid::syncCurrentFromQuery(int row)
{
    if (d->syncing)
        return;
    int shown;
    // Right after an open, the first shown row becomes current, or none when nothing is shown.
    if (d->justOpened) {
        d->justOpened = false;
        shown = d->model->shownCount() > 0 ? 0 : -1;
    } else {
        shown = d->model->shownRowOf(row);
        // A valid query row that is hidden by the filter falls back to the first shown row. A row
        // at or past rowCount (eof) leaves no row current.
        if (shown < 0 && d->model->shownCount() > 0 && row < d->rs()->rowCount())
            shown = 0; // the query's row is filtered out
    }
    d->syncing = true;
    if (shown >= 0) {
        const int r = d->model->resultRow(shown);
        // The query is moved only if it stands elsewhere, which can happen in the fallbacks above.
        if (d->query && r != d->query->recNo())
            d->query->setRecNo(r);
        int column = d->view->currentIndex().isValid() ? d->view->currentIndex().column() : -1;
        // The current column is kept if it is shown; otherwise the first visible column is used.
        if (column < 0 || d->view->isColumnHidden(column)) {
            const QList<int> cols = d->visualColumns();
            column = cols.isEmpty() ? 0 : cols.first();
        }
        const QModelIndex index = d->model->index(shown, column);
        // Editable mode sets the current cell without selecting the row, then selects that single
        // cell; the other modes select the whole row.
        d->view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect
                       | (d->mode == EditMode::Editable ? QItemSelectionModel::NoUpdate : QItemSelectionModel::Rows));
        if (d->mode == EditMode::Editable)
            d->view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        d->view->scrollTo(index);
    } else {
        // No shown row is current, so no row of the query is: a window's
        // action on the current row then finds none instead of one hidden.
        if (d->query && !d->query->eof())
            d->query->setRecNo(d->rs()->rowCount());
        d->view->selectionModel()->clear();
    }
    d->syncing = false;
    d->indicator->viewport()->update();
}

// Sorting and filtering rebuild the rows: an appended row with typed values
// is stored first (unchanged, it is dropped). False when the database refused
// it; the row then stays as typed and nothing is rebuilt.
bool DataGrid::settlePending()
{
    return !d->model->hasPending() || postPendingRow();
}

bool DataGrid::postEdits()
{
    // Other modes never hold typed values, so there is nothing to store.
    if (d->mode != EditMode::Editable)
        return true;
    // A post already under way refuses to start again.
    if (d->posting)
        return false;
    {
        // posting stays true while the open editors commit, so the focus moves they cause cannot
        // start a post from linkLeaving.
        const QScopedValueRollback<bool> busy(d->posting, true);
        d->view->commitOpenEditor();
        d->frozen->commitOpenEditor();
    }
    if (d->retypeIndex.isValid())
        return false; // a refused entry is being offered again in its cell
    return settlePending();
}

// Stores the appended row. Stored, the query's current row follows the
// grid's; refused, the grid goes back to the row as typed, to be put right
// or dropped with Esc.
bool DataGrid::postPendingRow()
{
    // Re-entry is refused, for example from a focus change during the database write.
    if (d->posting)
        return false;
    bool stored = false;
    {
        const QScopedValueRollback<bool> busy(d->posting, true);
        stored = d->model->postPending();
    }
    if (stored) {
        const int row = d->model->resultRow(currentRow());
        // On success the query follows the grid's current row. The syncing flag stops the
        // resulting currentChanged from moving the grid.
        if (row >= 0 && d->query && d->query->recNo() != row) {
            d->syncing = true;
            d->query->setRecNo(row);
            d->syncing = false;
        }
        return true;
    }
    // With the row refused, the call also returns false when no appended row is left pending.
    if (!d->model->hasPending())
        return false;
    int column = d->view->currentIndex().isValid() ? d->view->currentIndex().column() : -1;
    if (column < 0 || d->view->isColumnHidden(column)) {
        const QList<int> cols = d->visualColumns();
        column = cols.isEmpty() ? 0 : cols.first();
    }
    // The appended row sits just after the last shown row, at index shownCount, and the call makes
    // it current again.
    d->view->setCurrentIndex(d->model->index(d->model->shownCount(), column));
    d->view->setFocus(Qt::OtherFocusReason);
    return false;
}

// ------------------------------------------------------------------ filters

void DataGrid::setFilterRowVisible(bool visible)
{
    d->filterRowVisible = visible;
    // Both headers and both views are re-laid out together, and the frozen view is placed over the
    // main one again.
    d->header->placeEditors();
    d->frozenHeader->placeEditors();
    QMetaObject::invokeMethod(d->view, "updateGeometries");
    QMetaObject::invokeMethod(d->frozen, "updateGeometries");
    d->header->viewport()->update();
    d->frozenHeader->viewport()->update();
    d->applyFrozenGeometry();
}

bool DataGrid::filterRowVisible() const
{
    return d->filterRowVisible;
}

void DataGrid::setFilterText(int column, const QString &text)
{
    // An out-of-range column or unchanged text changes nothing.
    if (column < 0 || column >= d->filters.size() || d->filters[column] == text)
        return;
    // When an appended row is refused, the filter boxes are set back to the filters still in
    // force.
    if (!settlePending()) {
        d->header->syncEditors();
        d->frozenHeader->syncEditors();
        return;
    }
    d->filters[column] = text;
    const int current = d->model->resultRow(currentRow());
    d->model->resetAll();
    computeFooters();
    d->header->syncEditors();
    d->frozenHeader->syncEditors();
    // The same result row stays current when the filter keeps it; otherwise syncCurrentFromQuery
    // falls back to the first shown row.
    syncCurrentFromQuery(current >= 0 ? current : 0);
}

QString DataGrid::filterText(int column) const
{
    return d->filters.value(column);
}

void DataGrid::clearFilters()
{
    if (!settlePending())
        return;
    bool any = false;
    for (QString &f : d->filters) {
        any = any || !f.isEmpty();
        f.clear();
    }
    // The boxes are synced even when every filter was already empty; only then is the reset
    // skipped.
    d->header->syncEditors();
    d->frozenHeader->syncEditors();
    if (!any)
        return;
    const int current = d->model->resultRow(currentRow());
    d->model->resetAll();
    computeFooters();
    syncCurrentFromQuery(current >= 0 ? current : 0);
}

// ------------------------------------------------------------------- layout

void DataGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= d->columns.size())
        return;
    // The last visible column cannot be hidden; for example, with one column shown, hiding it does
    // nothing.
    if (!visible && d->visualColumns().size() <= 1)
        return; // keep one column
    d->view->setColumnHidden(column, !visible);
    // updateFrozen hides the column in the frozen view too.
    updateFrozen();
    d->header->placeEditors();
    d->header->viewport()->update();
    d->frozenHeader->viewport()->update();
}

bool DataGrid::isColumnVisible(int column) const
{
    return column >= 0 && column < d->columns.size() && !d->view->isColumnHidden(column);
}

int DataGrid::columnWidth(int column) const
{
    return d->view->columnWidth(column);
}

void DataGrid::setColumnWidth(int column, int width)
{
    // The width goes to the main view; linkColumnWidths copies it to the frozen view for frozen
    // columns.
    d->view->setColumnWidth(column, width);
}

QString DataGrid::layoutKey() const
{
    QWidget *w = window();
    // The window's object name is used, or else its class name. A grid without a window of its own
    // gets "-".
    QString windowName = w && w != this ? w->objectName() : QString();
    if (windowName.isEmpty() && w && w != this)
        windowName = QString::fromLatin1(w->metaObject()->className());
    const QString gridName = objectName().isEmpty() ? QStringLiteral("grid") : objectName();
    // For example, window "orders" and an unnamed grid give "GridLayouts/orders/grid".
    return QStringLiteral("GridLayouts/%1/%2").arg(windowName.isEmpty() ? QStringLiteral("-") : windowName, gridName);
}

void DataGrid::saveLayout()
{
    QStringList entries;
    QHeaderView *h = d->view->horizontalHeader();
    // Entries are written in visual order, each as "field,width,shown", for example "price,80,1".
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        entries << QStringLiteral("%1,%2,%3")
                       .arg(d->columns[c].field)
                       .arg(d->view->columnWidth(c))
                       .arg(d->view->isColumnHidden(c) ? 0 : 1);
    }
    QSettings settings;
    settings.setValue(layoutKey(), entries);
    settings.sync();
}

void DataGrid::restoreLayout()
{
    QSettings settings;
    const QStringList entries = settings.value(layoutKey()).toStringList();
    QHeaderView *h = d->view->horizontalHeader();
    // Declared layout first; a saved one then overrides what it names.
    for (int c = 0; c < d->columns.size(); ++c) {
        h->moveSection(h->visualIndex(c), c);
        d->view->setColumnHidden(c, false);
        d->view->setColumnWidth(c, d->columns[c].width);
    }
    int position = 0;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char(','));
        // Malformed entries and unknown fields are skipped; each known field takes the next visual
        // position.
        if (parts.size() != 3)
            continue;
        const int c = columnOf(parts[0]);
        if (c < 0)
            continue;
        h->moveSection(h->visualIndex(c), position++);
        const int width = parts[1].toInt();
        // A saved width of 0 or less keeps the declared width.
        if (width > 0)
            d->view->setColumnWidth(c, width);
        d->view->setColumnHidden(c, parts[2] == QLatin1String("0"));
    }
    for (int c = 0; c < d->columns.size(); ++c) {
        // The frozen view takes the main view's order and widths, so both views line up.
        d->frozen->horizontalHeader()->moveSection(d->frozen->horizontalHeader()->visualIndex(c), h->visualIndex(c));
        d->frozen->setColumnWidth(c, d->view->columnWidth(c));
    }
    // If the saved layout hides every column, column 0 is shown again.
    if (d->visualColumns().isEmpty() && !d->columns.isEmpty())
        d->view->setColumnHidden(0, false);
    updateFrozen();
    d->header->placeEditors();
    d->header->viewport()->update();
    d->frozenHeader->viewport()->update();
}

QTableView *DataGrid::view() const
{
    return d->view;
}

QList<int> DataGrid::shownColumns() const
{
    return d->visualColumns();
}
