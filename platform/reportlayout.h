#pragma once
// Report layouts: what goes where on a printed page, in millimetres. Kept as
// JSON files; the program ships one per report under resources/reports/ and a
// layout the user has designed is kept in the user's app-data folder, where
// it overrides the shipped one until it is reset.

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace Report {

// The font sizes the designer offers, points. A layout holds no others: a
// size outside them is pulled in when the layout is read, and one that is no
// number at all gives the default.
inline constexpr double kMinFontSize = 5;
inline constexpr double kMaxFontSize = 72;
inline constexpr double kDefaultFontSize = 12;
double boundedFontSize(double size);

struct FontSpec {
    QString family = QStringLiteral("宋体");
    double size = kDefaultFontSize; // points
    bool bold = false;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// One box of the page: the value of a data field, or a fixed text. Fixed
// texts may hold {page} and {pages}.
struct Item {
    QString name;       // unique within the layout; the designer lists it
    QString label;      // what the designer shows for it ("建设单位")
    QString field;      // data field; empty for a fixed text
    QString text;       // fixed text (used when field is empty)
    QString format;     // "0.00" for numbers, a date pattern such as "yyyy年M月d日"
    QRectF box;         // mm from the page's top left
    FontSpec font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Center;
    bool wrap = true;   // long texts wrap inside the box (and shrink to fit)
    bool frame = false; // draw the box's border
};

// A repeated list (the annex lines): stacked titles, one row per record and
// a totals row at the end.
struct Column {
    QString field;
    QString title;      // levels separated by "|"; equal upper levels merge
    double width = 20;  // mm
    QString format;     // "0.00" or empty
    HAlign align = HAlign::Center;
    QString footer;     // "count", "sum", "text" or empty
    QString footerText; // for "text"
};

struct Table {
    bool present = false;
    QPointF pos;                // top left of the titles, mm
    double titleRowHeight = 7;  // one title level
    double rowHeight = 7;
    double bottom = 280;        // rows stop above this y (mm)
    FontSpec titleFont;
    FontSpec font;
    bool totals = true;
    QList<Column> columns;

    double width() const;
    int titleLevels() const;
};

struct Layout {
    QString name;               // file name without ".json"
    QString title;              // shown in the preview's caption
    QSizeF paper{210, 297};     // the sheet, mm, as it comes out of the printer (portrait)
    bool landscape = false;
    QString background;         // picture drawn under the page (":/certificate.jpg")
    bool printBackground = false;
    QPointF offset;             // moves everything printed, for the printer's margins
    QList<Item> items;          // on every page
    Table table;
    QList<Item> endItems;       // after the totals; y counts from the table's end

    QSizeF pageSize() const;    // the drawing surface, mm (paper turned when landscape)
    Item *item(const QString &name);
    const Item *item(const QString &name) const;

    // How far down a page what the list brings may print (mm): above the
    // foot of the paper that printers do not reach and above the first item
    // of the page under the list's top that it would run into (the page
    // number). The list's rows stop above its own bottom line as well.
    double belowListLimit() const;
    double listRowsLimit() const;
    // What cannot be printed as placed, one text for each: a box that is
    // not wholly on the paper, a list with no room for its titles and a row,
    // an item after the list that does not fit under it. Empty when all fit.
    QStringList placementProblems() const;

    QJsonObject toJson() const;
    static Layout fromJson(const QJsonObject &o, QString *error = nullptr);
};

// Where layouts live. The user's folder is the app-data folder's "reports"
// folder unless a test has pointed it elsewhere.
namespace Layouts {
QString userFolder();
void setUserFolderOverride(const QString &folder);
QString userFile(const QString &name);
QString shippedFile(const QString &name);

// The user's designed layout when there is a readable one, else the shipped
// one. A designed layout that cannot be read is reported in *problem and the
// shipped one is used.
Layout load(const QString &name, QString *problem = nullptr);
Layout shipped(const QString &name);
bool isDesigned(const QString &name);
// Writes the user's copy; throws AppError when it cannot.
void save(const Layout &layout);
// Drops the user's copy, so the shipped layout is used again.
void reset(const QString &name);
} // namespace Layouts

} // namespace Report
