#include "platform/datagrid.h"
#include "platform/datagrid_p.h"

#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "platform/passwords.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// ------------------------------------------------------------------ helpers

static int formatDecimals(const QString &format)
{
    const int dot = format.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int n = 0;
    for (int i = dot + 1; i < format.size(); ++i)
        if (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#'))
            ++n;
    return n;
}

// A number in the value's own form: no exponent, no needless zeros.
static QString plainNumber(double v)
{
    QString s = QString::number(v, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        s = QString::number(v, 'f', 6);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

static QString quoteIdent(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

static bool isNumberCell(ResultSet::CellType t)
{
    return t == ResultSet::Integer || t == ResultSet::Real;
}

// ------------------------------------------------------------------ Private

const ResultSet *DataGrid::Private::rs() const
{
    static const ResultSet empty;
    return query ? &query->result() : &empty;
}

bool DataGrid::Private::isPasswordColumn(int column) const
{
    return !passwordField.isEmpty() && column >= 0 && column < columns.size()
           && columns[column].field.compare(passwordField, Qt::CaseInsensitive) == 0;
}

QString DataGrid::Private::display(int row, int column) const
{
    const int rc = resultCol[std::size_t(column)];
    if (rc < 0)
        return QString();
    const ResultSet &r = *rs();
    const ResultSet::CellType t = r.type(row, rc);
    if (t == ResultSet::Null)
        return QString();
    if (isPasswordColumn(column))
        return r.text(row, rc).isEmpty() ? QString() : QStringLiteral("******");
    const Column &col = columns[column];
    if (!col.displayFormat.isEmpty()) {
        bool ok = true;
        double v = 0;
        if (t == ResultSet::Text)
            v = r.textView(row, rc).trimmed().toDouble(&ok);
        else
            v = r.number(row, rc);
        if (ok)
            return QString::number(v, 'f', formatDecimals(col.displayFormat));
        return r.text(row, rc);
    }
    if (col.isoDate && t == ResultSet::Text) {
        const QStringView s = r.textView(row, rc);
        if (s.size() >= 10) {
            const QDate date = QDate::fromString(s.left(10).toString(), Qt::ISODate);
            if (date.isValid()) {
                QString out = QLocale().toString(date, QLocale::ShortFormat);
                if (s.size() > 11) {
                    const QTime time = QTime::fromString(s.mid(11).toString(), Qt::ISODate);
                    if (time.isValid())
                        out += QLatin1Char(' ') + time.toString(QStringLiteral("H:mm:ss"));
                }
                return out;
            }
        }
    }
    if (t == ResultSet::Real)
        return plainNumber(r.number(row, rc));
    return r.text(row, rc);
}

Qt::Alignment DataGrid::Private::alignment(int row, int column) const
{
    const Column &col = columns[column];
    if (col.alignment)
        return col.alignment;
    const int rc = resultCol[std::size_t(column)];
    if (row >= 0 && rc >= 0 && isNumberCell(rs()->type(row, rc)))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

int DataGrid::Private::titleLineHeight() const
{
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
    for (int c = 0; c < columns.size(); ++c)
        resultCol[std::size_t(c)] = r.columnIndex(columns[c].field);
}

void DataGrid::Private::splitTitles()
{
    titleParts.clear();
    titleLevels = 1;
    for (const Column &c : columns) {
        QStringList parts = c.title.split(QLatin1Char('|'));
        titleLevels = std::max(titleLevels, int(parts.size()));
        titleParts.append(parts);
    }
}

bool DataGrid::Private::columnShown(int column) const
{
    return !view->isColumnHidden(column);
}

QList<int> DataGrid::Private::visualColumns() const
{
    QList<int> out;
    QHeaderView *h = view->horizontalHeader();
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
    for (int c = 0; c < std::min(frozenCount, int(columns.size())); ++c)
        if (!view->isColumnHidden(c))
            width += view->columnWidth(c);
    if (frozenCount <= 0 || width == 0) {
        frozen->hide();
        return;
    }
    frozen->show();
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
    return m_identity ? m_d->rs()->rowCount() : int(m_rows.size());
}

int DataGridModel::resultRow(int shown) const
{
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
    auto it = std::find(m_rows.begin(), m_rows.end(), row);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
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
        if (isPendingRow(index.row())) {
            const int rc = m_d->resultCol[std::size_t(c)];
            if (rc < 0)
                return QString();
            const QString v = m_pendingValues.value(rc).toString();
            if (m_d->isPasswordColumn(c))
                return role == Qt::EditRole || v.isEmpty() ? QString() : QStringLiteral("******");
            return v;
        }
        if (row < 0)
            return QVariant();
        if (role == Qt::EditRole) {
            const int rc = m_d->resultCol[std::size_t(c)];
            if (rc < 0 || m_d->isPasswordColumn(c))
                return QString();
            return m_d->rs()->text(row, rc);
        }
        return m_d->display(row, c);
    }
    if (role == Qt::TextAlignmentRole)
        return int(m_d->alignment(row, c) | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_d->mode == DataGrid::EditMode::Editable && index.isValid()
        && m_d->resultCol[std::size_t(index.column())] >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal && section >= 0 && section < m_d->titleParts.size())
        return m_d->titleParts[section].last();
    return QString();
}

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
        const bool plain = r.type(row, rc) == ResultSet::Text && col.displayFormat.isEmpty() && !col.isoDate
                           && !m_d->isPasswordColumn(c);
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
    const int rc = sortCol >= 0 && sortCol < int(m_d->resultCol.size()) ? m_d->resultCol[std::size_t(sortCol)] : -1;
    m_rows.clear();
    if (!anyFilter && rc < 0) {
        m_rows.shrink_to_fit();
        m_identity = true;
        return;
    }
    m_identity = false;
    m_rows.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        if (!anyFilter || matches(i))
            m_rows.push_back(i);
    if (rc >= 0) {
        const QCollator &coll = m_d->collator;
        auto less = [&](int a, int b) {
            const ResultSet::CellType ta = r.type(a, rc), tb = r.type(b, rc);
            if (ta == ResultSet::Null || tb == ResultSet::Null)
                return ta == ResultSet::Null && tb != ResultSet::Null;
            if (isNumberCell(ta) && isNumberCell(tb))
                return r.number(a, rc) < r.number(b, rc);
            if (ta == ResultSet::Text && tb == ResultSet::Text)
                return coll.compare(r.textView(a, rc), r.textView(b, rc)) < 0;
            return coll.compare(r.text(a, rc), r.text(b, rc)) < 0;
        };
        if (m_d->sortOrder == Qt::AscendingOrder)
            std::stable_sort(m_rows.begin(), m_rows.end(), less);
        else
            std::stable_sort(m_rows.begin(), m_rows.end(), [&](int a, int b) { return less(b, a); });
    }
}

void DataGridModel::resetAll()
{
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
        for (int &v : m_rows)
            if (v > row)
                --v;
    }
    m_d->ownChange = true;
    m_d->query->removeResultRow(row);
    m_d->ownChange = false;
    endRemoveRows();
}

void DataGridModel::startPending()
{
    if (m_pending || !m_d->query || !m_d->query->active())
        return;
    const int at = shownCount();
    beginInsertRows(QModelIndex(), at, at);
    m_pending = true;
    m_pendingModified = false;
    m_pendingValues = QVariantList(m_d->rs()->columnCount());
    endInsertRows();
}

void DataGridModel::dropPending()
{
    if (!m_pending)
        return;
    const int at = shownCount();
    beginRemoveRows(QModelIndex(), at, at);
    m_pending = false;
    m_pendingModified = false;
    m_pendingValues.clear();
    endRemoveRows();
}

bool DataGridModel::postPending()
{
    if (!m_pending)
        return true;
    if (!m_pendingModified) {
        dropPending();
        return true;
    }
    const bool ok = guarded([&] {
        const QStringList &names = m_d->rs()->columns();
        QStringList cols, marks;
        Query q(m_d->query->connection());
        for (int i = 0; i < names.size(); ++i) {
            if (m_pendingValues[i].isNull())
                continue;
            cols << quoteIdent(names[i]);
            marks << QStringLiteral(":v%1").arg(i);
            q.setParam(QStringLiteral("v%1").arg(i), m_pendingValues[i]);
        }
        q.sql().add(QStringLiteral("insert into %1(%2) values(%3)")
                        .arg(quoteIdent(m_d->table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        q.execSql();
    });
    if (!ok)
        return false;
    // The stored row takes the place of the appended one.
    const QVariantList values = m_pendingValues;
    m_pending = false;
    m_pendingModified = false;
    m_pendingValues.clear();
    const int newRow = m_d->rs()->rowCount();
    if (!m_identity)
        m_rows.push_back(newRow);
    m_d->ownChange = true;
    m_d->query->appendResultRow(values);
    m_d->ownChange = false;
    const int shown = shownCount() - 1;
    emit dataChanged(index(shown, 0), index(shown, columnCount() - 1));
    return true;
}

bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || m_d->mode != DataGrid::EditMode::Editable || !m_d->query)
        return false;
    const int c = index.column();
    const int rc = m_d->resultCol[std::size_t(c)];
    if (rc < 0)
        return false;
    const bool password = m_d->isPasswordColumn(c);
    QString text = value.toString();
    if (password && text.isEmpty())
        return false; // an empty box leaves the stored password alone
    if (isPendingRow(index.row())) {
        m_pendingValues[rc] = password ? Passwords::hash(text) : text;
        m_pendingModified = true;
        emit dataChanged(index, index);
        return true;
    }
    const int row = resultRow(index.row());
    if (row < 0)
        return false;
    const ResultSet &r = *m_d->rs();
    if (!password && r.text(row, rc) == text && !r.isNull(row, rc))
        return false;
    QVariant newValue = text;
    if (password) {
        newValue = Passwords::hash(text);
    } else if (r.type(row, rc) == ResultSet::Integer) {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        if (ok)
            newValue = v;
    } else if (r.type(row, rc) == ResultSet::Real) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (ok)
            newValue = v;
    }
    const bool ok = guarded([&] {
        const QStringList &names = r.columns();
        Transaction t(m_d->query->connection());
        Query q(m_d->query->connection());
        QString where;
        for (int i = 0; i < names.size(); ++i) {
            where += (i ? QStringLiteral(" and ") : QString())
                     + QStringLiteral("%1 IS :o%2 COLLATE BINARY").arg(quoteIdent(names[i])).arg(i);
            q.setParam(QStringLiteral("o%1").arg(i), r.value(row, i));
        }
        q.sql().add(QStringLiteral("update %1 set %2=:newvalue where %3")
                        .arg(quoteIdent(m_d->table), quoteIdent(names[rc]), where));
        q.setParam(QStringLiteral("newvalue"), newValue);
        q.execSql();
        if (q.rowsAffected() == 0)
            throw DbError(QStringLiteral("找不到要修改的记录，它可能已被修改或删除。"));
        if (q.rowsAffected() > 1)
            throw DbError(QStringLiteral("表中有多条与此相同的记录，未作修改。"));
        t.commit();
    });
    if (!ok)
        return false;
    m_d->ownChange = true;
    m_d->query->setResultValue(row, rc, newValue);
    m_d->ownChange = false;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

// ------------------------------------------------------------------ headers

TitleHeader::TitleHeader(DataGrid::Private *d, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_d(d)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
    setMinimumSectionSize(8);
    connect(this, &QHeaderView::sectionResized, this, [this] { placeEditors(); });
    connect(this, &QHeaderView::geometriesChanged, this, [this] { placeEditors(); });
}

QSize TitleHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(m_d->headerHeight());
    return s;
}

void TitleHeader::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    placeEditors();
}

void TitleHeader::rebuildEditors()
{
    qDeleteAll(m_editors);
    m_editors.clear();
    for (int c = 0; c < m_d->columns.size(); ++c) {
        auto *e = new QLineEdit(viewport());
        e->setObjectName(QStringLiteral("filter_%1").arg(m_d->columns[c].field));
        e->setFrame(false);
        e->setFont(m_d->q->font());
        e->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #808080;background:#ffffff;}"));
        e->hide();
        connect(e, &QLineEdit::textEdited, this, [this, c](const QString &text) {
            guarded([&] { m_d->q->setFilterText(c, text); });
        });
        m_editors.append(e);
    }
    syncEditors();
    placeEditors();
}

void TitleHeader::syncEditors()
{
    for (int c = 0; c < m_editors.size(); ++c) {
        const QString text = m_d->filters.value(c);
        if (m_editors[c]->text() != text) {
            QSignalBlocker block(m_editors[c]);
            m_editors[c]->setText(text);
        }
    }
}

void TitleHeader::placeEditors()
{
    const int top = m_d->titleLevels * m_d->titleLineHeight();
    const int h = m_d->filterRowHeight();
    for (int c = 0; c < m_editors.size(); ++c) {
        QLineEdit *e = m_editors[c];
        const bool show = m_d->filterRowVisible && c < count() && !isSectionHidden(c);
        if (!show) {
            e->hide();
            continue;
        }
        e->setGeometry(sectionViewportPosition(c), top, sectionSize(c), h);
        e->show();
    }
}

void TitleHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= m_d->columns.size())
        return;
    const int lineH = m_d->titleLineHeight();
    const QColor face = palette().color(QPalette::Button);
    const QList<DataGrid::TitleCell> cells = m_d->q->titleCells();
    painter->save();
    painter->setFont(font());
    for (const DataGrid::TitleCell &cell : cells) {
        // Does this cell cover the section being painted?
        bool covers = false;
        int x1 = INT_MAX, x2 = INT_MIN;
        for (int c = cell.first; c <= cell.last; ++c) {
            if (isSectionHidden(c))
                continue;
            const int vi = visualIndex(c);
            if (vi < visualIndex(cell.first) || vi > visualIndex(cell.last))
                continue;
            covers = covers || c == logicalIndex;
            x1 = std::min(x1, sectionViewportPosition(c));
            x2 = std::max(x2, sectionViewportPosition(c) + sectionSize(c));
        }
        if (!covers)
            continue;
        const QRect r(x1, cell.level * lineH, x2 - x1, cell.levels * lineH);
        painter->save();
        painter->setClipRect(rect.intersected(QRect(rect.left(), 0, rect.width(), m_d->titleLevels * lineH)));
        painter->fillRect(r, face);
        painter->setPen(m_d->lineColor);
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->setPen(palette().color(QPalette::ButtonText));
        QRect textRect = r.adjusted(1, 0, -1, 0);
        const bool leaf = cell.level + cell.levels == m_d->titleLevels;
        if (leaf && logicalIndex == m_d->sortColumn && m_d->sortOnClick) {
            // Sort marker in the bottom cell of the sorted column.
            const int s = 4, cx = r.right() - 7, cy = r.center().y();
            QPolygon tri;
            if (m_d->sortOrder == Qt::AscendingOrder)
                tri << QPoint(cx - s, cy + 2) << QPoint(cx + s, cy + 2) << QPoint(cx, cy - 3);
            else
                tri << QPoint(cx - s, cy - 2) << QPoint(cx + s, cy - 2) << QPoint(cx, cy + 3);
            painter->setBrush(QColor(0x60, 0x60, 0x60));
            painter->setPen(Qt::NoPen);
            painter->drawPolygon(tri);
            painter->setPen(palette().color(QPalette::ButtonText));
            textRect.adjust(0, 0, -12, 0);
        }
        // Only a cell of several lines wraps; a narrow single line is clipped.
        painter->drawText(textRect, Qt::AlignCenter | (cell.levels > 1 ? Qt::TextWordWrap : 0), cell.text);
        painter->restore();
    }
    if (m_d->filterRowVisible)
        painter->fillRect(QRect(rect.left(), m_d->titleLevels * lineH, rect.width(), m_d->filterRowHeight()),
                          face);
    painter->restore();
}

