/*
 * Turns a report layout and its data into a Document of pages holding positioned texts, frames and
 * lines in millimetres, then paints those pages on a screen, a printer or a PDF, exports them to
 * an xlsx workbook and searches their texts. render() splits the list rows into one slice per page
 * and places the fixed items, list titles, rows, totals and trailing items through placeItem() and
 * placeRow(). Both go through placeText(), which wraps, shrinks and cuts each value and lets the
 * callers note cut fields in the Document. Painting scales millimetres to kUnit drawing units and
 * then to device pixels. Each Text also keeps its CellValue and its whole box, so the export can
 * write numbers as numbers and gather a box's lines back into one cell.
 */
#include "platform/reportrender.h"

#include "platform/decimals.h"
#include "platform/pdfunicode.h"
#include "platform/savefile.h"
#include "platform/xlsxcell.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QMap>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextLayout>
#include <cerrno>
#include <cmath>
#include <xlsxwriter.h>

namespace Report {

// A line is 1.25 ems tall: at 10 pt the em is 10 * 25.4 / 72 = 3.53 mm, so a line takes 4.41 mm.
static constexpr double kLineFactor = 1.25;     // line height in ems
// Fonts are sized in these units rather than in mm, so an integer pixel size still resolves a
// hundredth of a millimetre.
static constexpr double kUnit = 100.0;          // drawing units per mm
static constexpr double kPadding = 1.0;         // mm kept free inside a box on the left and right

// Converts points to mm (25.4 / 72) and then to drawing units, after boundedFontSize() clamps the
// size. For example, 12 pt becomes 4.233 mm, which is a pixel size of 423. The result is never
// below 1.
QFont drawingFont(const FontSpec &font)
{
    QFont f(font.family);
    f.setPixelSize(std::max(1, int(std::lround(boundedFontSize(font.size) * 25.4 / 72.0 * kUnit))));
    f.setBold(font.bold);
    // Linear metrics, so a text measures the same on the screen and on paper.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Outline glyphs scale smoothly to any painter transform, which matches the unhinted metrics
    // above.
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

// Picks one of three cases in order. A format of "0" or "0.00" gives a fixed number of decimals. A
// format containing 'y' or 'd' is a date pattern. Any other format falls through, and a double
// without a format prints without a needless ".0".
QString formatValue(const QVariant &value, const QString &format)
{
    // Invalid and null values give an empty text, so their box stays blank.
    if (!value.isValid() || value.isNull())
        return QString();
    // Group 2 holds the zeros after the point, and their count is the number of decimals: "0.00"
    // gives 2, and "0" gives none.
    static const QRegularExpression numberFormat(QStringLiteral("^0(\\.(0+))?$"));
    const auto m = numberFormat.match(format);
    if (!format.isEmpty() && m.hasMatch()) {
        // A string of only spaces is blank, not an unparsable number, so it does not print as is.
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QString();
        bool ok = false;
        const double v = value.toString().trimmed().toDouble(&ok);
        // Text that is not a number is shown unchanged rather than dropped.
        if (!ok)
            return value.toString();
        return Decimals::fixed(v, int(m.captured(2).size()));
    }
    // Any format that contains a 'y' or a 'd' counts as a date pattern, and QDate::toString()
    // applies it.
    if (!format.isEmpty() && (format.contains(QLatin1Char('y')) || format.contains(QLatin1Char('d')))) {
        QDate d;
        if (value.typeId() == QMetaType::QDate)
            d = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else {
            const QString s = value.toString().trimmed();
            // Taking only the first 10 characters lets an ISO date-time text parse by its date
            // part. The slash form is tried only after that fails.
            d = QDate::fromString(s.left(10), Qt::ISODate);
            if (!d.isValid())
                d = QDate::fromString(s, QStringLiteral("yyyy/M/d"));
        }
        return d.isValid() ? d.toString(format) : value.toString();
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double v = value.toDouble();
        // Whole values below 1e15 fit a qint64 exactly, so 42.0 prints as "42". Other values keep
        // 15 significant digits.
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
            return QString::number(qint64(v));
        return QString::number(v, 'g', 15);
    }
    return value.toString();
}

// A value as a box shows it, a number kept as one: a value of a number type,
// or one printed in a number format.
static CellValue cellValue(const QVariant &value, const QString &format)
{
    CellValue out;
    out.text = formatValue(value, format);
    // An empty text stays a non-number, so the export writes a blank box as an empty string.
    if (out.text.isEmpty())
        return out;
    // This is the same number pattern as in formatValue(), here without the group capture.
    static const QRegularExpression numberFormat(QStringLiteral("^0(\\.0+)?$"));
    bool ok = false;
    if (numberFormat.match(format).hasMatch()) {
        // The number comes from the raw value, not from the rounded text. So 3.456 under "0.00"
        // shows 3.46, while the sheet stores 3.456 and its cell format rounds it.
        out.number = value.toString().trimmed().toDouble(&ok);
        out.format = format;
    } else if (format.isEmpty()) {
        // Without a format, only true numeric types become numbers. A string made of digits stays
        // text.
        switch (value.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Double: case QMetaType::Float:
            out.number = value.toDouble(&ok);
            break;
        default:
            break;
        }
    }
    // A failed conversion, NaN or infinity leaves the value as text only.
    out.isNumber = ok && std::isfinite(out.number);
    return out;
}

// Fixed text from the layout is never treated as a number.
static CellValue textValue(const QString &text)
{
    CellValue out;
    out.text = text;
    return out;
}

// ---- text in a box -----------------------------------------------------------

// Stops after maxLines lines: what lies beyond cannot be shown, and laying out
// all of a very long text again for every font size would take seconds.
static QStringList breakLines(const QString &text, const QFont &font, double widthUnits, bool wrap, int maxLines)
{
    // Normalises CR LF and lone CR to LF, then handles each paragraph separately. Because each
    // append is checked against maxLines, the result never holds more than maxLines lines.
    QStringList out;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    for (const QString &para : paragraphs) {
        if (out.size() >= maxLines)
            break;
        // Without wrapping, a paragraph is one line however wide it is. An empty paragraph still
        // takes a line, so blank lines keep their height.
        if (!wrap || para.isEmpty()) {
            out.append(para);
            continue;
        }
        QTextLayout tl(para, font);
        QTextOption opt;
        // Breaks at spaces where possible and otherwise mid-word, so a long run of text without
        // spaces still wraps.
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(opt);
        tl.beginLayout();
        while (out.size() < maxLines) {
            QTextLine line = tl.createLine();
            if (!line.isValid())
                break;
            // The width is in drawing units, the same units as the font's pixel size.
            line.setLineWidth(widthUnits);
            out.append(para.mid(line.textStart(), line.textLength()));
        }
        tl.endLayout();
    }
    // Trailing spaces are dropped so that measuring and right or centre alignment ignore the space
    // left at a wrap point.
    for (QString &l : out) {
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
    }
    return out;
}

static double widestLine(const QStringList &lines, const QFont &font)
{
    QFontMetricsF fm(font);
    double w = 0;
    for (const auto &l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    return w;
}

// A line that ends where the text is cut: "…" marks the place, the line
// shortened so that the mark fits.
static QString withCutMark(const QString &line, const QFontMetricsF &fm, double width)
{
    const QString mark(QChar(0x2026));
    // Where whole characters end, so that a surrogate pair (𠀀) stays whole.
    QList<qsizetype> ends{0};
    // ends lists the prefix lengths that stop on a character boundary. A high surrogate adds no
    // end unless it is the last unit.
    for (qsizetype i = 0; i < line.size(); ++i)
        if (!line[i].isHighSurrogate() || i + 1 == line.size())
            ends.append(i + 1);
    // The longest beginning that leaves room for the mark.
    qsizetype lo = 0, hi = ends.size() - 1;
    // A binary search finds the largest index in ends whose prefix plus the mark fits within width
    // plus 1 unit of tolerance. Index 0 is the empty prefix and is taken as the fallback, so at
    // worst the mark appears alone.
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(line.left(ends[mid]) + mark) <= width + 1)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Spaces just before the cut are removed so the mark sits against the last visible character.
    QString kept = line.left(ends[lo]);
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return kept + mark;
}

// Lays one text into its box: wraps it, shrinks the font until it fits and
// gives one Text per line. What still does not fit at the smallest size is
// cut rather than drawn over the neighbouring blanks, and the last line
// shown then ends in "…"; returns true then. The size starts within the
// designer's range, so the shrinking takes a bounded number of steps
// whatever the layout holds.
static bool placeText(QList<Text> &out, const CellValue &value, const QRectF &box, FontSpec font, HAlign align,
                      VAlign valign, bool wrap, const QString &itemName, const QString &field)
{
    // An empty value places nothing and is never reported as cut.
    const QString &text = value.text;
    if (text.isEmpty())
        return false;
    font.size = boundedFontSize(font.size);
    // Takes 1 mm of padding off each side but keeps at least 1 mm: a 30 mm box leaves 28 mm, which
    // is 2800 units.
    const double widthMm = std::max(1.0, box.width() - 2 * kPadding);
    QStringList lines;
    double lineH = 0;
    for (;;) {
        const QFont f = drawingFont(font);
        lineH = font.size * 25.4 / 72.0 * kLineFactor;
        // One line more than the box holds tells that the text does not fit.
        const int room = std::max(1, int(std::floor((box.height() + 0.01) / lineH)));
        lines = breakLines(text, f, widthMm * kUnit, wrap, room + 1);
        const bool fitsHeight = lines.size() * lineH <= box.height() + 0.01;
        // When wrapping, width is handled by the line breaks. Without wrapping, the widest line
        // must fit within 1 unit.
        const bool fitsWidth = wrap || widestLine(lines, f) <= widthMm * kUnit + 1;
        // The loop stops at the first size that fits, or at kMinFontSize even if the text still
        // does not fit.
        if ((fitsHeight && fitsWidth) || font.size <= kMinFontSize)
            break;
        // Shrinks in half-point steps, for example 12, 11.5, 11 and so on, and never goes below
        // kMinFontSize.
        font.size = std::max(kMinFontSize, font.size - 0.5);
    }
    // Keeps only the lines the box holds, but at least one even when the box is shorter than a
    // line.
    int count = lines.size();
    if (count * lineH > box.height() + 0.01)
        count = std::max(1, int(std::floor((box.height() + 0.01) / lineH)));
    bool cut = count < lines.size();
    const QFontMetricsF fm(drawingFont(font));
    const double width = widthMm * kUnit;
    for (int i = 0; i < count; ++i) {
        // The last shown line gets the mark when lines were dropped. Any line still wider than the
        // box also gets the mark; this happens without wrapping or at the minimum size.
        if ((cut && i == count - 1) || fm.horizontalAdvance(lines[i]) > width + 1) {
            lines[i] = withCutMark(lines[i], fm, width);
            cut = true;
        }
    }
    // Centre and bottom alignment place the whole block of kept lines, not each line on its own.
    const double blockH = count * lineH;
    double top = box.top();
    if (valign == VAlign::Center)
        top = box.top() + (box.height() - blockH) / 2;
    else if (valign == VAlign::Bottom)
        top = box.bottom() - blockH;
    for (int i = 0; i < count; ++i) {
        Text t;
        // t.box is this line's strip inside the padding. itemBox is the whole box, which the xlsx
        // export uses to gather the lines back into one cell.
        t.box = QRectF(box.left() + kPadding, top + i * lineH, widthMm, lineH);
        t.itemBox = box;
        t.text = lines[i];
        t.font = font;
        t.align = align;
        t.item = itemName;
        t.field = field;
        t.value = value;
        out.append(t);
    }
    return cut;
}

// Example: "Page {page} of {pages}" on page 2 of 5 becomes "Page 2 of 5". "{page}" never matches
// inside "{pages}", so the order of the two replacements does not matter.
static QString substitutePages(QString s, int page, int pages)
{
    s.replace(QStringLiteral("{page}"), QString::number(page));
    s.replace(QStringLiteral("{pages}"), QString::number(pages));
    return s;
}

// Notes a value that is cut on the page by the caption the clerk knows it by.
static void noteCut(Document &doc, const QString &caption)
{
    // Each caption is noted once, in the order it was first met. An empty caption is never noted.
    if (!caption.isEmpty() && !doc.cutFields.contains(caption))
        doc.cutFields.append(caption);
}

static void placeItem(Document &doc, Page &page, const Item &item, const QVariantMap &fields, QPointF shift,
                      int pageNo, int pages)
{
    // shift is zero for fixed items. For trailing items it is the y they hang under.
    const QRectF box = item.box.translated(shift);
    if (item.frame)
        page.frames.append(box);
    // Fixed text gets the page numbers substituted. A bound field is formatted from the data
    // instead.
    const CellValue value = item.field.isEmpty() ? textValue(substitutePages(item.text, pageNo, pages))
                                                 : cellValue(fields.value(item.field), item.format);
    // Only a cut data field is noted, by its label or else by its field name. Cut fixed text is
    // not noted.
    if (placeText(page.texts, value, box, item.font, item.align, item.valign, item.wrap, item.name, item.field)
        && !item.field.isEmpty())
        noteCut(doc, item.label.isEmpty() ? item.field : item.label);
}

// ---- the list ------------------------------------------------------------------

struct TitleCell {
    QRectF box;
    QString text;
};

// Splits each title at '|' into levels. At each level, neighbouring columns whose titles agree up
// to that level merge into one cell as wide as all of them. Example with two levels: columns
// "A|x", "A|y" and "B" give, on row 0, "A" over the first two columns and "B" two rows tall; on
// row 1 they give "x" and "y".
static QList<TitleCell> titleCells(const Table &t)
{
    QList<TitleCell> cells;
    const int levels = t.titleLevels();
    QList<QStringList> parts;
    QList<double> lefts;
    double x = 0;
    for (const auto &c : t.columns) {
        parts.append(c.title.split(QLatin1Char('|')));
        lefts.append(x);
        x += c.width;
    }
    // QStringList::value() yields an empty string past the end, so a shorter title compares as
    // empty at the missing levels.
    auto samePrefix = [&](int a, int b, int level) {
        for (int l = 0; l <= level; ++l)
            if (parts[a].value(l) != parts[b].value(l))
                return false;
        return true;
    };
    for (int level = 0; level < levels; ++level) {
        int i = 0;
        while (i < t.columns.size()) {
            // A column with no part at this level is already covered by a taller cell above it.
            if (parts[i].size() <= level) {
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < t.columns.size() && parts[j].size() > level && samePrefix(i, j, level))
                ++j;
            bool allEnd = true;
            double w = 0;
            for (int k = i; k < j; ++k) {
                w += t.columns[k].width;
                allEnd = allEnd && parts[k].size() == level + 1;
            }
            // When every merged column ends at this level, the cell reaches down to the bottom of
            // the title rows.
            const double h = allEnd ? (levels - level) * t.titleRowHeight : t.titleRowHeight;
            // Boxes are relative to the table's left edge and title top; placeTitles() moves them
            // into place.
            cells.append({QRectF(lefts[i], level * t.titleRowHeight, w, h), parts[i][level]});
            i = j;
        }
    }
    return cells;
}

// Computed over all the rows in rows, which render() passes as every data row. So the totals row
// shows whole-list figures even on the last page. An unknown footer kind gives an empty box.
static CellValue footerValue(const Column &c, const QList<QVariantMap> &rows)
{
    if (c.footer == QLatin1String("count"))
        return cellValue(qlonglong(rows.size()), QString());
    if (c.footer == QLatin1String("text"))
        return textValue(c.footerText);
    if (c.footer == QLatin1String("sum")) {
        double s = 0;
        for (const auto &r : rows)
            s += r.value(c.field).toDouble();
        // Without a column format, a sum shows two decimals.
        return cellValue(s, c.format.isEmpty() ? QStringLiteral("0.00") : c.format);
    }
    return CellValue();
}

// Draws the titles at y and returns the y under them.
static double placeTitles(Page &page, const Table &t, double y)
{
    // Titles always wrap and centre. Their cuts are not noted because placeText's result is
    // ignored here.
    for (const auto &cell : titleCells(t)) {
        const QRectF box = cell.box.translated(t.pos.x(), y);
        page.frames.append(box);
        placeText(page.texts, textValue(cell.text), box, t.titleFont, HAlign::Center, VAlign::Center, true,
                  QStringLiteral("table"), QString());
    }
    return y + t.titleLevels() * t.titleRowHeight;
}

// A column by its titles under the list's common one: "项目名称", "层数地上".
static QString columnCaption(const Column &c)
{
    // Drops the top level: "A|x|y" gives "xy", and a single-level "B" gives "B".
    const QStringList levels = c.title.split(QLatin1Char('|'));
    return levels.size() > 1 ? levels.mid(1).join(QString()) : levels.value(0);
}

static void placeRow(Document &doc, Page &page, const Table &t, double y, const QList<CellValue> &values)
{
    double x = t.pos.x();
    for (int i = 0; i < t.columns.size(); ++i) {
        const Column &c = t.columns[i];
        const QRectF box(x, y, c.width, t.rowHeight);
        page.frames.append(box);
        // A missing value (values shorter than the columns) gives an empty CellValue, so the box
        // is framed but blank.
        if (placeText(page.texts, values.value(i), box, t.font, c.align, VAlign::Center, true,
                      QStringLiteral("table"), c.field))
            noteCut(doc, columnCaption(c));
        x += c.width;
    }
}

// ---- the document -----------------------------------------------------------

Document render(const Layout &layout, const Data &data)
{
    // The page settings are copied so that painting and printing need only the Document.
    Document doc;
    doc.title = layout.title;
    doc.paper = layout.paper;
    doc.landscape = layout.landscape;
    doc.background = layout.background;
    doc.offset = layout.offset;
    doc.printBackground = layout.printBackground;
    const QSizeF size = layout.pageSize();

    // Each Slice describes one page: the list rows it shows (count -1 means no list), whether it
    // holds the totals row, and where any trailing items start.
    struct Slice {
        int first = 0;
        int count = 0;
        bool totals = false;
        double endY = 0;     // y under the table on this page
        bool endItems = false;
        double endItemsY = 0;
    };
    QList<Slice> slices;

    if (!layout.table.present) {
        slices.append(Slice());
    } else {
        const Table &t = layout.table;
        // The first row sits under all the title rows.
        const double firstRowY = t.pos.y() + t.titleLevels() * t.titleRowHeight;
        // Rows stop above the paper's foot and the page number, whatever
        // bottom line the layout holds.
        const int perPage = std::max(1, int(std::floor((layout.listRowsLimit() - firstRowY + 0.001) / t.rowHeight)));
        const int n = data.rows.size();
        int placed = 0;
        for (;;) {
            Slice s;
            s.first = placed;
            // With no rows at all the first slice has count 0, so the page shows the titles alone.
            s.count = std::min(perPage, n - placed);
            placed += s.count;
            // Totals share the last page only if that page has room for one more row. Otherwise
            // the loop runs again. Example: 56 rows at 28 per page fill two pages, and a third
            // slice with 0 rows carries the totals.
            if (placed == n && t.totals && s.count < perPage)
                s.totals = true;
            s.endY = firstRowY + (s.count + (s.totals ? 1 : 0)) * t.rowHeight;
            slices.append(s);
            if (placed == n && (s.totals || !t.totals))
                break;
        }
        // What follows the list goes under it, or on a page of its own when
        // it does not fit.
        if (!layout.endItems.isEmpty()) {
            // Trailing items are placed relative to the y under the list. extent is the lowest
            // bottom among them.
            double extent = 0;
            for (const auto &i : layout.endItems)
                extent = std::max(extent, i.box.bottom());
            Slice &last = slices.last();
            if (last.endY + extent <= layout.belowListLimit()) {
                last.endItems = true;
                last.endItemsY = last.endY;
            } else {
                Slice s;
                s.first = n;
                s.endItems = true;
                // On a page of their own, they start where the list's titles would start.
                s.endItemsY = t.pos.y();
                s.count = -1; // no list on this page
                slices.append(s);
            }
        }
    }

    // The page count is fixed before anything is placed, so "{pages}" is right on every page.
    const int pages = slices.size();
    for (int p = 0; p < pages; ++p) {
        const Slice &s = slices[p];
        Page page;
        page.size = size;
        for (const auto &item : layout.items)
            placeItem(doc, page, item, data.fields, {}, p + 1, pages);
        if (layout.table.present && s.count >= 0) {
            const Table &t = layout.table;
            double y = placeTitles(page, t, t.pos.y());
            for (int r = s.first; r < s.first + s.count; ++r) {
                QList<CellValue> values;
                for (const auto &c : t.columns)
                    values.append(cellValue(data.rows[r].value(c.field), c.format));
                placeRow(doc, page, t, y, values);
                y += t.rowHeight;
            }
            if (s.totals) {
                QList<CellValue> values;
                for (const auto &c : t.columns)
                    values.append(footerValue(c, data.rows));
                placeRow(doc, page, t, y, values);
            }
        }
        if (s.endItems)
            for (const auto &item : layout.endItems)
                placeItem(doc, page, item, data.fields, QPointF(0, s.endItemsY), p + 1, pages);

        // The page offset moves everything printed; paintPage() moves the
        // picture with it.
        if (!layout.offset.isNull()) {
            // Only placed content moves. The page size stays, and the background is shifted by
            // doc.offset when painted.
            for (auto &t : page.texts) {
                t.box.translate(layout.offset);
                t.itemBox.translate(layout.offset);
            }
            for (auto &l : page.lines)
                l.translate(layout.offset);
            for (auto &f : page.frames)
                f.translate(layout.offset);
        }
        doc.pages.append(page);
    }
    return doc;
}

// ---- painting ---------------------------------------------------------------------

// The picture under the page, null when it cannot be drawn. Only a regular
// file is read: opening a FIFO or a device would wait for ever.
static QImage backgroundImage(const QString &path)
{
    // Loaded images stay cached for the rest of the process, keyed by path, and so do failures as
    // null images. A file that changes or appears later is not read again.
    static QHash<QString, QImage> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        QImage image;
        if (QFileInfo(path).isFile())
            image.load(path);
        it = cache.insert(path, image);
    }
    return it.value();
}

QString backgroundProblem(const Document &doc)
{
    // Empty when there is no background or it loads. Otherwise it tells apart a missing path, a
    // path that is not a regular file, and a file that is not a readable image.
    if (doc.background.isEmpty() || !backgroundImage(doc.background).isNull())
        return QString();
    const QString shown = QDir::toNativeSeparators(doc.background);
    const QFileInfo info(doc.background);
    if (!info.exists())
        return QStringLiteral("找不到底图文件“%1”。").arg(shown);
    if (!info.isFile())
        return QStringLiteral("底图“%1”不是普通文件，无法读取。").arg(shown);
    return QStringLiteral("底图“%1”不是能读取的图片。").arg(shown);
}

// Scales a millimetre rectangle to drawing units, for example 10 mm to 1000.
static QRectF units(const QRectF &mm)
{
    return QRectF(mm.x() * kUnit, mm.y() * kUnit, mm.width() * kUnit, mm.height() * kUnit);
}

// The screen loses a synthesized bold (宋体's font has no bold face) when
// glyphs go through a scaled painter, so a bold text is drawn there at the
// screen's own size. PDF and printers keep it at any scale.
static void drawText(QPainter &p, const QRectF &box, int flags, const Text &t)
{
    // The common path draws through the painter's own transform. The other path handles bold text
    // on a raster device under a non-rotating scale: it converts the font to the device's point
    // size, resets the transform and draws in device coordinates. Example: 423 units at a scale of
    // 0.03 gives 12.7 px, which is 9.5 pt at 96 dpi.
    QFont f = drawingFont(t.font);
    const QTransform m = p.worldTransform();
    if (!t.font.bold || !p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster || m.isRotating()
        || !m.isScaling() || !p.device() || p.device()->logicalDpiY() <= 0) {
        p.setFont(f);
        p.drawText(box, flags, t.text);
        return;
    }
    // For a transform that scales without rotating, sqrt(|determinant|) is the mean of the two
    // axis scales.
    const double pixels = f.pixelSize() * std::sqrt(std::abs(m.determinant()));
    f.setPointSizeF(std::max(0.1, pixels * 72.0 / p.device()->logicalDpiY()));
    p.save();
    p.resetTransform();
    p.setFont(f);
    p.drawText(m.mapRect(box), flags, t.text);
    p.restore();
}

void paintPage(QPainter &p, const Document &doc, int pageIndex, bool withBackground)
{
    // A page index out of range draws nothing.
    if (pageIndex < 0 || pageIndex >= doc.pages.size())
        return;
    const Page &page = doc.pages[pageIndex];
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (withBackground && !doc.background.isEmpty()) {
        const QImage img = backgroundImage(doc.background);
        if (!img.isNull())
            p.drawImage(units(QRectF(doc.offset, page.size)), img);
    }
    QPen pen(Qt::black);
    // Frames and lines are 0.2 mm wide.
    pen.setWidthF(0.2 * kUnit);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const auto &f : page.frames)
        p.drawRect(units(f));
    for (const auto &l : page.lines)
        p.drawLine(QLineF(l.p1() * kUnit, l.p2() * kUnit));
    for (const auto &t : page.texts) {
        // Each Text is one line already shortened with its cut mark, so clipping is turned off.
        int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
        flags |= t.align == HAlign::Center ? Qt::AlignHCenter : t.align == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
        drawText(p, units(t.box), flags, t);
    }
    p.restore();
}

