// Export of a DataGrid: titles, rows and footer as shown, in the format the
// file name asks for, or through the menu the kind of file picked.
#include "platform/datagrid_export_p.h"

#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "platform/savefile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>

// ------------------------------------------------------------------ sheet

namespace {

// Spreadsheet dates count days from this one; before the first of March
// 1900 they count a 29 February 1900 that never was, so earlier dates stay
// texts.
const QDate kSerialDayZero(1899, 12, 30);
const QDate kFirstSerialDate(1900, 3, 1);

} // namespace

DataGridSheet::DataGridSheet(const DataGrid *grid, LongWork *work) : m_work(work), m_grid(grid), m_d(grid->d)
{
    columns = grid->shownColumns();
    for (int p = 0; p < columns.size(); ++p)
        position.insert(columns[p], p);
    titles = grid->titleCells();
    for (const auto &c : titles)
        levels = std::max(levels, c.level + c.levels);
}

void DataGridSheet::progress(int row) const
{
    if (m_work && !m_work->advance(row))
        throw Cancelled();
}

const DataGrid::TitleCell *DataGridSheet::cellAt(int level, int pos) const
{
    for (const auto &c : titles)
        if (level >= c.level && level < c.level + c.levels && pos >= position[c.first] && pos <= position[c.last])
            return &c;
    return nullptr;
}

QStringList DataGridSheet::titleLine(int level) const
{
    QStringList line;
    for (int p = 0; p < columns.size(); ++p) {
        const DataGrid::TitleCell *c = cellAt(level, p);
        line << (c && c->level == level && position[c->first] == p ? c->text : QString());
    }
    return line;
}

int DataGridSheet::rowCount() const
{
    return m_d->model->shownCount();
}

QString DataGridSheet::text(int row, int pos) const
{
    return m_d->display(m_d->model->resultRow(row), columns[pos]);
}

bool DataGridSheet::alignRight(int row, int pos) const
{
    return m_d->alignment(m_d->model->resultRow(row), columns[pos]) & Qt::AlignRight;
}

int DataGridSheet::width(int pos) const
{
    return m_grid->columnWidth(columns[pos]);
}

DataGridSheet::Cell DataGridSheet::cell(int row, int pos) const
{
    Cell out;
    const int c = columns[pos];
    const int rc = m_d->resultCol[std::size_t(c)];
    const int r = m_d->model->resultRow(row);
    const ResultSet &rs = *m_d->rs();
    if (rc < 0 || rs.isNull(r, rc))
        return out;
    const DataGrid::Column &col = m_d->columns[c];
    const ResultSet::CellType t = rs.type(r, rc);
    QDate date;
    QTime time;
    if (numberShown(r, c, t)) {
        out.kind = Cell::Number;
        out.number = rs.number(r, rc);
        out.format = col.displayFormat;
    } else if (m_d->isoDateTime(r, c, date, time) && date >= kFirstSerialDate) {
        // A date cell sorts and computes as a date; its format shows it as the grid does.
        out.kind = Cell::Number;
        out.number = double(kSerialDayZero.daysTo(date));
        out.format = QStringLiteral("yyyy/m/d");
        if (time.isValid()) {
            out.number += time.msecsSinceStartOfDay() / 86400000.0;
            out.format += QStringLiteral(" h:mm:ss");
        }
    } else if (t == ResultSet::Text && col.displayFormat.isEmpty() && !col.isoDate && !m_d->isMasked(c)) {
        // The text as stored, not copied: a writer uses it before the rows can change.
        out.kind = Cell::Text;
        const QStringView stored = rs.textView(r, rc);
        out.text = QString::fromRawData(stored.data(), stored.size());
    } else {
        out.kind = Cell::Text;
        out.text = m_d->display(r, c);
    }
    return out;
}

bool DataGridSheet::footerVisible() const
{
    return m_d->footerVisible;
}

QString DataGridSheet::footer(int pos) const
{
    return m_grid->footerText(columns[pos]);
}

DataGridSheet::Cell DataGridSheet::footerCell(int pos) const
{
    Cell out;
    const DataGrid::Column &col = m_d->columns[columns[pos]];
    out.text = footer(pos);
    if (out.text.isEmpty())
        return out;
    if (col.footer == DataGrid::Footer::Sum || col.footer == DataGrid::Footer::Count) {
        out.kind = Cell::Number;
        out.number = out.text.toDouble();
        out.format = col.footerFormat;
    } else {
        out.kind = Cell::Text;
    }
    return out;
}

QString DataGridSheet::notFormula(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@");
    return !text.isEmpty() && formulaStarts.contains(text.front()) ? QLatin1Char('\'') + text : text;
}

QString DataGridSheet::sheetText(int row, int pos) const
{
    const int c = columns[pos];
    const int r = m_d->model->resultRow(row);
    const int rc = m_d->resultCol[std::size_t(c)];
    if (rc < 0)
        return QString();
    const QString shown = m_d->display(r, c);
    return numberShown(r, c, m_d->rs()->type(r, rc)) ? shown : notFormula(shown);
}

