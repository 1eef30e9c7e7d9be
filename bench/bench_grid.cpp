// Loads 200,000 permits into the data grid and prints the time of each step
// beside the time SQLite alone needs to read the same rows, and the peak
// memory of the process. Usage: bench_grid [rows]
#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/datagrid.h"
#include "platform/handlers.h"
#include "shell/newdatabase.h"
#include "bench/benchpermits.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <sys/resource.h>

// ru_maxrss is the peak resident size so far, in kilobytes on Linux, so dividing by 1024 gives
// megabytes; it never falls between the two reports.
static long peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// SQLite alone: every cell of every row read the way a grid needs it.
static double rawRead(Connection &conn, const char *sql, int *rowsOut)
{
    sqlite3 *db = engineHandle(&conn);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    // The two ? placeholders bind in order: 1 is the start date, 2 the end date.
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "2015-01-01", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "2030-12-31", -1, SQLITE_STATIC);
    const int cols = sqlite3_column_count(st);
    qint64 bytes = 0;
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c) {
            // Every value is fetched and folded into bytes so that each read is actually done
            // rather than merely stepped past.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: bytes += sqlite3_column_int64(st, c) & 1; break;
            case SQLITE_FLOAT: bytes += sqlite3_column_double(st, c) > 0; break;
            case SQLITE_NULL: break;
            default:
                // Text and blobs are converted to UTF-16, the form a QString holds, and their size
                // counted.
                sqlite3_column_text16(st, c);
                bytes += sqlite3_column_bytes16(st, c);
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    *rowsOut = rows;
    // The sum itself is discarded; Q_UNUSED only silences the unused-variable warning.
    Q_UNUSED(bytes);
    return t.nsecsElapsed() / 1e6;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    setupApplication(app, QStringLiteral("bench"));
    const int rows = argc > 1 ? atoi(argv[1]) : 200000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("licensedb.dll"));
    createDatabase(path, QStringLiteral("bench"), false);
    QElapsedTimer t;
    t.start();
    fillPermits(path, rows);
    printf("fill %d permits: %.0f ms, file %.1f MB\n", rows, t.elapsed() * 1.0, QFileInfo(path).size() / 1048576.0);

    Connection conn(path);
    conn.open();
    const char *sql = "select * from sgxkz where fzrq>=? and fzrq<=? ";
    int rawRows = 0;
    rawRead(conn, sql, &rawRows); // warm the page cache
    // Best of three after the warm-up, so the baseline is the cache-hot minimum.
    double raw = 1e18;
    for (int i = 0; i < 3; ++i)
        raw = std::min(raw, rawRead(conn, sql, &rawRows));
    printf("sqlite3 read of %d rows (best of 3): %.1f ms\n", rawRows, raw);
    printf("peak memory before the grid: %ld MB\n", peakMb());

    QWidget window;
    window.setObjectName(QStringLiteral("frmpaperalter"));
    window.resize(903, 589);
    auto *grid = new DataGrid(&window);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setGeometry(0, 81, 903, 508);
    using Column = DataGrid::Column;
    using Footer = DataGrid::Footer;
    QList<Column> cols;
    // Each entry is field, title and width in pixels, in the grid's column order.
    const QList<std::tuple<const char *, const char *, int>> defs = {
        {"bh", "许可证编号", 96}, {"fzrq", "发证日期", 89}, {"jsdw", "建设单位", 162}, {"gcmc", "工程名称", 164},
        {"jsdz", "建设地址", 173}, {"jsgm", "建设规模", 68}, {"htjg", "合同价格", 71}, {"kcdw", "勘察单位", 128},
        {"sjdw", "设计单位", 161}, {"sgdw", "施工单位", 155}, {"jldw", "监理单位", 167},
        {"kcdwxmfzr", "勘察单位项目负责人", 60}, {"sjdwxmfzr", "设计单位项目负责人", 57},
        {"sgdwxmfzr", "施工单位项目负责人", 52}, {"zjlgcs", "总监理工程师", 56}, {"kgrq", "项目开工日期", 105},
        {"jgrq", "项目竣工日期", 96}, {"bz", "备注", 102}, {"zjbh", "证件编号", 104}};
    for (auto [f, title, w] : defs) {
        Column c;
        c.field = f;
        c.title = title;
        c.width = w;
        cols << c;
    }
    // Footers: a fixed 合计 label under 许可证编号, a row count under 发证日期 and a sum under 合同价格;
    // footerText(1) and footerText(6) read those two figures later.
    cols[0].footer = Footer::Text;
    cols[0].footerText = QStringLiteral("合计");
    cols[1].footer = Footer::Count;
    // Marks fzrq as holding ISO date text.
    cols[1].isoDate = true;
    cols[6].footer = Footer::Sum;
    grid->setColumns(cols);
    grid->setFooterVisible(true);
    grid->setFrozenColumns(4);
    window.show();
    // Lets the shown window lay itself out before anything is timed.
    QCoreApplication::processEvents();

    {
        // Times the open with no grid attached, so the gap to the next figure is what the grid
        // adds on the query's signals.
        Query alone(&conn);
        alone.sql().add(QStringLiteral("select * from sgxkz where fzrq>=:rq1 and fzrq<=:rq2 "));
        alone.setParam(QStringLiteral("rq1"), QStringLiteral("2015-01-01"));
        alone.setParam(QStringLiteral("rq2"), QStringLiteral("2030-12-31"));
        t.restart();
        alone.open();
        const double ms = t.nsecsElapsed() / 1e6;
        printf("Query::open alone: %.1f ms (%.2fx SQLite's read)\n", ms, ms / raw);
    }

    Query q(&conn);
    // The grid is attached before open so that it receives the query's signals during the timed
    // load.
    grid->setQuery(&q);
    q.sql().add(QStringLiteral("select * from sgxkz where fzrq>=:rq1 and fzrq<=:rq2 "));
    q.setParam(QStringLiteral("rq1"), QStringLiteral("2015-01-01"));
    q.setParam(QStringLiteral("rq2"), QStringLiteral("2030-12-31"));
    t.restart();
    q.open(); // the grid resets and computes its footers on the query's signals
    const double load = t.nsecsElapsed() / 1e6;
    t.restart();
    QCoreApplication::processEvents();
    // Forces a synchronous repaint so the first paint is included in the measured time.
    grid->view()->viewport()->repaint();
    const double paint = t.nsecsElapsed() / 1e6;
    printf("grid load + footers: %.1f ms (%.2fx SQLite's read), %d rows, footers: %s / %s\n", load, load / raw,
           grid->rowCount(), qPrintable(grid->footerText(1)), qPrintable(grid->footerText(6)));
    printf("first paint: %.1f ms\n", paint);
    printf("result set: %.1f MB\n", q.result().memoryBytes() / 1048576.0);

    t.restart();
    // Column 2 is 建设单位; the count footer is read again to show it follows the filtered rows.
    grid->setFilterText(2, QStringLiteral("医院"));
    printf("filter 建设单位 contains 医院: %.1f ms, %d rows shown, count footer %s\n", t.nsecsElapsed() / 1e6,
           grid->rowCount(), qPrintable(grid->footerText(1)));
    t.restart();
    grid->clearFilters();
    printf("clear filter: %.1f ms\n", t.nsecsElapsed() / 1e6);

    t.restart();
    // Emits the header's click signal directly, the path a click on the 工程名称 title, column 3,
    // takes.
    emit grid->view()->horizontalHeader()->sectionClicked(3);
    printf("sort by 工程名称 (title click): %.1f ms\n", t.nsecsElapsed() / 1e6);

    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    t.restart();
    grid->exportTo(csv);
    printf("export csv: %.1f ms, %.1f MB\n", t.nsecsElapsed() / 1e6, QFileInfo(csv).size() / 1048576.0);

    // The peak over the whole run, grid load, filter, sort and export included.
    printf("peak memory: %ld MB\n", peakMb());
    return 0;
}