void setupPrinter(QPrinter &printer, const Document &doc)
{
    // A full page with zero margins makes page coordinates equal paper coordinates. The paper is
    // given in mm and fuzzily matched to a standard size.
    printer.setFullPage(true);
    printer.setDocName(doc.title);
    printer.setCollateCopies(false);
    printer.setPageLayout(QPageLayout(QPageSize(doc.paper, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                                      doc.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

// Converts drawing units to device pixels: resolution / 25.4 pixels per mm, divided by kUnit. At
// 600 dpi that is 0.236 pixels per unit. Pages are separated by newPage(), and none is added
// before the first page.
static bool paintAll(QPagedPaintDevice &device, int resolution, const Document &doc, bool withBackground,
                     QString *error)
{
    QPainter p;
    if (!p.begin(&device)) {
        if (error)
            *error = QStringLiteral("无法开始打印。");
        return false;
    }
    const double scale = resolution / 25.4 / kUnit;
    for (int i = 0; i < doc.pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        p.save();
        p.scale(scale, scale);
        paintPage(p, doc, i, withBackground);
        p.restore();
    }
    // end() reports whether the device finished writing.
    return p.end();
}

bool print(QPrinter &printer, const Document &doc, bool withBackground, QString *error)
{
    setupPrinter(printer, doc);
    return paintAll(printer, printer.resolution(), doc, withBackground, error);
}

bool writePdf(const QString &path, const Document &doc, bool withBackground, QString *error)
{
    // The PDF is built in memory first. The writer sits in its own scope so that it finishes the
    // PDF before the buffer is read.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(doc.title);
        writer.setCreator(QStringLiteral("施工许可证管理系统"));
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(doc.paper, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                                         doc.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        if (!paintAll(writer, writer.resolution(), doc, withBackground, error)) {
            // On failure this message replaces the one paintAll() set.
            if (error)
                *error = QStringLiteral("无法写入文件：%1").arg(path);
            return false;
        }
    }
    // Rare ideographs (𠀀) read back as what was drawn, in paint order.
    QString drawn;
    // The texts are joined in the same order paintPage() draws them, which is the order
    // PdfUnicode::withWideCharacters() is given.
    for (const Page &page : doc.pages)
        for (const Text &t : page.texts)
            drawn += t.text;
    // Into a temporary file that replaces the old one only once it is whole.
    const QString problem = SaveFile::writeWhole(path, PdfUnicode::withWideCharacters(pdf.data(), drawn));
    if (!problem.isEmpty()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, problem);
        return false;
    }
    return true;
}

// ---- export -------------------------------------------------------------------------

namespace {

// The cell formats of one workbook, made once each: a number format, and
// wrapping for a text of several lines.
class XlsxFormats {
public:
    // Formats belong to the workbook, which frees them. This class only caches pointers to them.
    explicit XlsxFormats(lxw_workbook *book) : m_book(book) {}
    lxw_format *number(const QString &format)
    {
        if (format.isEmpty())
            return nullptr;
        // The hash reference inserts an empty slot on first use, and the new format fills it.
        lxw_format *&f = m_numbers[format];
        if (!f) {
            f = workbook_add_format(m_book);
            format_set_num_format(f, format.toUtf8().constData());
        }
        return f;
    }
    lxw_format *wrap()
    {
        if (!m_wrap) {
            m_wrap = workbook_add_format(m_book);
            format_set_text_wrap(m_wrap);
            // Wrapped cells align to the top, like the text in a box.
            format_set_align(m_wrap, LXW_ALIGN_VERTICAL_TOP);
        }
        return m_wrap;
    }

private:
    lxw_workbook *m_book;
    QHash<QString, lxw_format *> m_numbers;
    lxw_format *m_wrap = nullptr;
};

// One sheet per page: a cell per box, its rows and columns in the order of
// the boxes' tops and lefts. Returns the first write that failed.
lxw_error writePageSheet(lxw_worksheet *ws, const Page &page, XlsxFormats &formats)
{
    // A sheet that could not be added is reported as an allocation failure.
    if (!ws)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    struct Cell {
        QRectF box;
        CellValue value;
        int lines = 0;
    };
    QList<Cell> cells;
    for (const auto &t : page.texts) {
        // Consecutive Texts with the same itemBox are the lines of one box and become one cell
        // with a line count. This relies on placeText() appending a box's lines together.
        if (!cells.isEmpty() && cells.last().box == t.itemBox)
            ++cells.last().lines;
        else
            cells.append({t.itemBox, t.value, 1});
    }
    // Rounding to half millimetres lets nearly equal edges share a row or a column: tops at 40.1
    // and 40.2 mm both give key 80.
    auto key = [](double mm) { return qint64(std::lround(mm * 2)); }; // half millimetres
    QMap<qint64, int> rows, cols;
    for (const auto &c : cells) {
        rows.insert(key(c.box.top()), 0);
        cols.insert(key(c.box.left()), 0);
    }
    int n = 0;
    // QMap keeps its keys sorted, so numbering them in order gives rows top to bottom and columns
    // left to right.
    for (auto it = rows.begin(); it != rows.end(); ++it)
        it.value() = n++;
    n = 0;
    for (auto it = cols.begin(); it != cols.end(); ++it)
        it.value() = n++;
    QMap<int, double> widths;
    for (const auto &c : cells) {
        const auto row = lxw_row_t(rows.value(key(c.box.top())));
        const int col = cols.value(key(c.box.left()));
        lxw_error written;
        // Numbers keep their number format, for example "0.00". Text passes through
        // XlsxCell::fitted() before it is written.
        if (c.value.isNumber) {
            written = worksheet_write_number(ws, row, lxw_col_t(col), c.value.number, formats.number(c.value.format));
        } else {
            QString text = c.value.text;
            text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            // A box of several lines, or a text with line breaks, gets the wrapping format so the
            // cell shows every line.
            const bool wrapped = c.lines > 1 || text.contains(QLatin1Char('\n'));
            written = worksheet_write_string(ws, row, lxw_col_t(col), XlsxCell::fitted(text).toUtf8().constData(),
                                             wrapped ? formats.wrap() : nullptr);
        }
        if (written != LXW_NO_ERROR)
            return written;
        // Column width is the widest box's width in mm divided by 2.2, for example 30 mm to 13.6.
        // Widths are applied afterwards with a minimum of 4.
        widths[col] = std::max(widths.value(col), c.box.width() / 2.2);
    }
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it)
        if (const lxw_error set = worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()),
                                                       std::max(4.0, it.value()), nullptr);
            set != LXW_NO_ERROR)
            return set;
    return LXW_NO_ERROR;
}

} // namespace

