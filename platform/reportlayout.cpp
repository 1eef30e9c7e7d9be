/*
 * Reads, checks and stores report layouts kept as JSON. Layout::fromJson builds a Layout from a
 * JSON object, filling defaults and clamping sizes, and toJson writes it back with every length
 * rounded to two decimals. placementProblems checks page items, the list and the end items against
 * the page and returns readable messages. The Layouts functions choose the file: load prefers the
 * user's designed file in the per-user folder (or the override) and falls back to the layout
 * bundled in the Qt resources, save writes the user's copy and reset deletes it.
 */
#include "platform/reportlayout.h"

#include "platform/errors.h"
#include "platform/savefile.h"
#include "platform/smallfile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <stdexcept>

// Q_INIT_RESOURCE runs only on the first call; shipped() calls this before it reads any
// ":/reports/" path, since that path cannot be found until the bundle is registered.
static void initReportResources()
{
    // The qrc lives in the static library; make sure it is registered.
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(resources);
        done = true;
    }
}

namespace Report {

// Sum of the column widths in mm; a table without columns is 0 wide.
double Table::width() const
{
    double w = 0;
    for (const auto &c : columns)
        w += c.width;
    return w;
}

// A title split on '|' takes one header row per part, so "A|B" needs 2 rows, and the deepest
// column decides. An empty title still splits into one part, so any column gives at least 1, and
// no columns give 0.
int Table::titleLevels() const
{
    int n = 0;
    for (const auto &c : columns)
        n = std::max<int>(n, c.title.split(QLatin1Char('|')).size());
    return n;
}

// Landscape swaps the stored paper's sides: 210 × 297 becomes 297 × 210.
QSizeF Layout::pageSize() const
{
    return landscape ? QSizeF(paper.height(), paper.width()) : paper;
}

// Searches items first, then endItems, and returns the first match, so a name in items hides the
// same name in endItems. The pointer points into the list and is good only until that list is
// changed.
Item *Layout::item(const QString &n)
{
    for (auto &i : items)
        if (i.name == n)
            return &i;
    for (auto &i : endItems)
        if (i.name == n)
            return &i;
    return nullptr;
}

// The non-const search only reads, so casting away const here changes nothing.
const Item *Layout::item(const QString &n) const
{
    return const_cast<Layout *>(this)->item(n);
}

// The foot of the paper (mm) that printers do not reach.
static constexpr double kPaperFoot = 10;

// Starts at the page height less the foot and moves up to the top of any page item that starts at
// or below the table's top and overlaps the table's span from left to right. Example: A4 portrait
// gives 297 - 10 = 287; an item at top 250 under the columns makes it 250. Items above the table
// or beside it do not count.
double Layout::belowListLimit() const
{
    double limit = pageSize().height() - kPaperFoot;
    const double left = table.pos.x(), right = left + table.width();
    for (const Item &i : items)
        if (i.box.top() >= table.pos.y() && i.box.left() < right && i.box.right() > left)
            limit = std::min(limit, i.box.top());
    return limit;
}

// List rows stop at whichever comes first, the table's own bottom or belowListLimit.
double Layout::listRowsLimit() const { return std::min(table.bottom, belowListLimit()); }

// Name used in messages: the label, else the field, else the item's literal text.
static QString caption(const Item &i)
{
    return i.label.isEmpty() ? (i.field.isEmpty() ? i.text : i.field) : i.label;
}

QStringList Layout::placementProblems() const
{
    // Values are stored rounded to 0.01 mm, so a box rounded onto an edge can lie up to 0.005 past
    // it; the slack keeps that from counting as off the paper.
    static constexpr double slack = 0.005; // the layout keeps two decimals
    const QSizeF page = pageSize();
    const QRectF paper = QRectF(QPointF(), page).adjusted(-slack, -slack, slack, slack);
    const QString off = QStringLiteral("“%1”超出纸张（%2 × %3 毫米）。");
    QStringList problems;
    for (const Item &i : items)
        if (!paper.contains(i.box))
            problems << off.arg(caption(i)).arg(page.width()).arg(page.height());
    // End items are checked only with a table, matching toJson, which writes them only then.
    if (!table.present)
        return problems;
    // The header-and-one-row test runs only when the list is inside the paper. Example: y 100, two
    // title levels of 7 and a row of 7 end at 121, which must not pass listRowsLimit.
    if (table.pos.x() < -slack || table.pos.y() < -slack || table.pos.x() + table.width() > page.width() + slack)
        problems << off.arg(QStringLiteral("明细表")).arg(page.width()).arg(page.height());
    else if (table.pos.y() + table.titleLevels() * table.titleRowHeight + table.rowHeight > listRowsLimit() + slack)
        problems << QStringLiteral("明细表放不下表头和一行：须在第 %1 毫米以上结束（纸张底边或下面的项目之上）。")
                        .arg(listRowsLimit());
    // An end item's y counts from the list's top; with the list at 100, an item at y 20 with
    // height 10 ends at 130, which must stay above belowListLimit.
    for (const Item &i : endItems) {
        // On a page of its own at worst, at the list's place.
        const QRectF placed = i.box.translated(0, table.pos.y());
        if (i.box.top() < -slack || placed.bottom() > belowListLimit() + slack || i.box.left() < -slack
            || i.box.right() > page.width() + slack)
            problems << off.arg(caption(i)).arg(page.width()).arg(page.height());
    }
    return problems;
}

// ---- JSON ----------------------------------------------------------------

static QString alignName(HAlign a)
{
    // A value that is no known enumerator falls out of the switch and is written as "left".
    switch (a) {
    case HAlign::Center: return QStringLiteral("center");
    case HAlign::Right: return QStringLiteral("right");
    case HAlign::Left: break;
    }
    return QStringLiteral("left");
}

// A missing or unknown name gives def: items pass Left, columns pass Center.
static HAlign alignFrom(const QString &s, HAlign def)
{
    if (s == QLatin1String("left"))
        return HAlign::Left;
    if (s == QLatin1String("center"))
        return HAlign::Center;
    if (s == QLatin1String("right"))
        return HAlign::Right;
    return def;
}

static QString valignName(VAlign a)
{
    switch (a) {
    case VAlign::Top: return QStringLiteral("top");
    case VAlign::Bottom: return QStringLiteral("bottom");
    case VAlign::Center: break;
    }
    return QStringLiteral("center");
}

// Anything other than "top" or "bottom", a missing value included, is read as Center.
static VAlign valignFrom(const QString &s)
{
    if (s == QLatin1String("top"))
        return VAlign::Top;
    if (s == QLatin1String("bottom"))
        return VAlign::Bottom;
    return VAlign::Center;
}

// Example: 12.3456 → 1234.56 → 1235 → 12.35.
static double round2(double v) { return std::round(v * 100.0) / 100.0; }

static QJsonObject fontJson(const FontSpec &f)
{
    return {{"family", f.family}, {"size", f.size}, {"bold", f.bold}};
}

// NaN or infinity gives the default size; any finite value is clamped into the min–max range.
double boundedFontSize(double size)
{
    if (!std::isfinite(size))
        return kDefaultFontSize;
    return std::clamp(size, kMinFontSize, kMaxFontSize);
}

// A missing family keeps FontSpec's default, a missing size keeps its default and is then bounded,
// and bold defaults to false.
static FontSpec fontFrom(const QJsonValue &v)
{
    FontSpec f;
    const QJsonObject o = v.toObject();
    f.family = o.value("family").toString(f.family);
    f.size = boundedFontSize(o.value("size").toDouble(f.size));
    f.bold = o.value("bold").toBool(false);
    return f;
}

// Writes "field" when set and otherwise "text", so each item carries one of the two; label, format
// and frame are written only when set.
static QJsonObject itemJson(const Item &i)
{
    QJsonObject o{{"name", i.name},
                  {"x", round2(i.box.x())}, {"y", round2(i.box.y())},
                  {"w", round2(i.box.width())}, {"h", round2(i.box.height())},
                  {"font", fontJson(i.font)},
                  {"align", alignName(i.align)}, {"valign", valignName(i.valign)},
                  {"wrap", i.wrap}};
    if (!i.label.isEmpty())
        o["label"] = i.label;
    if (!i.field.isEmpty())
        o["field"] = i.field;
    else
        o["text"] = i.text;
    if (!i.format.isEmpty())
        o["format"] = i.format;
    if (i.frame)
        o["frame"] = true;
    return o;
}

// A missing name falls back to the field, or to "text" plus the 1-based position: the third entry,
// index 2, becomes "text3". Width and height default to 20 and 6 mm and are never below 1; wrap
// defaults to true.
static Item itemFrom(const QJsonObject &o, int index)
{
    Item i;
    i.field = o.value("field").toString();
    i.text = o.value("text").toString();
    i.name = o.value("name").toString();
    if (i.name.isEmpty())
        i.name = i.field.isEmpty() ? QStringLiteral("text%1").arg(index + 1) : i.field;
    i.label = o.value("label").toString();
    i.format = o.value("format").toString();
    i.box = QRectF(o.value("x").toDouble(), o.value("y").toDouble(),
                   std::max(1.0, o.value("w").toDouble(20)), std::max(1.0, o.value("h").toDouble(6)));
    i.font = fontFrom(o.value("font"));
    i.align = alignFrom(o.value("align").toString(), HAlign::Left);
    i.valign = valignFrom(o.value("valign").toString());
    i.wrap = o.value("wrap").toBool(true);
    i.frame = o.value("frame").toBool(false);
    return i;
}

static QJsonArray itemsJson(const QList<Item> &items)
{
    QJsonArray a;
    for (const auto &i : items)
        a.append(itemJson(i));
    return a;
}

// A value that is not an array gives an empty list; an entry that is not an object becomes an item
// built from defaults.
static QList<Item> itemsFrom(const QJsonValue &v)
{
    QList<Item> items;
    const QJsonArray a = v.toArray();
    for (int n = 0; n < a.size(); ++n)
        items.append(itemFrom(a[n].toObject(), n));
    return items;
}

// Background goes out only when an image is named; table and endItems go out only when a table is
// present.
QJsonObject Layout::toJson() const
{
    QJsonObject o{{"name", name},
                  {"title", title},
                  {"paper", QJsonObject{{"width", round2(paper.width())}, {"height", round2(paper.height())}}},
                  {"orientation", landscape ? "landscape" : "portrait"},
                  {"offset", QJsonObject{{"x", round2(offset.x())}, {"y", round2(offset.y())}}},
                  {"items", itemsJson(items)}};
    if (!background.isEmpty())
        o["background"] = QJsonObject{{"image", background}, {"print", printBackground}};
    if (table.present) {
        QJsonArray cols;
        for (const auto &c : table.columns) {
            QJsonObject co{{"field", c.field}, {"title", c.title}, {"width", round2(c.width)},
                           {"align", alignName(c.align)}};
            if (!c.format.isEmpty())
                co["format"] = c.format;
            if (!c.footer.isEmpty())
                co["footer"] = c.footer;
            if (!c.footerText.isEmpty())
                co["footerText"] = c.footerText;
            cols.append(co);
        }
        o["table"] = QJsonObject{{"x", round2(table.pos.x())}, {"y", round2(table.pos.y())},
                                 {"titleRowHeight", round2(table.titleRowHeight)},
                                 {"rowHeight", round2(table.rowHeight)},
                                 {"bottom", round2(table.bottom)},
                                 {"titleFont", fontJson(table.titleFont)},
                                 {"font", fontJson(table.font)},
                                 {"totals", table.totals},
                                 {"columns", cols}};
        o["endItems"] = itemsJson(endItems);
    }
    return o;
}

// Each problem found writes error and a later one replaces an earlier one, so the caller sees the
// last; readFile passes an empty string and treats any text left in it as failure. The layout is
// still returned, filled with defaults.
Layout Layout::fromJson(const QJsonObject &o, QString *error)
{
    Layout l;
    l.name = o.value("name").toString();
    l.title = o.value("title").toString();
    const QJsonObject paper = o.value("paper").toObject();
    l.paper = QSizeF(paper.value("width").toDouble(210), paper.value("height").toDouble(297));
    // A side under 20 mm is refused and the paper reset to 210 × 297.
    if (l.paper.width() < 20 || l.paper.height() < 20) {
        if (error)
            *error = QStringLiteral("纸张大小无效");
        l.paper = QSizeF(210, 297);
    }
    l.landscape = o.value("orientation").toString() == QLatin1String("landscape");
    const QJsonObject bg = o.value("background").toObject();
    l.background = bg.value("image").toString();
    l.printBackground = bg.value("print").toBool(false);
    const QJsonObject off = o.value("offset").toObject();
    l.offset = QPointF(off.value("x").toDouble(), off.value("y").toDouble());
    // Every layout has its items; without them the page would print blank.
    if (!o.value("items").isArray() && error)
        *error = QStringLiteral("缺少报表项目");
    l.items = itemsFrom(o.value("items"));
    // A "table" key that is not an object still marks the list present; with no columns it then
    // sets the columns error.
    if (o.contains("table")) {
        const QJsonObject t = o.value("table").toObject();
        l.table.present = true;
        l.table.pos = QPointF(t.value("x").toDouble(), t.value("y").toDouble());
        l.table.titleRowHeight = std::max(2.0, t.value("titleRowHeight").toDouble(7));
        l.table.rowHeight = std::max(2.0, t.value("rowHeight").toDouble(7));
        // The default bottom uses pageSize(), which depends on landscape, so the orientation must
        // be read first.
        l.table.bottom = t.value("bottom").toDouble(l.pageSize().height() - 15);
        l.table.titleFont = fontFrom(t.value("titleFont"));
        l.table.font = fontFrom(t.value("font"));
        l.table.totals = t.value("totals").toBool(true);
        for (const auto &cv : t.value("columns").toArray()) {
            const QJsonObject co = cv.toObject();
            Column c;
            c.field = co.value("field").toString();
            c.title = co.value("title").toString();
            c.width = std::max(2.0, co.value("width").toDouble(20));
            c.format = co.value("format").toString();
            c.align = alignFrom(co.value("align").toString(), HAlign::Center);
            c.footer = co.value("footer").toString();
            c.footerText = co.value("footerText").toString();
            l.table.columns.append(c);
        }
        if (l.table.columns.isEmpty() && error)
            *error = QStringLiteral("明细表没有列");
        l.endItems = itemsFrom(o.value("endItems"));
    }
    return l;
}

// ---- storage ---------------------------------------------------------------

namespace Layouts {

// When not empty, this folder replaces the standard per-user one.
static QString g_folderOverride;

void setUserFolderOverride(const QString &folder) { g_folderOverride = folder; }

QString userFolder()
{
    if (!g_folderOverride.isEmpty())
        return g_folderOverride;
    // AppDataLocation is this application's data folder for the current user.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/reports");
}

QString userFile(const QString &name) { return userFolder() + QLatin1Char('/') + name + QStringLiteral(".json"); }

// A path inside the Qt resources compiled into the program.
QString shippedFile(const QString &name) { return QStringLiteral(":/reports/") + name + QStringLiteral(".json"); }

// Far more than any layout holds.
constexpr qint64 kMaxLayoutBytes = 4 * 1024 * 1024;

// error must be non-null and empty on entry, since the final success test reads it. Paths starting
// with ":/" are resources read directly; others go through SmallFile with the size cap.
static bool readFile(const QString &path, Layout *out, QString *error)
{
    QByteArray bytes;
    if (path.startsWith(QLatin1String(":/"))) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = f.errorString();
            return false;
        }
        bytes = f.readAll();
    } else {
        // A designed layout is read only when it is a regular file of a
        // sane size: a FIFO or a link to a device would hang or fill memory.
        QString why;
        const SmallFile::Status status = SmallFile::read(path, kMaxLayoutBytes, &bytes, &why);
        if (status != SmallFile::Status::Read) {
            *error = SmallFile::describe(status, kMaxLayoutBytes, why);
            return false;
        }
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    // A document whose top level is an array or a plain value fails here too.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = pe.errorString();
        return false;
    }
    // A layout that parses but does not hold together counts as unreadable.
    *out = Layout::fromJson(doc.object(), error);
    return error->isEmpty();
}

