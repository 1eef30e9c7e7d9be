// Printing of a DataGrid: titles, rows and footer as shown, the titles again
// on every page. A text too wide for its column is printed smaller; one
// that does not fit even so ends in an ellipsis where it runs out, as on the
// screen, so a cut value never reads as another.
#include "platform/datagrid_export_p.h"

#include "platform/handlers.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <functional>

namespace {

// The sizes tried for a text that does not fit: the font's own, then
// smaller, down to two thirds of it.
QList<QFont> shrinkingFonts(const QFont &font)
{
    QList<QFont> fonts{font};
    if (font.pixelSize() > 0) {
        for (int px = font.pixelSize() - 1; px * 3 >= font.pixelSize() * 2; --px) {
            fonts << font;
            fonts.last().setPixelSize(px);
        }
    } else {
        for (double pt = font.pointSizeF() - 0.5; pt * 3 >= font.pointSizeF() * 2; pt -= 0.5) {
            fonts << font;
            fonts.last().setPointSizeF(pt);
        }
    }
    return fonts;
}

// One line of a cell, in the largest font that holds it whole, else cut
// with an ellipsis at the smallest.
void drawCellText(QPainter &p, const QRect &room, Qt::Alignment align, const QString &text, const QFont &font)
{
    const QList<QFont> fonts = shrinkingFonts(font);
    for (const QFont &f : fonts) {
        const QFontMetrics fm(f, p.device());
        if (fm.horizontalAdvance(text) <= room.width() || &f == &fonts.last()) {
            p.setFont(f);
            p.drawText(room, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                       gridtext::fitted(fm, text, room.width(), align));
            return;
        }
    }
}

// A title, wrapped where its cell has room for several lines, likewise.
void drawTitleText(QPainter &p, const QRect &room, const QString &text, const QFont &font)
{
    const QList<QFont> fonts = shrinkingFonts(font);
    for (const QFont &f : fonts) {
        bool whole = false;
        const QStringList lines = gridtext::titleLines(f, p.device(), text, room.size(), &whole);
        if (whole || &f == &fonts.last()) {
            p.setFont(f);
            p.drawText(room, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
            return;
        }
    }
}

} // namespace

void DataGrid::print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印预览"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *p) { guarded([&] { printTo(p); }); });
    preview.exec();
}

void DataGrid::printTo(QPrinter *printer)
{
    const DataGridSheet sheet(this);
    QPainter p(printer);
    if (!p.isActive())
        throw DbError(QStringLiteral("无法打印"));
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    QList<int> xs{0};
    for (int c : sheet.columns)
        xs << xs.last() + columnWidth(c);
    const double total = std::max(1, xs.last() + 1);
    const double scale = std::min(page.width() / total, printer->resolution() / 96.0);
    p.scale(scale, scale);
    const double pageH = page.height() / scale;
    const int lineH = d->titleLineHeight(), rowH = d->rowHeight();
    const int footH = QFontMetrics(d->footerFont).height() + 6;
    const int headerH = sheet.levels * lineH;
    const QColor grid(0x80, 0x80, 0x80);

    auto drawTitles = [&] {
        for (const auto &c : sheet.titles) {
            const int x1 = xs[sheet.position[c.first]], x2 = xs[sheet.position[c.last] + 1];
            const QRect r(x1, c.level * lineH, x2 - x1, c.levels * lineH);
            p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
            p.setPen(grid);
            p.drawRect(r);
            p.setPen(Qt::black);
            drawTitleText(p, r.adjusted(2, 0, -2, 0), c.text, d->titleFont);
        }
    };
    auto drawRow = [&](int y, int height, const std::function<QString(int)> &textOf,
                       const std::function<Qt::Alignment(int)> &alignOf, const QFont &font, const QColor &color) {
        for (int i = 0; i < sheet.columns.size(); ++i) {
            const QRect r(xs[i], y, xs[i + 1] - xs[i], height);
            p.setPen(grid);
            p.drawRect(r);
            p.setPen(color);
            drawCellText(p, gridtext::textRect(r), alignOf(sheet.columns[i]), textOf(sheet.columns[i]), font);
        }
    };

    drawTitles();
    int y = headerH;
    const int rows = d->model->shownCount();
    for (int r = 0; r < rows; ++r) {
        if (y + rowH > pageH) {
            printer->newPage();
            drawTitles();
            y = headerH;
        }
        const int row = d->model->resultRow(r);
        drawRow(
            y, rowH, [&](int c) { return d->display(row, c); }, [&](int c) { return d->alignment(row, c); }, font(),
            Qt::black);
        y += rowH;
    }
    if (d->footerVisible) {
        if (y + footH > pageH) {
            printer->newPage();
            drawTitles();
            y = headerH;
        }
        drawRow(
            y, footH, [&](int c) { return footerText(c); },
            [&](int c) {
                const Column &col = d->columns[c];
                if (col.footerAlignment)
                    return col.footerAlignment;
                return col.footer == Footer::Sum ? Qt::Alignment(Qt::AlignRight) : Qt::Alignment(Qt::AlignLeft);
            },
            d->footerFont, d->footerTextColor);
    }
}