IndicatorHeader::IndicatorHeader(DataGrid::Private *d, QWidget *parent)
    : QHeaderView(Qt::Vertical, parent), m_d(d)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize IndicatorHeader::sizeHint() const
{
    return QSize(12, defaultSectionSize());
}

void IndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(m_d->lineColor);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QModelIndex current = m_d->view->currentIndex();
    if (current.isValid() && current.row() == logicalIndex) {
        const QPoint c = rect.center();
        QPolygon tri;
        tri << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() - 2, c.y() + 4) << QPoint(c.x() + 2, c.y());
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::black);
        painter->drawPolygon(tri);
    } else if (m_d->model->isPendingRow(logicalIndex)) {
        painter->setPen(Qt::black);
        painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
    }
    painter->restore();
}

// -------------------------------------------------------------------- views

DataGridView::DataGridView(DataGrid::Private *d, QWidget *parent) : QTableView(parent), m_d(d)
{
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setTabKeyNavigation(true);
}

void DataGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (this == m_d->view)
        m_d->applyFrozenGeometry();
}

void DataGridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (auto *h = qobject_cast<TitleHeader *>(horizontalHeader()))
        h->placeEditors();
    if (this == m_d->view && dx != 0)
        m_d->footer->update();
}

QModelIndex DataGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QModelIndex current = QTableView::moveCursor(action, modifiers);
    // Keep a cell that moves left under the frozen columns in view.
    if (this == m_d->view && m_d->frozenCount > 0 && action == MoveLeft
        && current.column() >= m_d->frozenCount) {
        int frozenWidth = 0;
        for (int c = 0; c < m_d->frozenCount; ++c)
            if (!isColumnHidden(c))
                frozenWidth += columnWidth(c);
        const int x = visualRect(current).topLeft().x();
        if (x < frozenWidth)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - frozenWidth);
    }
    return current;
}