// A bundled layout that fails to read throws AppError; the name is set to the one asked for,
// whatever the JSON holds.
Layout shipped(const QString &name)
{
    initReportResources();
    Layout l;
    QString error;
    if (!readFile(shippedFile(name), &l, &error))
        throw AppError(QStringLiteral("报表格式 %1 无法读取：%2").arg(name, error));
    l.name = name;
    return l;
}

bool isDesigned(const QString &name) { return QFile::exists(userFile(name)); }

// A designed file that fails is replaced by the bundled layout, and problem gets the reason and
// the file's path in native form; problem is left untouched when the designed file reads or is
// absent. shipped() can still throw.
Layout load(const QString &name, QString *problem)
{
    if (isDesigned(name)) {
        Layout l;
        QString error;
        if (readFile(userFile(name), &l, &error)) {
            l.name = name;
            return l;
        }
        if (problem)
            *problem = QStringLiteral("设计的报表格式文件无法读取（%1），已改用默认格式。\n%2")
                           .arg(error, QDir::toNativeSeparators(userFile(name)));
    }
    return shipped(name);
}

// Creates the folder first, then writes the indented JSON over the whole file named after
// layout.name, throwing AppError on either failure.
void save(const Layout &layout)
{
    if (!QDir().mkpath(userFolder()))
        throw AppError(QStringLiteral("无法创建文件夹：%1").arg(userFolder()));
    const QString problem =
        SaveFile::writeWhole(userFile(layout.name), QJsonDocument(layout.toJson()).toJson(QJsonDocument::Indented));
    if (!problem.isEmpty())
        throw AppError(QStringLiteral("无法保存报表格式：%1").arg(problem));
}

// After the user's file is gone, load returns the bundled layout; a missing file is not an error.
void reset(const QString &name)
{
    const QString path = userFile(name);
    if (QFile::exists(path) && !QFile::remove(path))
        throw AppError(QStringLiteral("无法删除设计的报表格式：%1").arg(path));
}

} // namespace Layouts
} // namespace Report