bool DataGridSheet::numberShown(int r, int c, ResultSet::CellType t) const
{
    const DataGrid::Column &col = m_d->columns[c];
    const int rc = m_d->resultCol[std::size_t(c)];
    return gridtext::isNumberCell(t) && !col.isoDate && !m_d->isMasked(c) && std::isfinite(m_d->rs()->number(r, rc));
}

QString DataGridSheet::sheetFooter(int pos) const
{
    return footerCell(pos).kind == Cell::Number ? footer(pos) : notFormula(footer(pos));
}

QString DataGridSheet::windowTitle() const
{
    return m_grid->window()->windowTitle();
}

// ------------------------------------------------------------- text files

ExportFile::ExportFile(const QString &file) : m_file(file)
{
    if (!m_file.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("无法写入文件：%1").arg(m_file.fileName()));
    m_buffer.reserve(kChunk + 4096);
}

void ExportFile::commit()
{
    flush();
    const QString problem = SaveFile::commit(m_file);
    if (!problem.isEmpty())
        throw DbError(QStringLiteral("无法写入文件 %1：%2").arg(m_file.fileName(), problem));
}

void ExportFile::flush()
{
    errno = 0;
    if (m_file.write(m_buffer) != m_buffer.size()) {
        const QString problem = errno ? SaveFile::writeFailure(errno) : QStringLiteral("磁盘可能已满");
        throw DbError(QStringLiteral("无法写入文件 %1：%2").arg(m_file.fileName(), problem));
    }
    m_buffer.resize(0); // keeps its room for the next megabyte
}

// ----------------------------------------------------------------- grid

namespace {

// The kinds of file offered, each with the suffixes that name it (the
// first is added to a name without one).
struct FileType {
    QString filter;
    QStringList suffixes;
};

const QList<FileType> &fileTypes()
{
    static const QList<FileType> types{
        {QStringLiteral("Excel 文件 (*.xlsx)"), {QStringLiteral("xlsx"), QStringLiteral("xls")}},
        {QStringLiteral("CSV 文件 (*.csv)"), {QStringLiteral("csv")}},
        {QStringLiteral("网页文件 (*.htm)"), {QStringLiteral("htm"), QStringLiteral("html")}},
        {QStringLiteral("Word 文件 (*.doc)"), {QStringLiteral("doc"), QStringLiteral("rtf")}},
        {QStringLiteral("文本文件 (*.txt)"), {QStringLiteral("txt")}},
    };
    return types;
}

// Asked before a file the save dialog did not ask about is replaced.
bool mayReplace(QWidget *parent, const QString &path)
{
    return !QFileInfo::exists(path)
           || Dialogs::askYesNo(parent, QStringLiteral("表格将导出为“%1”，该文件已存在。要替换它吗？")
                                            .arg(QDir::toNativeSeparators(path)));
}

} // namespace

QString DataGrid::exportTo(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    static const QStringList known = {QStringLiteral("csv"), QStringLiteral("txt"),  QStringLiteral("htm"),
                                      QStringLiteral("html"), QStringLiteral("doc"), QStringLiteral("rtf"),
                                      QStringLiteral("xlsx"), QStringLiteral("xls")};
    if (!known.contains(suffix))
        throw DbError(QStringLiteral("不支持的导出格式：%1").arg(suffix));
    QString path = file;
    if (suffix == QLatin1String("xls")) {
        // Only the xlsx format is written: "name.xls" becomes "name.xlsx".
        path = file + QLatin1Char('x');
        if (!mayReplace(this, path))
            return QString();
    }
    // A cancel throws out of the writer, which leaves the old file as it was.
    LongWork work(window(), QStringLiteral("正在导出到“%1”……").arg(QFileInfo(path).fileName()), true);
    const DataGridSheet sheet(this, &work);
    work.setTotal(sheet.rowCount());
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        gridexport::writeDelimited(sheet, path, suffix == QLatin1String("csv"));
    else if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        gridexport::writeHtml(sheet, path);
    else if (suffix == QLatin1String("doc") || suffix == QLatin1String("rtf"))
        gridexport::writeRtf(sheet, path);
    else
        return gridexport::writeXlsx(sheet, path);
    return QString();
}

void DataGrid::exportData()
{
    QStringList filters;
    for (const FileType &t : fileTypes())
        filters << t.filter;
    QString chosen = filters.first();
    QString file =
        Dialogs::saveFileName(this, QStringLiteral("数据导出"), filters.join(QStringLiteral(";;")), &chosen);
    if (file.isEmpty())
        return;
    // The kind picked decides the format: a name that does not end in one
    // of its suffixes gets its own, so the name never belies the contents.
    const int picked = std::max(0, int(filters.indexOf(chosen)));
    const QStringList &suffixes = fileTypes()[picked].suffixes;
    if (!suffixes.contains(QFileInfo(file).suffix().toLower())) {
        file += QLatin1Char('.') + suffixes.first();
        if (!mayReplace(this, file))
            return;
    }
    QString notice;
    guarded([&] { notice = exportTo(file); });
    if (!notice.isEmpty())
        Dialogs::message(this, notice, Dialogs::Icon::Warning);
}