// ------------------------------------------------------------------- footer

FooterBar::FooterBar(DataGrid::Private *d, QWidget *parent) : QWidget(parent), m_d(d) {}

QSize FooterBar::sizeHint() const
{
    return QSize(100, QFontMetrics(m_d->footerFont).height() + 6);
}

void FooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_d->footerBackground.isValid() ? m_d->footerBackground : palette().color(QPalette::Base));
    p.setFont(m_d->footerFont);
    const int left = m_d->view->frameWidth() + m_d->view->verticalHeader()->width();
    const int h = height();
    p.setPen(m_d->lineColor);
    p.drawLine(0, 0, width(), 0);
    p.fillRect(QRect(0, 1, left, h - 1), palette().color(QPalette::Button));
    p.drawLine(left - 1, 0, left - 1, h);

    auto paintCell = [&](int c, int x) {
        const QRect r(x, 1, m_d->view->columnWidth(c), h - 2);
        p.setPen(m_d->lineColor);
        p.drawLine(r.right(), 0, r.right(), h);
        const DataGrid::Column &col = m_d->columns[c];
        Qt::Alignment align = col.footerAlignment;
        if (!align)
            align = col.alignment ? col.alignment
                                  : (col.footer == DataGrid::Footer::Sum ? Qt::AlignRight : Qt::AlignLeft);
        p.setPen(m_d->footerTextColor);
        p.drawText(r.adjusted(2, 0, -3, 0), int(align | Qt::AlignVCenter), m_d->footerTexts.value(c));
    };

    int frozenWidth = 0;
    QHeaderView *hh = m_d->view->horizontalHeader();
    const QList<int> shown = m_d->visualColumns();
    for (int c : shown)
        if (c < m_d->frozenCount)
            frozenWidth += m_d->view->columnWidth(c);
    p.save();
    p.setClipRect(QRect(left + frozenWidth, 0, width(), h));
    for (int c : shown)
        if (c >= m_d->frozenCount)
            paintCell(c, left + hh->sectionViewportPosition(c));
    p.restore();
    int x = left;
    for (int c : shown)
        if (c < m_d->frozenCount) {
            paintCell(c, x);
            x += m_d->view->columnWidth(c);
        }
}

