// Painting of the grid: stacked titles with the filter row, the row
// indicator, the cells and the footer bar; the views that hold them.
#include "platform/datagrid.h"
#include "platform/datagrid_p.h"

#include "platform/handlers.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <climits>

namespace gridtext {

QRect textRect(const QRect &cell)
{
    // The text room is 2 px in from the left and 3 px in from the right. Painting and the tool
    // tips both use it, so they agree on when a text is cut.
    return cell.adjusted(2, 0, -3, 0);
}

// A right-aligned text runs out at its left, any other at its right; the
// ellipsis stands there, so a cut number never reads as a smaller one.
QString fitted(const QFontMetrics &fm, const QString &text, int width, Qt::Alignment align)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    // The width is clamped at 0 so a negative room still gives an ellipsis.
    return fm.elidedText(text, (align & Qt::AlignRight) ? Qt::ElideLeft : Qt::ElideRight, std::max(width, 0));
}

QStringList titleLines(const QFont &font, const QPaintDevice *device, const QString &text, const QSize &room,
                       bool *whole)
{
    // Measuring on the device the title is painted on keeps the line breaks the same as the
    // painted text.
    const QFontMetrics fm = device ? QFontMetrics(font, device) : QFontMetrics(font);
    const int width = std::max(room.width(), 0);
    // The room height divided by the line spacing, at least 1. For example 40 px at 17 px spacing
    // gives 2 lines.
    const int maxLines = std::max(1, room.height() / std::max(1, fm.lineSpacing()));
    if (whole)
        *whole = true;
    if (fm.horizontalAdvance(text) <= width)
        return {text};
    QStringList lines;
    // With one line allowed, rest stays 0 and the whole text is cut into that line.
    int rest = 0; // where the text left for the last line begins
    if (maxLines > 1) {
        QTextLayout layout(text, font, device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Full lines are kept until one line is left. The start of the next line becomes rest, and
        // everything from there is squeezed into the last line.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (lines.size() == maxLines - 1) {
                rest = line.textStart();
                break;
            }
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
            // This marks all text as taken until a later line moves rest back.
            rest = text.size();
        }
        layout.endLayout();
    }
    // For example with 2 lines and text that wraps into 3, the first line is kept and lines two
    // and three are cut together into one.
    if (rest < text.size()) {
        const QString last = text.mid(rest).trimmed();
        const QString shown = fm.elidedText(last, Qt::ElideRight, width);
        // whole is false only when that last line had to be cut.
        if (whole)
            *whole = shown == last;
        lines << shown;
    }
    return lines;
}

} // namespace gridtext

// ------------------------------------------------------------------ headers

TitleHeader::TitleHeader(DataGrid::Private *d, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_d(d)
{
    // Sections stay clickable for sorting. They are not movable, so their visual order is their
    // logical order.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
    setMinimumSectionSize(8);
    // The filter boxes follow every change of section size or header geometry.
    connect(this, &QHeaderView::sectionResized, this, [this] { placeEditors(); });
    connect(this, &QHeaderView::geometriesChanged, this, [this] { placeEditors(); });
}

QSize TitleHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The height makes room for all title levels and the filter row.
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
        // The boxes are children of the header's viewport, so their coordinates are the sections'
        // viewport positions. They stay hidden until placeEditors() shows them.
        auto *e = new QLineEdit(viewport());
        e->setObjectName(QStringLiteral("filter_%1").arg(m_d->columns[c].field));
        e->setFrame(false);
        e->setFont(m_d->q->font());
        e->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #808080;background:#ffffff;}"));
        e->hide();
        // textEdited comes only from typing and never from setText(), so syncEditors() does not
        // feed back into the filter.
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
        // Columns beyond the filter list read as empty.
        const QString text = m_d->filters.value(c);
        if (m_editors[c]->text() != text) {
            QSignalBlocker block(m_editors[c]);
            m_editors[c]->setText(text);
        }
    }
}

void TitleHeader::placeEditors()
{
    // The filter row lies below all title lines.
    const int top = m_d->titleLevels * m_d->titleLineHeight();
    const int h = m_d->filterRowHeight();
    for (int c = 0; c < m_editors.size(); ++c) {
        QLineEdit *e = m_editors[c];
        // A box is hidden when the filter row is off, when its column is past the header's
        // sections, or when its section is hidden.
        const bool show = m_d->filterRowVisible && c < count() && !isSectionHidden(c);
        if (!show) {
            e->hide();
            continue;
        }
        // sectionViewportPosition() moves with the scroll, so the view calls this again on every
        // scroll.
        e->setGeometry(sectionViewportPosition(c), top, sectionSize(c), h);
        e->show();
    }
}

