// Exports of the query window's list (缮证查询, 24 columns) three times in a
// row, beside the baselines of the same run: `sqlite3 -csv` of the same
// select for csv, and for xlsx a bare libxlsxwriter writer (constant
// memory) writing the same cells from memory: the titles, numbers as
// numbers, dates as date cells, texts as strings.
// Usage: bench_export [rows ...]   (default 100000 1000000)
#include "bench/benchpermits.h"
#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/datagrid.h"
#include "records/unitpaperfind.h"
#include "shell/dataunit.h"
#include "shell/newdatabase.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <ctime>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

// The select the sqlite3 shell runs for the csv baseline; its range 2015-01-01 to 2030-12-31 is
// the same one benchRows sets in the window's two date boxes.
const char *const kSelect = "select * from v_sgxkz where fzrq>='2015-01-01' and fzrq<='2030-12-31'";

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}

// Times the sqlite3 command-line shell writing the select as CSV straight into out, process start
// included; returns -1 after printing why when the process cannot finish or exits non-zero.
double sqliteCsv(const QString &db, const QString &out)
{
    QProcess p;
    p.setStandardOutputFile(out);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), db, QString::fromLatin1(kSelect)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 -csv failed (package sqlite3): %s\n", qPrintable(p.errorString()));
        return -1;
    }
    return seconds(t);
}

// The cells of the grid's rows, read once, so the bare writer times only
// the writing.
struct Cells {
    // Blank covers null cells and any cell type not handled in readCells; Date and DateTime keep a
    // serial day number in number, Text an offset and length into the shared text buffer.
    enum Kind : unsigned char { Blank, Number, Date, DateTime, Text };
    struct Cell {
        Kind kind = Blank;
        double number = 0;
        // at is where the cell's UTF-8 bytes begin in text, size how many there are.
        std::size_t at = 0, size = 0; // in text
    };
    int columns = 0;
    std::vector<Cell> cells;
    std::string text;
    // The two header rows, from each column title split at '|': "A|B" gives A and B, "A|B|C" gives
    // A and C, and a title without '|' leaves the second row's cell empty.
    std::vector<std::string> titles[2];
};

Cells readCells(const DataGrid *grid)
{
    Cells c;
    const QList<DataGrid::Column> &cols = grid->columns();
    c.columns = int(cols.size());
    for (const DataGrid::Column &col : cols) {
        const QStringList parts = col.title.split(QLatin1Char('|'));
        c.titles[0].push_back(parts.first().toStdString());
        c.titles[1].push_back(parts.size() > 1 ? parts.last().toStdString() : std::string());
    }
    const ResultSet &rs = grid->query()->result();
    std::vector<int> source;
    // Maps each grid column to its result column once, by field name, so the row loop below
    // indexes without a lookup.
    for (const DataGrid::Column &col : cols)
        source.push_back(rs.columnIndex(col.field));
    c.cells.reserve(std::size_t(rs.rowCount()) * cols.size());
    // Spreadsheet serial days count from 1899-12-30: for 2015-01-01, daysTo gives 42005, the
    // number the date cell stores.
    const QDate dayZero(1899, 12, 30);
    for (int r = 0; r < rs.rowCount(); ++r)
        for (int k = 0; k < c.columns; ++k) {
            Cells::Cell cell;
            const int rc = source[std::size_t(k)];
            const ResultSet::CellType t = rs.type(r, rc);
            if (t == ResultSet::Integer || t == ResultSet::Real) {
                cell.kind = Cells::Number;
                cell.number = rs.number(r, rc);
            } else if (t == ResultSet::Text && cols[k].isoDate) {
                const QString s = rs.text(r, rc);
                // Text longer than a bare ISO date carries a time after the separator at index 10:
                // "2015-03-04 12:00:00" becomes 42067 plus 0.5 for the half day, 42067.5.
                cell.kind = s.size() > 10 ? Cells::DateTime : Cells::Date;
                cell.number = dayZero.daysTo(QDate::fromString(s.left(10), Qt::ISODate));
                if (s.size() > 10)
                    cell.number += QTime::fromString(s.mid(11), Qt::ISODate).msecsSinceStartOfDay() / 86400000.0;
            } else if (t == ResultSet::Text) {
                const QByteArray b = rs.text(r, rc).toUtf8();
                cell.kind = Cells::Text;
                cell.at = c.text.size();
                cell.size = std::size_t(b.size());
                c.text.append(b.constData(), std::size_t(b.size()));
                // Each string ends in a NUL so that text.c_str() + at reads as a C string in
                // bareXlsx.
                c.text.push_back('\0');
            }
            c.cells.push_back(cell);
        }
    return c;
}