// ----------------------------------------------------------------- delegate

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int shown = index.row();
    const int row = m_d->model->resultRow(shown);
    DataGrid::CellStyle style;
    style.selected = option.state & QStyle::State_Selected;
    style.background = shown % 2 ? m_d->rowTwoColor : option.palette.color(QPalette::Base);
    style.foreground = option.palette.color(QPalette::Text);
    if (style.selected) {
        style.background = option.palette.color(QPalette::Active, QPalette::Highlight);
        style.foreground = option.palette.color(QPalette::Active, QPalette::HighlightedText);
    }
    if (m_d->drawHook && row >= 0)
        m_d->drawHook(row, index.column(), style);
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, style.background);
    painter->setClipRect(r);
    painter->setFont(option.font);
    painter->setPen(style.foreground);
    const int align = index.data(Qt::TextAlignmentRole).toInt();
    painter->drawText(r.adjusted(2, 0, -3, 0), align | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    painter->setPen(m_d->lineColor);
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (m_d->mode == DataGrid::EditMode::Editable && (option.state & QStyle::State_HasFocus)) {
        QPen pen(style.foreground);
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->drawRect(r.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *e = new QLineEdit(parent);
    e->setFrame(false);
    if (m_d->isPasswordColumn(index.column()))
        e->setEchoMode(QLineEdit::Password);
    return e;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *e = qobject_cast<QLineEdit *>(editor))
        e->setText(index.data(Qt::EditRole).toString());
}

void CellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *e = qobject_cast<QLineEdit *>(editor))
        model->setData(index, e->text(), Qt::EditRole);
}