// A title cell may span several columns. Each section paints the cells that cover it, fills and
// frames the whole span, and is clipped to its own part, so the spanning text lines up across the
// sections.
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
        // The span starts empty, and only the shown columns of the cell widen it.
        int x1 = INT_MAX, x2 = INT_MIN;
        for (int c = cell.first; c <= cell.last; ++c) {
            if (isSectionHidden(c))
                continue;
            const int vi = visualIndex(c);
            // Columns whose screen position lies outside the cell's first and last columns do not
            // count toward it.
            if (vi < visualIndex(cell.first) || vi > visualIndex(cell.last))
                continue;
            covers = covers || c == logicalIndex;
            x1 = std::min(x1, sectionViewportPosition(c));
            x2 = std::max(x2, sectionViewportPosition(c) + sectionSize(c));
        }
        // Cells that do not include this section are left to the sections they cover.
        if (!covers)
            continue;
        // A cell at level L spanning n levels lies at L×lineH and is n×lineH high.
        const QRect r(x1, cell.level * lineH, x2 - x1, cell.levels * lineH);
        painter->save();
        // The clip keeps the paint to this section and to the title lines above the filter row.
        painter->setClipRect(rect.intersected(QRect(rect.left(), 0, rect.width(), m_d->titleLevels * lineH)));
        painter->fillRect(r, face);
        painter->setPen(m_d->lineColor);
        // Only the right and bottom edges are drawn. The neighbouring cell's right edge forms the
        // left edge.
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->setPen(palette().color(QPalette::ButtonText));
        QRect textRect = r.adjusted(1, 0, -1, 0);
        // A leaf cell reaches down to the bottom title line.
        const bool leaf = cell.level + cell.levels == m_d->titleLevels;
        // The triangle is 4 px half-wide and centred 7 px from the right edge. It points up for
        // ascending order.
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
            // The text room loses 12 px so the title does not run under the marker.
            textRect.adjust(0, 0, -12, 0);
        }
        // A cell of several lines wraps; what still does not fit ends in an
        // ellipsis, so a cut title never reads as another.
        painter->drawText(textRect, Qt::AlignCenter,
                          gridtext::titleLines(font(), nullptr, cell.text, textRect.size()).join(QLatin1Char('\n')));
        painter->restore();
    }
    // The filter row's band is filled under the filter boxes.
    if (m_d->filterRowVisible)
        painter->fillRect(QRect(rect.left(), m_d->titleLevels * lineH, rect.width(), m_d->filterRowHeight()),
                          face);
    painter->restore();
}

IndicatorHeader::IndicatorHeader(DataGrid::Private *d, QWidget *parent)
    : QHeaderView(Qt::Vertical, parent), m_d(d)
{
    // Rows keep a fixed height and the indicator does not react to clicks.
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize IndicatorHeader::sizeHint() const
{
    // The indicator is 12 px wide.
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
    // The current row gets a triangle. The pending row gets "*" only when it is not current.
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
    // No grid is drawn here, because the delegate draws each cell's right and bottom lines.
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Pixel scrolling lets the frozen overlay and the footer cells follow the columns exactly.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The menu itself is opened through linkContextMenus().
    setContextMenuPolicy(Qt::CustomContextMenu);
    setTabKeyNavigation(true);
}

void DataGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Only the main view's size moves the frozen overlay.
    if (this == m_d->view)
        m_d->applyFrozenGeometry();
}

void DataGridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The filter boxes move with the columns.
    if (auto *h = qobject_cast<TitleHeader *>(horizontalHeader()))
        h->placeEditors();
    // Footer cells take their positions from the main view's header, so a horizontal scroll
    // repaints the footer.
    if (this == m_d->view && dx != 0)
        m_d->footer->update();
}

// Takes the open cell box's text as Enter would, and closes the box.
void DataGridView::commitOpenEditor()
{
    if (!editing())
        return;
    // commitData() can show a refusal's message box with its own event loop, during which the box
    // may be deleted. The QPointer notices that.
    const QPointer<QWidget> editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    // The commit may already have closed the box.
    if (editor && editing())
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QModelIndex DataGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The move is the base class's. The only change is scrolling when the new cell slides under
    // the frozen overlay.
    QModelIndex current = QTableView::moveCursor(action, modifiers);
    // Keep a cell that moves left under the frozen columns in view.
    if (this == m_d->view && m_d->frozenCount > 0 && action == MoveLeft
        && current.column() >= m_d->frozenCount) {
        int frozenWidth = 0;
        for (int c = 0; c < m_d->frozenCount; ++c)
            if (!isColumnHidden(c))
                frozenWidth += columnWidth(c);
        const int x = visualRect(current).topLeft().x();
        // The view scrolls back by the part that is hidden. For example, with a frozen width of
        // 120 and x at 40, the scroll value drops by 80.
        if (x < frozenWidth)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - frozenWidth);
    }
    return current;
}

