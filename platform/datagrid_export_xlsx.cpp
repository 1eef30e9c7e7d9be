// Export of the grid as an Excel workbook (xlsx), merged titles kept,
// numbers as numbers. What a sheet cannot hold is reported, never dropped
// in silence: a text longer than a cell takes is cut with a visible mark,
// rows past a sheet's last row are left out, and the caller is told both.
#include "platform/datagrid_export_p.h"
#include "platform/savefile.h"
#include "platform/xlsxcell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <vector>
#include <xlsxwriter.h>

namespace {

constexpr int kMaxRows = LXW_ROW_MAX;  // 1,048,576

// The name Excel shows for a column: A … Z, AA …
QString columnName(int col)
{
    QString name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// The workbook of one export. It is written to a temporary file beside the
// target, which replaces the target only once the whole book is written.
class XlsxBook {
public:
    explicit XlsxBook(const QString &path);
    ~XlsxBook();
    XlsxBook(const XlsxBook &) = delete;
    XlsxBook &operator=(const XlsxBook &) = delete;

    lxw_worksheet *sheet = nullptr;
    lxw_format *titleFormat = nullptr;
    lxw_format *wrapFormat = nullptr; // a text of several lines

    void check(lxw_error error) const;
    lxw_format *numberFormat(const QString &format, int col); // nullptr for none
    // The text of a cell as UTF-8, cut with a mark when it is too long;
    // valid until the next call.
    const char *cellText(const QString &text, int row, int col);
    void writeCell(int row, int col, const DataGridSheet::Cell &cell);
    void finish(LongWork *work);

    int cutCells = 0;
    QString firstCut; // "B7"

private:
    lxw_format *newFormat();
    QString m_path;
    QString m_temp;
    lxw_workbook *m_book = nullptr;
    QHash<QString, lxw_format *> m_formats;
    std::vector<std::pair<QString, lxw_format *>> m_columnFormats;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QByteArray m_utf8;
};

XlsxBook::XlsxBook(const QString &path) : m_path(path)
{
    m_temp = SaveFile::newFileBeside(path);
    if (m_temp.isEmpty())
        throw DbError(QStringLiteral("无法写入文件：%1").arg(path));
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE; // rows go out as they are written
    const QByteArray name = QFile::encodeName(m_temp);
    m_book = workbook_new_opt(name.constData(), &options);
    if (!m_book) {
        QFile::remove(m_temp);
        throw DbError(QStringLiteral("无法写入文件：%1").arg(path));
    }
    sheet = workbook_add_worksheet(m_book, nullptr);
    if (!sheet)
        throw DbError(QStringLiteral("无法写入文件：%1").arg(path));
    titleFormat = newFormat();
    format_set_bold(titleFormat);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(titleFormat, LXW_BORDER_THIN);
    format_set_text_wrap(titleFormat);
    wrapFormat = newFormat();
    format_set_text_wrap(wrapFormat);
}

XlsxBook::~XlsxBook()
{
    if (m_book)
        lxw_workbook_free(m_book); // an unfinished book: nothing is written
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
}

void XlsxBook::check(lxw_error error) const
{
    if (error != LXW_NO_ERROR)
        throw DbError(QStringLiteral("无法写入 Excel 文件 %1：%2")
                          .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(lxw_strerror(error))));
}

lxw_format *XlsxBook::newFormat()
{
    lxw_format *f = workbook_add_format(m_book);
    if (!f)
        check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return f;
}

lxw_format *XlsxBook::numberFormat(const QString &format, int col)
{
    if (format.isEmpty())
        return nullptr;
    // A column's cells mostly share their format: the last one is kept by column.
    if (std::size_t(col) >= m_columnFormats.size())
        m_columnFormats.resize(std::size_t(col) + 1);
    auto &last = m_columnFormats[std::size_t(col)];
    if (last.second && last.first == format)
        return last.second;
    lxw_format *f = m_formats.value(format);
    if (!f) {
        f = newFormat();
        format_set_num_format(f, format.toUtf8().constData());
        m_formats.insert(format, f);
    }
    last = {format, f};
    return f;
}

const char *XlsxBook::cellText(const QString &text, int row, int col)
{
    bool cut = false;
    const QString shown = XlsxCell::fitted(text, &cut);
    if (cut && cutCells++ == 0)
        firstCut = columnName(col) + QString::number(row + 1);
    // One buffer for every cell: a million rows make no million allocations.
    m_utf8.resize(m_encoder.requiredSpace(shown.size()) + 1);
    char *end = m_encoder.appendToBuffer(m_utf8.data(), shown);
    *end = '\0';
    return m_utf8.constData();
}

void XlsxBook::writeCell(int row, int col, const DataGridSheet::Cell &cell)
{
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(col);
    if (cell.kind == DataGridSheet::Cell::Number)
        check(worksheet_write_number(sheet, r, c, cell.number, numberFormat(cell.format, col)));
    else if (cell.kind == DataGridSheet::Cell::Text && !cell.text.isEmpty()) {
        // A string cell is never taken for a formula; its lines show when it wraps.
        QString text = cell.text;
        if (text.contains(QLatin1Char('\r')))
            text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lxw_format *format = text.contains(QLatin1Char('\n')) ? wrapFormat : nullptr;
        check(worksheet_write_string(sheet, r, c, cellText(text, row, col), format));
    }
}

// Packing the sheet into the file takes about as long as writing its rows,
// and checking and replacing the file a while more: both run apart while
// the windows are handled. A cancel while packing leaves the old file;
// replacing it is the one step that is not offered to be cancelled.
void XlsxBook::finish(LongWork *work)
{
    auto apart = [work](const std::function<void()> &call) { work ? work->runApart(call) : call(); };
    if (work) {
        work->setLabel(QStringLiteral("正在写入 Excel 文件……"));
        work->setTotal(0); // how far the packing is cannot be told
    }
    lxw_workbook *book = m_book;
    m_book = nullptr; // closing frees it, whatever it returns
    lxw_error closed = LXW_NO_ERROR;
    int closeErrno = 0;
    apart([&] {
        errno = 0;
        closed = workbook_close(book);
        closeErrno = errno;
    });
    if (work && work->cancelled())
        throw Cancelled(); // the temporary file goes with the book
    if (closed != LXW_NO_ERROR && closeErrno)
        throw DbError(QStringLiteral("无法写入 Excel 文件 %1：%2")
                          .arg(QDir::toNativeSeparators(m_path), SaveFile::writeFailure(closeErrno)));
    check(closed);
    if (work)
        work->setCancellable(false);
    const QString temp = m_temp;
    m_temp.clear(); // replaced or removed, either way
    QString problem;
    apart([&] { problem = SaveFile::replaceWithZip(temp, m_path); });
    if (!problem.isEmpty())
        throw DbError(QStringLiteral("无法写入 Excel 文件 %1：%2").arg(QDir::toNativeSeparators(m_path), problem));
}

// The title lines, a heading merged over the columns and lines it covers
// as on the screen: a title of one level reaches down over the lines
// under its neighbours' upper titles.
void writeTitles(XlsxBook &book, const DataGridSheet &sheet)
{
    for (int p = 0; p < sheet.columnCount(); ++p)
        book.check(worksheet_set_column(book.sheet, lxw_col_t(p), lxw_col_t(p), sheet.width(p) / 7.0, nullptr));
    // Rows go out in order: every cell of a line is written while it is
    // the current one (the book keeps one row in memory), and a merge is
    // declared once its last line is written, where the blanks it pads
    // with fall on cells written blank already.
    for (int level = 0; level < sheet.levels; ++level) {
        const auto row = lxw_row_t(level);
        for (int p = 0; p < sheet.columnCount(); ++p) {
            const DataGrid::TitleCell *c = sheet.cellAt(level, p);
            const bool top = c && c->level == level && sheet.position[c->first] == p;
            if (top && !c->text.isEmpty())
                book.check(worksheet_write_string(book.sheet, row, lxw_col_t(p),
                                                  book.cellText(c->text, level, p), book.titleFormat));
            else
                book.check(worksheet_write_blank(book.sheet, row, lxw_col_t(p), book.titleFormat));
        }
        for (const DataGrid::TitleCell &c : sheet.titles) {
            const int first = sheet.position[c.first], last = sheet.position[c.last];
            const int bottom = c.level + c.levels - 1;
            if (bottom != level || (first == last && c.levels == 1))
                continue;
            book.check(worksheet_merge_range(book.sheet, lxw_row_t(c.level), lxw_col_t(first), row, lxw_col_t(last),
                                             XlsxCell::fitted(c.text).toUtf8().constData(), book.titleFormat));
        }
    }
}

QString notice(const XlsxBook &book, int rows, int written, bool footerLeftOut)
{
    QStringList parts;
    if (written < rows)
        parts << QStringLiteral("表格有 %1 行，超过了 Excel 工作表最多 %2 行的上限，只导出了前 %3 行%4。"
                                "其余的行可用过滤行分批导出，或导出为 CSV 文件。")
                     .arg(rows)
                     .arg(kMaxRows)
                     .arg(written)
                     .arg(footerLeftOut ? QStringLiteral("，合计行也未导出") : QString());
    else if (footerLeftOut)
        parts << QStringLiteral("合计行超出了 Excel 工作表最多 %1 行的上限，未导出。").arg(kMaxRows);
    if (book.cutCells > 0)
        parts << QStringLiteral("有 %1 个单元格的文字超过了 Excel 单元格最多 %2 个字符的上限，已截断，"
                                "截断处以“%3”结尾（第一个在单元格 %4）。")
                     .arg(book.cutCells)
                     .arg(XlsxCell::kMaxChars)
                     .arg(XlsxCell::cutMark(), book.firstCut);
    return parts.join(QLatin1Char('\n'));
}

} // namespace

QString gridexport::writeXlsx(const DataGridSheet &sheet, const QString &file)
{
    XlsxBook book(file);
    writeTitles(book, sheet);
    const int rows = sheet.rowCount();
    const int written = std::min(rows, kMaxRows - sheet.levels);
    for (int r = 0; r < written; ++r) {
        sheet.progress(r);
        for (int p = 0; p < sheet.columnCount(); ++p)
            book.writeCell(sheet.levels + r, p, sheet.cell(r, p));
    }
    const bool footerFits = written == rows && sheet.levels + rows < kMaxRows;
    if (sheet.footerVisible() && footerFits)
        for (int p = 0; p < sheet.columnCount(); ++p)
            book.writeCell(sheet.levels + rows, p, sheet.footerCell(p));
    book.finish(sheet.work());
    return notice(book, rows, written, sheet.footerVisible() && !footerFits);
}
