// The grid's model over the query's rows: what each cell shows, the filter
// and sort index, and the appended row of the editable mode.
#include "platform/datagrid.h"
#include "platform/datagrid_p.h"
#include "platform/decimals.h"

#include <QDate>
#include <QLocale>
#include <algorithm>

namespace gridtext {

// A number in the value's own form: no exponent, no needless zeros.
QString plainNumber(double v)
{
    // 15 significant digits usually gives the short form, for example 0.1+0.2 reads "0.3".
    QString s = QString::number(v, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        // An exponent form switches to 6 fixed decimals with the trailing zeros cut. For example
        // 1.5e-5 gives "0.000015" and 1e20 gives the whole digits, while anything under 5e-7 ends
        // as "0".
        s = QString::number(v, 'f', 6);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

} // namespace gridtext

using namespace gridtext;

// ------------------------------------------------------------------ Private

const ResultSet *DataGrid::Private::rs() const
{
    // With no query, callers get a function-local empty result set, so they never check for null.
    static const ResultSet empty;
    return query ? &query->result() : &empty;
}

QString DataGrid::Private::display(int row, int column) const
{
    // resultCol turns the grid column into the result column; -1 means the query has no such
    // field.
    const int rc = resultCol[std::size_t(column)];
    if (rc < 0)
        return QString();
    const ResultSet &r = *rs();
    const ResultSet::CellType t = r.type(row, rc);
    if (t == ResultSet::Null)
        return QString();
    // An empty masked value shows empty, so a blank entry does not look as if it holds something.
    if (isMasked(column))
        return r.text(row, rc).isEmpty() ? QString() : columns[column].mask;
    const Column &col = columns[column];
    if (!col.displayFormat.isEmpty()) {
        // ok stays true for number cells. Text that does not read as a number falls back to its
        // raw text.
        bool ok = true;
        double v = 0;
        if (t == ResultSet::Text)
            v = r.textView(row, rc).trimmed().toDouble(&ok);
        else
            v = r.number(row, rc);
        if (ok)
            return Decimals::format(v, col.displayFormat);
        return r.text(row, rc);
    }
    QDate date;
    QTime time;
    // Only the one text formatted last is remembered. The cache fields are mutable because
    // display() is const.
    if (col.isoDate && t == ResultSet::Text && r.textView(row, rc) == lastIsoDate)
        return lastIsoDateShown; // neighbouring rows mostly share their date
    if (isoDateTime(row, column, date, time)) {
        // The date uses the locale's short form. The time is added only when the text holds a
        // valid one.
        QString out = QLocale().toString(date, QLocale::ShortFormat);
        if (time.isValid())
            out += QLatin1Char(' ') + time.toString(QStringLiteral("H:mm:ss"));
        lastIsoDate = r.textView(row, rc).toString();
        lastIsoDateShown = out;
        return out;
    }
    // Reals go through plainNumber. Integers and all other cells show their text.
    if (t == ResultSet::Real)
        return plainNumber(r.number(row, rc));
    return r.text(row, rc);
}

// The number written in the digits of s, -1 when one is not a digit.
static int digits(QStringView s)
{
    // Used only on fixed 2- and 4-character slices. An empty slice gives 0.
    int n = 0;
    for (const QChar ch : s) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return -1;
        n = n * 10 + (ch.unicode() - '0');
    }
    return n;
}

// "yyyy-MM-dd" and "HH:mm:ss" read straight (every row of a list holds
// them), anything else by Qt's ISO reader.
static QDate isoDate(QStringView s)
{
    // The caller passes exactly 10 characters. A non-digit gives -1, and so does an invalid QDate,
    // as a month of 13 also does.
    if (s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-'))
        return QDate(digits(s.mid(0, 4)), digits(s.mid(5, 2)), digits(s.mid(8, 2)));
    return QDate::fromString(s.toString(), Qt::ISODate);
}

static QTime isoTime(QStringView s)
{
    // The fast path takes exactly 8 characters. Longer times, such as ones with fractions or a
    // zone, go to Qt's reader.
    if (s.size() == 8 && s[2] == QLatin1Char(':') && s[5] == QLatin1Char(':'))
        return QTime(digits(s.mid(0, 2)), digits(s.mid(3, 2)), digits(s.mid(6, 2)));
    return QTime::fromString(s.toString(), Qt::ISODate);
}

bool DataGrid::Private::isoDateTime(int row, int column, QDate &date, QTime &time) const
{
    const int rc = resultCol[std::size_t(column)];
    // Only ISO-flagged columns that hold text qualify. Null and number cells never do.
    if (!columns[column].isoDate || rc < 0 || rs()->type(row, rc) != ResultSet::Text)
        return false;
    const QStringView s = rs()->textView(row, rc);
    // Fewer than 10 characters cannot hold yyyy-MM-dd.
    if (s.size() < 10)
        return false;
    date = isoDate(s.left(10));
    // The time starts after the separator at index 10. An invalid time leaves only the date shown,
    // and only the date's validity decides the result.
    time = s.size() > 11 ? isoTime(s.mid(11)) : QTime();
    return date.isValid();
}

Qt::Alignment DataGrid::Private::alignment(int row, int column) const
{
    const Column &col = columns[column];
    // A column's own alignment wins. Otherwise number cells go right and everything else goes
    // left, including the pending row, whose row is -1.
    if (col.alignment)
        return col.alignment;
    const int rc = resultCol[std::size_t(column)];
    if (row >= 0 && rc >= 0 && isNumberCell(rs()->type(row, rc)))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

int DataGrid::Private::titleLineHeight() const
{
    // For example a font 16 px high gives 20-px title lines. With 2 levels and a visible filter
    // row, headerHeight() is 2×20 + 22 = 62.
    return QFontMetrics(titleFont).height() + 4;
}

int DataGrid::Private::filterRowHeight() const
{
    return filterRowVisible ? QFontMetrics(q->font()).height() + 6 : 0;
}

int DataGrid::Private::headerHeight() const
{
    return titleLevels * titleLineHeight() + filterRowHeight();
}

int DataGrid::Private::rowHeight() const
{
    return QFontMetrics(q->font()).height() + 4;
}

void DataGrid::Private::mapColumns()
{
    resultCol.assign(std::size_t(columns.size()), -1);
    const ResultSet &r = *rs();
    // Every entry starts at -1, so a field the result lacks stays marked absent.
    for (int c = 0; c < columns.size(); ++c)
        resultCol[std::size_t(c)] = r.columnIndex(columns[c].field);
}

void DataGrid::Private::splitTitles()
{
    titleParts.clear();
    titleLevels = 1;
    for (const Column &c : columns) {
        // "A|B" gives two levels. headerData() shows only the last part, and the upper parts come
        // from titleCells().
        QStringList parts = c.title.split(QLatin1Char('|'));
        titleLevels = std::max(titleLevels, int(parts.size()));
        titleParts.append(parts);
    }
}

bool DataGrid::Private::columnShown(int column) const
{
    // Hidden state is read from the main view only.
    return !view->isColumnHidden(column);
}

QList<int> DataGrid::Private::visualColumns() const
{
    QList<int> out;
    QHeaderView *h = view->horizontalHeader();
    // The walk goes by screen position and maps each one to its logical column, so moved sections
    // keep their screen order.
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (c >= 0 && !h->isSectionHidden(c))
            out.append(c);
    }
    return out;
}

void DataGrid::Private::applyFrozenGeometry()
{
    if (!frozen)
        return;
    int width = 0;
    // Only the first frozenCount columns that are shown add to the width.
    for (int c = 0; c < std::min(frozenCount, int(columns.size())); ++c)
        if (!view->isColumnHidden(c))
            width += view->columnWidth(c);
    // With no frozen column shown, the overlay is hidden instead of being set to zero width.
    if (frozenCount <= 0 || width == 0) {
        frozen->hide();
        return;
    }
    frozen->show();
    // The overlay lies over the main view's left edge, past the row indicator, and covers both the
    // header and the viewport. raise() keeps it above them.
    frozen->setGeometry(view->verticalHeader()->width() + view->frameWidth(), view->frameWidth(), width,
                        view->viewport()->height() + view->horizontalHeader()->height());
    frozen->raise();
}

void DataGrid::Private::updateFooterGeometry()
{
    footer->setVisible(footerVisible);
    footer->setFixedHeight(QFontMetrics(footerFont).height() + 6);
    footer->update();
}

// -------------------------------------------------------------------- model

int DataGridModel::shownCount() const
{
    // In identity mode the shown rows are the result rows in their own order, and no index vector
    // is kept.
    return m_identity ? m_d->rs()->rowCount() : int(m_rows.size());
}

int DataGridModel::resultRow(int shown) const
{
    // The pending row's index equals shownCount() and so gives -1.
    if (shown < 0 || shown >= shownCount())
        return -1;
    return m_identity ? shown : m_rows[std::size_t(shown)];
}

int DataGridModel::shownRowOf(int row) const
{
    if (row < 0 || row >= m_d->rs()->rowCount())
        return -1;
    if (m_identity)
        return row;
    // A linear search, because m_rows is ordered by the sort and not by the result row.
    auto it = std::find(m_rows.begin(), m_rows.end(), row);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    // The pending row adds one row after the shown ones.
    return parent.isValid() ? 0 : shownCount() + (m_pending ? 1 : 0);
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_d->columns.size());
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int c = index.column();
    const int row = resultRow(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // The pending row reads its typed values by result column.
        if (isPendingRow(index.row())) {
            const int rc = m_d->resultCol[std::size_t(c)];
            if (rc < 0)
                return QString();
            const QString v = m_pendingValues.value(rc).toString();
            // A masked pending value shows the mask only when displayed. The box always opens
            // blank.
            if (m_d->isMasked(c))
                return role == Qt::EditRole || v.isEmpty() ? QString() : m_d->columns[c].mask;
            return v;
        }
        if (row < 0)
            return QVariant();
        if (role == Qt::EditRole) {
            const int rc = m_d->resultCol[std::size_t(c)];
            // A masked column's edit text is empty, so a stored value is never put into the box.
            if (rc < 0 || m_d->isMasked(c))
                return QString();
            return m_d->rs()->text(row, rc);
        }
        return m_d->display(row, c);
    }
    // The pending row asks for alignment with row -1 and so gets left alignment unless the column
    // sets its own.
    if (role == Qt::TextAlignmentRole)
        return int(m_d->alignment(row, c) | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.isValid() && m_d->editable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Only the last title part is given here.
    if (orientation == Qt::Horizontal && section >= 0 && section < m_d->titleParts.size())
        return m_d->titleParts[section].last();
    return QString();
}

// A row must match every non-empty filter, each as a case-insensitive substring. A filter on an
// absent column rejects every row.
bool DataGridModel::matches(int row) const
{
    const ResultSet &r = *m_d->rs();
    for (int c = 0; c < m_d->filters.size(); ++c) {
        const QString &f = m_d->filters[c];
        if (f.isEmpty())
            continue;
        const int rc = m_d->resultCol[std::size_t(c)];
        if (rc < 0)
            return false;
        const DataGrid::Column &col = m_d->columns[c];
        // Plain text is searched in place. Formatted, date and masked cells are matched against
        // what display() shows, so a filter finds what the user sees.
        const bool plain = r.type(row, rc) == ResultSet::Text && col.displayFormat.isEmpty() && !col.isoDate
                           && !m_d->isMasked(c);
        if (plain) {
            if (!r.textView(row, rc).contains(f, Qt::CaseInsensitive))
                return false;
        } else if (!m_d->display(row, c).contains(f, Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

void DataGridModel::rebuildIndex()
{
    const ResultSet &r = *m_d->rs();
    const int n = r.rowCount();
    bool anyFilter = false;
    for (const QString &f : m_d->filters)
        anyFilter = anyFilter || !f.isEmpty();
    const int sortCol = m_d->sortColumn;
    // A sort column out of range, or with no result column, counts as no sort.
    const int rc = sortCol >= 0 && sortCol < int(m_d->resultCol.size()) ? m_d->resultCol[std::size_t(sortCol)] : -1;
    m_rows.clear();
    // With neither a filter nor a sort, the index returns to identity and its memory is freed.
    if (!anyFilter && rc < 0) {
        m_rows.shrink_to_fit();
        m_identity = true;
        return;
    }
    m_identity = false;
    m_rows.reserve(std::size_t(n));
    // Without a filter every row is kept, ready for sorting.
    for (int i = 0; i < n; ++i)
        if (!anyFilter || matches(i))
            m_rows.push_back(i);
    if (rc >= 0) {
        const QCollator &coll = m_d->collator;
        auto less = [&](int a, int b) {
            const ResultSet::CellType ta = r.type(a, rc), tb = r.type(b, rc);
            // Nulls sort before every value. Two nulls compare equal.
            if (ta == ResultSet::Null || tb == ResultSet::Null)
                return ta == ResultSet::Null && tb != ResultSet::Null;
            if (isNumberCell(ta) && isNumberCell(tb))
                return r.number(a, rc) < r.number(b, rc);
            if (ta == ResultSet::Text && tb == ResultSet::Text)
                return coll.compare(r.textView(a, rc), r.textView(b, rc)) < 0;
            // Cells of mixed type are compared as text.
            return coll.compare(r.text(a, rc), r.text(b, rc)) < 0;
        };
        // The stable sort keeps result order among equal cells. Descending order swaps the
        // arguments, so equal cells keep that order and nulls come last.
        if (m_d->sortOrder == Qt::AscendingOrder)
            std::stable_sort(m_rows.begin(), m_rows.end(), less);
        else
            std::stable_sort(m_rows.begin(), m_rows.end(), [&](int a, int b) { return less(b, a); });
    }
}

void DataGridModel::resetAll()
{
    // A reset drops any pending row unstored, then maps the columns again before the index is
    // built from them.
    beginResetModel();
    m_pending = false;
    m_pendingModified = false;
    m_pendingValues.clear();
    m_d->mapColumns();
    rebuildIndex();
    endResetModel();
}

void DataGridModel::removeShown(int shown, int row)
{
    beginRemoveRows(QModelIndex(), shown, shown);
    if (!m_identity) {
        m_rows.erase(m_rows.begin() + shown);
        // Result rows after the removed one move up by one. For example {4,2,7} with shown 0 and
        // row 4 removed becomes {2,6}.
        for (int &v : m_rows)
            if (v > row)
                --v;
    }
    // ownChange is true only while the query removes the row.
    m_d->ownChange = true;
    m_d->query->removeResultRow(row);
    m_d->ownChange = false;
    endRemoveRows();
}

void DataGridModel::startPending()
{
    // Nothing happens while a row is already pending or while there is no active query.
    if (m_pending || !m_d->query || !m_d->query->active())
        return;
    const int at = shownCount();
    beginInsertRows(QModelIndex(), at, at);
    m_pending = true;
    m_pendingModified = false;
    // The row starts with one null value per result column.
    m_pendingValues = QVariantList(m_d->rs()->columnCount());
    endInsertRows();
}

void DataGridModel::dropPending()
{
    if (!m_pending)
        return;
    // shownCount() does not count the pending row, so this is its index both before and after
    // m_pending changes.
    const int at = shownCount();
    beginRemoveRows(QModelIndex(), at, at);
    m_pending = false;
    m_pendingModified = false;
    m_pendingValues.clear();
    endRemoveRows();
}