// ------------------------------------------------------------------- footer

FooterBar::FooterBar(DataGrid::Private *d, QWidget *parent) : QWidget(parent), m_d(d) {}

QSize FooterBar::sizeHint() const
{
    // The height matches updateFooterGeometry(). The width is only nominal.
    return QSize(100, QFontMetrics(m_d->footerFont).height() + 6);
}

QList<FooterBar::Cell> FooterBar::cells() const
{
    // Columns start past the frame and the row indicator.
    const int left = m_d->view->frameWidth() + m_d->view->verticalHeader()->width();
    const int h = height();
    int frozenWidth = 0;
    QHeaderView *hh = m_d->view->horizontalHeader();
    const QList<int> shown = m_d->visualColumns();
    for (int c : shown)
        if (c < m_d->frozenCount)
            frozenWidth += m_d->view->columnWidth(c);
    QList<Cell> out;
    // The clip of the scrolled cells starts right of the frozen cells, so scrolled cells pass
    // under them.
    const QRect scrolled(left + frozenWidth, 0, width(), h);
    // Scrolled cells come first and take their positions from the header, which includes the
    // scroll.
    for (int c : shown)
        if (c >= m_d->frozenCount)
            out.append({c, QRect(left + hh->sectionViewportPosition(c), 1, m_d->view->columnWidth(c), h - 2), scrolled});
    // Frozen cells are laid end to end from the left and added last, so they paint over the
    // scrolled ones.
    int x = left;
    for (int c : shown)
        if (c < m_d->frozenCount) {
            const QRect r(x, 1, m_d->view->columnWidth(c), h - 2);
            out.append({c, r, QRect(r.left(), 0, r.width(), h)});
            x += r.width();
        }
    return out;
}

Qt::Alignment FooterBar::alignment(int column) const
{
    const DataGrid::Column &col = m_d->columns[column];
    // The footer's own alignment comes first, then the column's alignment. Without either, Sum
    // footers go right and all others go left.
    if (col.footerAlignment)
        return col.footerAlignment;
    if (col.alignment)
        return col.alignment;
    return col.footer == DataGrid::Footer::Sum ? Qt::AlignRight : Qt::AlignLeft;
}

void FooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // An invalid footer background falls back to the palette's Base colour.
    p.fillRect(rect(), m_d->footerBackground.isValid() ? m_d->footerBackground : palette().color(QPalette::Base));
    p.setFont(m_d->footerFont);
    const int left = m_d->view->frameWidth() + m_d->view->verticalHeader()->width();
    const int h = height();
    p.setPen(m_d->lineColor);
    p.drawLine(0, 0, width(), 0);
    // The band under the row indicator takes the button colour, closed by a line at its right
    // edge.
    p.fillRect(QRect(0, 1, left, h - 1), palette().color(QPalette::Button));
    p.drawLine(left - 1, 0, left - 1, h);
    const QFontMetrics fm(m_d->footerFont);
    for (const Cell &cell : cells()) {
        p.save();
        p.setClipRect(cell.clip);
        p.setPen(m_d->lineColor);
        p.drawLine(cell.rect.right(), 0, cell.rect.right(), h);
        const Qt::Alignment align = alignment(cell.column);
        const QRect text = gridtext::textRect(cell.rect);
        p.setPen(m_d->footerTextColor);
        // Columns past the footer texts show empty.
        p.drawText(text, int(align | Qt::AlignVCenter),
                   gridtext::fitted(fm, m_d->footerTexts.value(cell.column), text.width(), align));
        p.restore();
    }
}

