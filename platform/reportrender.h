#pragma once
// The renderer: a layout and its data become pages of drawn items, kept as
// data. The same pages are painted on the screen, a printer or a PDF file.

#include "platform/reportlayout.h"

#include <QFont>
#include <QLineF>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QPainter;
class QPrinter;

namespace Report {

// What a box shows, as a spreadsheet takes it: a number with its number
// format, or the whole text with its line breaks.
struct CellValue {
    QString text;        // as printed, before it is broken into lines
    bool isNumber = false;
    double number = 0;
    QString format;      // "0.00"; empty: the number as it comes
};

// One line of text in its box (mm); a wrapped item gives one per line.
struct Text {
    QRectF box;        // the line's box
    QRectF itemBox;    // the box of the item it belongs to
    QString text;
    FontSpec font;     // size after any shrinking to fit
    HAlign align = HAlign::Left;
    QString item;      // item name, or "table" for the list
    QString field;
    CellValue value;   // the whole value of the item's box, for exports
};

struct Page {
    QSizeF size;                 // mm
    QList<Text> texts;
    QList<QLineF> lines;         // mm
    QList<QRectF> frames;        // mm
};

struct Document {
    QString title;
    QSizeF paper;                // as the printer takes it (portrait)
    bool landscape = false;
    QString background;          // picture under every page
    bool printBackground = false;
    QPointF offset;              // the page offset (mm), the picture's place on the paper
    QList<Page> pages;
    // The values that do not fit their boxes and print cut, ending in "…",
    // by the captions the clerk knows them by, in page order, each once.
    QStringList cutFields;
};

// Data of a report: fields of the page, and the rows of the list.
struct Data {
    QVariantMap fields;
    QList<QVariantMap> rows;
};

// A value as the layout prints it: "0.00" gives two decimals, a pattern
// with y/M/d formats a date; whole numbers lose their ".0".
QString formatValue(const QVariant &value, const QString &format);

Document render(const Layout &layout, const Data &data);

// The font for drawing: sizes in hundredths of a millimetre, which is the
// unit paintPage() sets up on the painter.
QFont drawingFont(const FontSpec &font);

// Why the document's picture cannot be drawn under its pages (missing, not a
// regular file, not a picture); empty when it can or there is none.
QString backgroundProblem(const Document &doc);

// Paints one page with its top left at the painter's origin; the painter's
// unit must be 1/100 mm (see paintPage callers). withBackground draws the
// picture under the page.
void paintPage(QPainter &p, const Document &doc, int page, bool withBackground);

// Prints every page on an opened printer set up by setupPrinter(); returns
// false when the printer cannot be started.
void setupPrinter(QPrinter &printer, const Document &doc);
bool print(QPrinter &printer, const Document &doc, bool withBackground, QString *error = nullptr);
bool writePdf(const QString &path, const Document &doc, bool withBackground, QString *error = nullptr);
// The boxes of the pages, one worksheet per page, placed in rows and columns
// by their positions: numbers as number cells in their format, texts whole,
// wrapped where they take several lines.
bool writeXlsx(const QString &path, const Document &doc, QString *error = nullptr);

struct Hit {
    int page = -1;
    int text = -1;
    bool valid() const { return page >= 0; }
};
// The next text holding needle (letter case ignored) after the hit given.
Hit find(const Document &doc, const QString &needle, Hit after = {});

} // namespace Report