bool writeXlsx(const QString &path, const Document &doc, QString *error)
{
    // Into a temporary file beside the target, which replaces the target
    // only once the whole workbook is on disk.
    const QString temp = SaveFile::newFileBeside(path);
    const QByteArray file = QFile::encodeName(temp);
    // An empty temporary path counts as failure to create the workbook.
    lxw_workbook *wb = temp.isEmpty() ? nullptr : workbook_new(file.constData());
    if (!wb) {
        if (!temp.isEmpty())
            QFile::remove(temp);
        if (error)
            *error = QStringLiteral("无法创建文件：%1").arg(path);
        return false;
    }
    XlsxFormats formats(wb);
    lxw_error failed = LXW_NO_ERROR;
    // Writing stops at the first failure, and its error is kept for the message.
    for (int p = 0; p < doc.pages.size() && failed == LXW_NO_ERROR; ++p) {
        // Each sheet is named after its page number.
        const QByteArray sheetName = QStringLiteral("第%1页").arg(p + 1).toUtf8();
        failed = writePageSheet(workbook_add_worksheet(wb, sheetName.constData()), doc.pages[p], formats);
    }
    if (failed != LXW_NO_ERROR) {
        // Freeing without closing drops the book, and the partly written temporary file is
        // removed.
        lxw_workbook_free(wb); // an unfinished book: nothing is written
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, QString::fromUtf8(lxw_strerror(failed)));
        return false;
    }
    // An empty document still gets one sheet before the workbook is closed.
    if (doc.pages.isEmpty())
        workbook_add_worksheet(wb, nullptr);
    // errno is cleared so that a nonzero value after closing comes from the close's own file
    // writes. Otherwise the library's message is shown.
    errno = 0;
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        const int err = errno;
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2")
                         .arg(path, err ? SaveFile::writeFailure(err) : QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    // The target is replaced only after the workbook is complete. A non-empty problem text means
    // the replacement failed.
    const QString problem = SaveFile::replaceWithZip(temp, path);
    if (!problem.isEmpty()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, problem);
        return false;
    }
    return true;
}

// Searches forward from just after the given hit, or from the start when that hit is invalid. The
// match is a case-insensitive substring test on each drawn line. This function does not wrap
// around: at the end of the document it returns an empty Hit.
Hit find(const Document &doc, const QString &needle, Hit after)
{
    if (needle.isEmpty())
        return {};
    int p = after.valid() ? after.page : 0;
    int t = after.valid() ? after.text + 1 : 0;
    // Once a page is exhausted, the text index restarts at 0 on the next page.
    for (; p < doc.pages.size(); ++p, t = 0) {
        const auto &texts = doc.pages[p].texts;
        for (; t < texts.size(); ++t)
            if (texts[t].text.contains(needle, Qt::CaseInsensitive))
                return {p, t};
    }
    return {};
}

} // namespace Report