bool FooterBar::event(QEvent *event)
{
    // Only tool tips are handled here.
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    // The list is walked backwards, so the first hit is the cell painted last.
    const QList<Cell> all = cells();
    // Frozen cells lie over the scrolled ones: the last painted wins.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const QRect shown = it->rect.intersected(it->clip);
        if (!shown.contains(help->pos()))
            continue;
        const QString text = m_d->footerTexts.value(it->column);
        const QRect room = gridtext::textRect(it->rect);
        // A tip shows only for a cut text. A text that fits hides any tip still up.
        if (QFontMetrics(m_d->footerFont).horizontalAdvance(text) > room.width()) {
            QToolTip::showText(help->globalPos(), text, this, shown);
            return true;
        }
        // The first cell hit decides, even when its text fits.
        break;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

// ----------------------------------------------------------------- delegate

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Stripes go by shown row, so they follow the screen order. Odd shown rows take rowTwoColor.
    const int shown = index.row();
    const int row = m_d->model->resultRow(shown);
    DataGrid::CellStyle style;
    style.selected = option.state & QStyle::State_Selected;
    style.background = shown % 2 ? m_d->rowTwoColor : option.palette.color(QPalette::Base);
    style.foreground = option.palette.color(QPalette::Text);
    if (style.selected) {
        // The Active group keeps the selection colour the same in an inactive window.
        style.background = option.palette.color(QPalette::Active, QPalette::Highlight);
        style.foreground = option.palette.color(QPalette::Active, QPalette::HighlightedText);
    }
    // The hook may change the style. It gets the result row and is skipped for the pending row.
    if (m_d->drawHook && row >= 0)
        m_d->drawHook(row, index.column(), style);
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, style.background);
    painter->setClipRect(r);
    painter->setFont(option.font);
    painter->setPen(style.foreground);
    // Alignment comes from the model's TextAlignmentRole.
    const int align = index.data(Qt::TextAlignmentRole).toInt();
    const QRect text = gridtext::textRect(r);
    painter->drawText(text, align | Qt::TextSingleLine,
                      gridtext::fitted(QFontMetrics(option.font), index.data(Qt::DisplayRole).toString(),
                                       text.width(), Qt::Alignment(align)));
    painter->setPen(m_d->lineColor);
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    // The dotted focus frame shows only in the editable mode.
    if (m_d->mode == DataGrid::EditMode::Editable && (option.state & QStyle::State_HasFocus)) {
        QPen pen(style.foreground);
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->drawRect(r.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}

// The grid stores what the box holds when the focus has settled on another
// widget of the window (DataGrid::postEdits). Stored here, in the middle of
// the mouse press that moved the focus, a refusal's message box would leave
// the clicked button held down.
bool CellDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        auto *editor = qobject_cast<QWidget *>(object);
        QWidget *now = QApplication::focusWidget();
        // When the focus goes to another widget of the same window outside the grid, the base
        // filter is skipped, so it neither commits nor closes the box. Other focus moves go to the
        // base filter as usual.
        if (editor && now && now->window() == editor->window() && !m_d->q->isAncestorOf(now))
            return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

bool CellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The test measures the same room as paint(), so a tip shows exactly for cut texts.
    if (QFontMetrics(option.font).horizontalAdvance(text) > gridtext::textRect(option.rect).width()) {
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *e = new QLineEdit(parent);
    e->setFrame(false);
    // Masked columns type with password echo.
    if (m_d->isMasked(index.column()))
        e->setEchoMode(QLineEdit::Password);
    return e;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    if (!e)
        return;
    // A refused entry comes back as typed once, in its own cell.
    if (m_d->retypeIndex.isValid() && m_d->retypeIndex == index) {
        e->setText(m_d->retypeText);
        // Clearing it makes the next opening of the cell show the stored value.
        m_d->retypeIndex = QPersistentModelIndex();
        return;
    }
    e->setText(index.data(Qt::EditRole).toString());
}

void CellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    if (!e)
        return;
    const QString typed = e->text();
    QWidget *viewport = editor->parentWidget();
    // The editor's parent is the viewport, and the viewport's parent is the view.
    auto *view = qobject_cast<QAbstractItemView *>(viewport ? viewport->parentWidget() : nullptr);
    {
        // A refusal's message box runs an event loop: nothing may store (and
        // close this box) again meanwhile.
        const QScopedValueRollback<bool> busy(m_d->posting, true);
        // On success, or on a failure that was not a refusal, the box closes normally and nothing
        // is offered again.
        if (model->setData(index, typed, Qt::EditRole) || !m_d->model->lastWriteRefused())
            return;
    }
    // A refused entry is offered again as typed, to be put right or dropped with Esc.
    if (!view)
        return;
    // A persistent index follows the cell if rows move meanwhile.
    const QPersistentModelIndex at(index);
    m_d->retypeIndex = at;
    m_d->retypeText = typed;
    // The reopening waits for the next turn of the event loop, after this box has closed. Because
    // view is the context, nothing runs once the view is gone.
    QTimer::singleShot(0, view, [d = m_d, view, at] {
        if (at.isValid()) {
            view->setCurrentIndex(at);
            view->edit(at);
        }
        // Offered or gone: nothing is waiting any more.
        d->retypeIndex = QPersistentModelIndex();
    });
}