// ----------------------------------------------------------------- DataGrid

DataGrid::DataGrid(QWidget *parent) : QWidget(parent), d(new Private)
{
    d->q = this;
    d->collator = QCollator(QLocale(QLocale::Chinese, QLocale::China));
    d->titleFont = font();
    d->footerFont = font();
    d->model = new DataGridModel(d);
    d->model->setParent(this);
    d->delegate = new CellDelegate(d, this);

    d->view = new DataGridView(d, this);
    d->view->setObjectName(QStringLiteral("view"));
    d->header = new TitleHeader(d, d->view);
    d->view->setHorizontalHeader(d->header);
    d->indicator = new IndicatorHeader(d, d->view);
    d->view->setVerticalHeader(d->indicator);
    d->view->setModel(d->model);
    d->view->setItemDelegate(d->delegate);
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    d->frozen = new DataGridView(d, d->view);
    d->frozen->setObjectName(QStringLiteral("frozenView"));
    d->frozenHeader = new TitleHeader(d, d->frozen);
    d->frozen->setHorizontalHeader(d->frozenHeader);
    d->frozen->setModel(d->model);
    d->frozen->setSelectionModel(d->view->selectionModel());
    d->frozen->setItemDelegate(d->delegate);
    d->frozen->verticalHeader()->hide();
    d->frozen->setFrameShape(QFrame::NoFrame);
    d->frozen->setFocusPolicy(Qt::NoFocus);
    d->frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->frozen->hide();

    d->footer = new FooterBar(d, this);
    d->footer->setObjectName(QStringLiteral("footer"));
    d->hscroll = new QScrollBar(Qt::Horizontal, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->view, 1);
    layout->addWidget(d->footer);
    layout->addWidget(d->hscroll);
    d->footer->hide();
    d->hscroll->hide();

    // The outer scroll bar sits under the footer, as the grid's own did.
    QScrollBar *inner = d->view->horizontalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
        d->hscroll->setRange(min, max);
        d->hscroll->setPageStep(inner->pageStep());
        d->hscroll->setSingleStep(inner->singleStep());
        d->hscroll->setVisible(max > min);
    });
    connect(inner, &QScrollBar::valueChanged, d->hscroll, &QScrollBar::setValue);
    connect(d->hscroll, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);

    // Both views scroll together.
    connect(d->frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, d->view->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(d->view->verticalScrollBar(), &QAbstractSlider::valueChanged, d->frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);

    // Column widths follow each other in the two views.
    connect(d->header, &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        if (c < d->frozenCount && size > 0 && d->frozen->columnWidth(c) != size)
            d->frozen->setColumnWidth(c, size);
        d->applyFrozenGeometry();
        d->footer->update();
    });
    connect(d->frozenHeader, &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        // Hiding a section reports size 0; only a frozen column's real width counts.
        if (c < d->frozenCount && size > 0 && !d->frozen->isColumnHidden(c) && d->view->columnWidth(c) != size)
            d->view->setColumnWidth(c, size);
    });
    connect(d->header, &QHeaderView::geometriesChanged, this, [this] { d->applyFrozenGeometry(); });
    for (TitleHeader *h : {d->header, d->frozenHeader})
        connect(h, &QHeaderView::sectionClicked, this, [this](int c) {
            if (!d->sortOnClick || c < 0 || c >= d->columns.size())
                return;
            guarded([&] {
                if (!settlePending())
                    return;
                const int currentResult = d->model->resultRow(currentRow());
                if (d->sortColumn == c)
                    d->sortOrder = d->sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
                else
                    d->sortOrder = Qt::AscendingOrder;
                d->sortColumn = c;
                d->model->resetAll();
                computeFooters();
                d->header->viewport()->update();
                d->frozenHeader->viewport()->update();
                if (currentResult >= 0)
                    syncCurrentFromQuery(currentResult);
            });
        });

    connect(d->view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                d->indicator->viewport()->update();
                if (d->model->hasPending() && previous.isValid() && d->model->isPendingRow(previous.row())
                    && current.row() != previous.row()) {
                    // Leaving the appended row stores it, or drops it when unchanged.
                    QTimer::singleShot(0, this, [this] {
                        if (d->model->hasPending() && !d->model->isPendingRow(currentRow()))
                            d->model->postPending();
                    });
                }
                if (d->syncing || !d->query || !current.isValid())
                    return;
                const int row = d->model->resultRow(current.row());
                if (row < 0)
                    return;
                d->syncing = true;
                d->query->setRecNo(row);
                d->syncing = false;
            });

    for (QTableView *v : {static_cast<QTableView *>(d->view), static_cast<QTableView *>(d->frozen)}) {
        v->installEventFilter(this);
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint &pos) { showContextMenu(v->viewport()->mapToGlobal(pos)); });
    }
    for (TitleHeader *h : {d->header, d->frozenHeader}) {
        h->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(h, &QWidget::customContextMenuRequested, this,
                [this, h](const QPoint &pos) { showContextMenu(h->mapToGlobal(pos)); });
    }

    // The grid's own menu.
    d->menu = new QMenu(this);
    d->menu->setObjectName(QStringLiteral("gridMenu"));
    auto add = [this](const QString &text, std::function<void()> f) {
        QAction *a = d->menu->addAction(text);
        connect(a, &QAction::triggered, this, [f] { guarded(f); });
        return a;
    };
    add(QStringLiteral("打印表格"), [this] { print(); });
    add(QStringLiteral("恢复表格格式"), [this] { restoreLayout(); });
    add(QStringLiteral("保存表格格式"), [this] { saveLayout(); });
    QMenu *columnsMenu = d->menu->addMenu(QStringLiteral("显示/隐藏列"));
    connect(columnsMenu, &QMenu::aboutToShow, this, [this, columnsMenu] {
        columnsMenu->clear();
        for (int c = 0; c < d->columns.size(); ++c) {
            QAction *a = columnsMenu->addAction(d->columns[c].title);
            a->setCheckable(true);
            a->setChecked(isColumnVisible(c));
            connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnVisible(c, on); });
        }
    });
    add(QStringLiteral("显示/隐藏过滤行"), [this] { setFilterRowVisible(!d->filterRowVisible); });
    add(QStringLiteral("清除过滤条件"), [this] { clearFilters(); });
    add(QStringLiteral("数据导出"), [this] { exportData(); });

    setEditMode(EditMode::ReadOnly);
    d->view->verticalHeader()->setDefaultSectionSize(d->rowHeight());
    d->frozen->verticalHeader()->setDefaultSectionSize(d->rowHeight());
    d->frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setFocusProxy(d->view);
}