double bareXlsx(const Cells &c, const QString &out)
{
    QElapsedTimer t;
    t.start();
    // In constant-memory mode libxlsxwriter flushes each row as it goes, so rows must be written
    // top to bottom, as the loops below do.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(out).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *title = workbook_add_format(book);
    format_set_bold(title);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy/m/d");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy/m/d h:mm:ss");
    for (lxw_row_t r = 0; r < 2; ++r)
        for (lxw_col_t k = 0; k < lxw_col_t(c.columns); ++k)
            worksheet_write_string(sheet, r, k, c.titles[r][k].c_str(), title);
    // Cells are stored row by row, columns cells to a row, so the row count is the flat size
    // divided by columns.
    const std::size_t rows = c.cells.size() / std::size_t(c.columns);
    for (std::size_t r = 0; r < rows; ++r)
        for (int k = 0; k < c.columns; ++k) {
            const Cells::Cell &cell = c.cells[r * std::size_t(c.columns) + std::size_t(k)];
            // Data starts at row 2, below the two title rows.
            const auto row = lxw_row_t(r + 2);
            const auto col = lxw_col_t(k);
            switch (cell.kind) {
            case Cells::Number: worksheet_write_number(sheet, row, col, cell.number, nullptr); break;
            case Cells::Date: worksheet_write_number(sheet, row, col, cell.number, date); break;
            case Cells::DateTime: worksheet_write_number(sheet, row, col, cell.number, dateTime); break;
            case Cells::Text: worksheet_write_string(sheet, row, col, c.text.c_str() + cell.at, nullptr); break;
            // Blank cells are left unwritten, as empty cells.
            case Cells::Blank: break;
            }
        }
    workbook_close(book);
    return seconds(t);
}

// Processor seconds of the whole process, all threads together, from the POSIX per-process clock.
double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// The export's time, and in *cpu the processor time it took: the rest is
// waiting (the disk).
double programExport(DataGrid *grid, const QString &out, double *cpu)
{
    const double cpu0 = processCpu();
    QElapsedTimer t;
    t.start();
    grid->exportTo(out);
    *cpu = processCpu() - cpu0;
    return seconds(t);
}

double megabytes(const QString &path)
{
    return QFileInfo(path).size() / 1048576.0;
}

// The baseline and the program's export to `out`, three times in a row.
void threeRounds(DataGrid *grid, const QString &out, const char *baselineName, const std::function<double()> &baseline)
{
    const QByteArray kind = QFileInfo(out).suffix().toLatin1();
    // Both hold ratios of program time to baseline time over the three rounds.
    double worst = 0, best = 1e300;
    for (int round = 1; round <= 3; ++round) {
        // The baseline runs first in each round, then the program's export of the same rows.
        const double base = baseline();
        double cpu = 0;
        const double own = programExport(grid, out, &cpu);
        std::printf("%-4s round %d: program %6.2f s (cpu %.2f s, %.0f MB)   %s %6.2f s   ratio %.2f\n",
                    kind.constData(), round, own, cpu, megabytes(out), baselineName, base, own / base);
        worst = std::max(worst, own / base);
        best = std::min(best, own / base);
    }
    std::printf("%-4s ratio to %s: %.2f to %.2f (goal <= 1.50)\n", kind.constData(), baselineName, best, worst);
}

void benchRows(int rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("licensedb.dll"));
    createDatabase(path, QStringLiteral("bench"), false);
    QElapsedTimer t;
    t.start();
    fillPermits(path, rows);
    std::printf("\n== %d permits (filled in %.1f s)\n", rows, seconds(t));

    Tdatam::setProgramFolderOverride(dir.path());
    {
        Tdatam module(nullptr, path);
        Tfrmpaperfind w;
        w.dtp_rq1->setDate(QDate(2015, 1, 1));
        w.dtp_rq2->setDate(QDate(2030, 12, 31));
        t.restart();
        w.btnfind->click();
        DataGrid *grid = w.DBGridEh1;
        std::printf("search: %d rows in %.2f s\n", grid->rowCount(), seconds(t));

        // The baseline writes base.csv beside out.csv; only out.csv's size is printed.
        threeRounds(grid, dir.filePath(QStringLiteral("out.csv")), "sqlite3 -csv",
                    [&] { return sqliteCsv(path, dir.filePath(QStringLiteral("base.csv"))); });

        t.restart();
        // Read once before the xlsx rounds and shared by all three baseline runs, so the
        // baseline's times leave out reading the grid while the program's export includes it.
        const Cells cells = readCells(grid);
        std::printf("bare writer's cells read into memory in %.2f s (not timed below)\n", seconds(t));
        threeRounds(grid, dir.filePath(QStringLiteral("out.xlsx")), "bare libxlsxwriter",
                    [&] { return bareXlsx(cells, dir.filePath(QStringLiteral("base.xlsx"))); });
    }
    // Cleared after the module and window are destroyed at the closing brace above, so the next
    // size starts without the override.
    Tdatam::setProgramFolderOverride(QString());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Line buffering prints each figure as soon as its line ends, even when stdout is redirected
    // to a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes, also into a file
    QApplication app(argc, argv);
    setupApplication(app, QStringLiteral("bench"));
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::atoi(argv[i]);
    // With no sizes on the command line, both default sizes run in turn.
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    for (int rows : sizes)
        benchRows(rows);
    return 0;
}