DataGrid::~DataGrid()
{
    // Views go first: they still ask the model while being torn down.
    delete d->view;
    d->view = nullptr;
    delete d->model;
    delete d;
}

void DataGrid::setQuery(Query *query)
{
    if (d->query)
        disconnect(d->query, nullptr, this, nullptr);
    d->query = query;
    if (query) {
        connect(query, &Query::opened, this, [this] { d->justOpened = true; });
        connect(query, &Query::closed, this, [this] {
            d->model->resetAll();
            computeFooters();
        });
        connect(query, &Query::rowsChanged, this, [this] {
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
    d->filters = QStringList();
    for (int i = 0; i < columns.size(); ++i)
        d->filters.append(QString());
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
    for (int c = 0; c < d->columns.size(); ++c)
        if (d->columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DataGrid::rebuild()
{
    d->model->resetAll();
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
    if (event->type() != QEvent::FontChange || !d->view)
        return;
    if (!d->titleFontSet) {
        d->titleFont = font();
        d->header->setFont(font());
        d->frozenHeader->setFont(font());
    }
    if (!d->footerFontSet)
        d->footerFont = font();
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
    d->frozenCount = std::max(0, count);
    updateFrozen();
}

void DataGrid::setSortOnColumnClick(bool on)
{
    d->sortOnClick = on;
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
}

void DataGrid::setDeleteHandler(DeleteHandler handler)
{
    d->deleteHandler = std::move(handler);
}

void DataGrid::setPasswordColumn(const QString &field)
{
    d->passwordField = field;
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
    return d->model->data(d->model->index(shownRow, column), Qt::DisplayRole).toString();
}

QString DataGrid::footerText(int column) const
{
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
    auto sameUpTo = [&](int a, int b, int level) {
        const QStringList &pa = d->titleParts[a], &pb = d->titleParts[b];
        if (pa.size() <= level + 1 || pb.size() <= level + 1)
            return false; // a bottom line never merges
        for (int l = 0; l <= level; ++l)
            if (pa[l] != pb[l])
                return false;
        return true;
    };
    for (int level = 0; level < levels; ++level) {
        for (int i = 0; i < shown.size();) {
            const int c = shown[i];
            const QStringList &parts = d->titleParts[c];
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
            text = QString::number(shown);
            break;
        case Footer::Sum: {
            const int rc = d->resultCol.empty() ? -1 : d->resultCol[std::size_t(c)];
            // Neumaier's summation: a long list of prices adds up without drift.
            double sum = 0, carry = 0;
            bool integral = true;
            if (rc >= 0)
                for (int i = 0; i < shown; ++i) {
                    const int row = d->model->resultRow(i);
                    const ResultSet::CellType t = r.type(row, rc);
                    if (t == ResultSet::Null)
                        continue;
                    integral = integral && t == ResultSet::Integer;
                    const double v = r.number(row, rc);
                    const double s2 = sum + v;
                    carry += std::abs(sum) >= std::abs(v) ? (sum - s2) + v : (v - s2) + sum;
                    sum = s2;
                }
            sum += carry;
            if (!col.footerFormat.isEmpty())
                text = QString::number(sum, 'f', formatDecimals(col.footerFormat));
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
    if (d->justOpened) {
        d->justOpened = false;
        shown = d->model->shownCount() > 0 ? 0 : -1;
    } else {
        shown = d->model->shownRowOf(row);
        if (shown < 0 && d->model->shownCount() > 0 && row < d->rs()->rowCount())
            shown = 0; // the query's row is filtered out
    }
    d->syncing = true;
    if (shown >= 0) {
        const int r = d->model->resultRow(shown);
        if (d->query && r != row)
            d->query->setRecNo(r);
        int column = d->view->currentIndex().isValid() ? d->view->currentIndex().column() : -1;
        if (column < 0 || d->view->isColumnHidden(column)) {
            const QList<int> cols = d->visualColumns();
            column = cols.isEmpty() ? 0 : cols.first();
        }
        const QModelIndex index = d->model->index(shown, column);
        d->view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect
                       | (d->mode == EditMode::Editable ? QItemSelectionModel::NoUpdate : QItemSelectionModel::Rows));
        if (d->mode == EditMode::Editable)
            d->view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        d->view->scrollTo(index);
    } else {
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
    return !d->model->hasPending() || d->model->postPending();
}

// ------------------------------------------------------------------ filters

void DataGrid::setFilterRowVisible(bool visible)
{
    d->filterRowVisible = visible;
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
    if (column < 0 || column >= d->filters.size() || d->filters[column] == text)
        return;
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
    if (!visible && d->visualColumns().size() <= 1)
        return; // keep one column
    d->view->setColumnHidden(column, !visible);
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
    d->view->setColumnWidth(column, width);
}

QString DataGrid::layoutKey() const
{
    QWidget *w = window();
    QString windowName = w && w != this ? w->objectName() : QString();
    if (windowName.isEmpty() && w && w != this)
        windowName = QString::fromLatin1(w->metaObject()->className());
    const QString gridName = objectName().isEmpty() ? QStringLiteral("grid") : objectName();
    return QStringLiteral("GridLayouts/%1/%2").arg(windowName.isEmpty() ? QStringLiteral("-") : windowName, gridName);
}

void DataGrid::saveLayout()
{
    QStringList entries;
    QHeaderView *h = d->view->horizontalHeader();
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
        if (parts.size() != 3)
            continue;
        const int c = columnOf(parts[0]);
        if (c < 0)
            continue;
        h->moveSection(h->visualIndex(c), position++);
        const int width = parts[1].toInt();
        if (width > 0)
            d->view->setColumnWidth(c, width);
        d->view->setColumnHidden(c, parts[2] == QLatin1String("0"));
    }
    for (int c = 0; c < d->columns.size(); ++c) {
        d->frozen->horizontalHeader()->moveSection(d->frozen->horizontalHeader()->visualIndex(c), h->visualIndex(c));
        d->frozen->setColumnWidth(c, d->view->columnWidth(c));
    }
    if (d->visualColumns().isEmpty() && !d->columns.isEmpty())
        d->view->setColumnHidden(0, false);
    updateFrozen();
    d->header->placeEditors();
    d->header->viewport()->update();
    d->frozenHeader->viewport()->update();
}

// ------------------------------------------------------------------ editing

void DataGrid::deleteCurrentRow()
{
    if (d->mode == EditMode::Locked || !d->query)
        return;
    const int shown = currentRow();
    if (shown < 0)
        return;
    if (d->model->isPendingRow(shown)) {
        d->model->dropPending();
        return;
    }
    const int row = d->model->resultRow(shown);
    if (row < 0)
        return;
    const bool byValues = d->mode == EditMode::Editable && d->key.isEmpty() && !d->table.isEmpty();
    const bool byKey = !d->table.isEmpty() && !d->key.isEmpty();
    if (!d->deleteHandler && !byKey && !byValues)
        return; // nothing knows how to delete this row
    if (!Dialogs::ask(this, d->deleteQuestion))
        return;
    guarded([&] {
        const ResultSet &r = *d->rs();
        if (d->deleteHandler) {
            d->deleteHandler(row);
        } else if (byKey) {
            const int kc = r.columnIndex(d->key);
            if (kc < 0)
                throw DbError(QStringLiteral("no column %1").arg(d->key));
            Query q(d->query->connection());
            q.sql().add(QStringLiteral("delete from %1 where %2=:%3").arg(d->table, d->key, d->key));
            q.setParam(d->key, r.value(row, kc));
            q.execSql();
        } else {
            // No key: the row is found by all its values and must be the only one.
            const QStringList &names = r.columns();
            Transaction t(d->query->connection());
            Query q(d->query->connection());
            QString where;
            for (int i = 0; i < names.size(); ++i) {
                where += (i ? QStringLiteral(" and ") : QString())
                         + QStringLiteral("%1 IS :o%2 COLLATE BINARY").arg(quoteIdent(names[i])).arg(i);
                q.setParam(QStringLiteral("o%1").arg(i), r.value(row, i));
            }
            q.sql().add(QStringLiteral("delete from %1 where %2").arg(quoteIdent(d->table), where));
            q.execSql();
            if (q.rowsAffected() == 0)
                throw DbError(QStringLiteral("找不到要删除的记录，它可能已被修改或删除。"));
            if (q.rowsAffected() > 1)
                throw DbError(QStringLiteral("表中有多条与此相同的记录，未作删除。"));
            t.commit();
        }
        d->syncing = true;
        d->model->removeShown(shown, row);
        d->syncing = false;
        syncCurrentFromQuery(d->query->recNo());
    });
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == d->view || watched == d->frozen)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            deleteCurrentRow();
            return true;
        }
        if (d->mode == EditMode::Editable && !d->view->editing() && !d->frozen->editing()) {
            const int row = currentRow();
            const bool last = row == d->model->rowCount() - 1 || row < 0;
            if (key->key() == Qt::Key_Insert || (key->key() == Qt::Key_Down && last && !d->model->hasPending())) {
                guarded([&] {
                    if (!d->model->hasPending())
                        d->model->startPending();
                    if (d->model->hasPending()) {
                        const int col = d->view->currentIndex().isValid() ? d->view->currentIndex().column() : 0;
                        d->view->setCurrentIndex(d->model->index(d->model->shownCount(), col));
                    }
                });
                return true;
            }
            if (key->key() == Qt::Key_Escape && d->model->hasPending()) {
                d->model->dropPending();
                return true;
            }
        }
    }
    if (event->type() == QEvent::FocusOut && watched == d->view && d->model->hasPending()) {
        // Leaving the grid stores the appended row, or drops it when unchanged.
        QTimer::singleShot(0, this, [this] {
            QWidget *f = QApplication::focusWidget();
            if (d->model->hasPending() && (!f || !isAncestorOf(f)))
                d->model->postPending();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void DataGrid::showContextMenu(const QPoint &globalPos)
{
    d->menu->popup(globalPos);
}

QMenu *DataGrid::contextMenu() const
{
    return d->menu;
}

QTableView *DataGrid::view() const
{
    return d->view;
}

QList<int> DataGrid::shownColumns() const
{
    return d->visualColumns();
}
