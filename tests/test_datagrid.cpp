// The data grid: stacked titles, footers, filter row, layout, deleting,
// export, and the editable mode that writes to its table.
#include "tests/support/testsupport.h"

#include "platform/datagrid.h"
#include "platform/passwords.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <sqlite3.h>

using Column = DataGrid::Column;
using Footer = DataGrid::Footer;

// Builds the seven columns of the annex grid, and each '|' in a title starts a lower heading line.
// 序号 and 项目名称 have two levels, the three area columns have three (top|area|name), and the two
// floor columns have three under 层数. Footers: a count under xh, the fixed text 合计 under xmmc, and
// "0.00" sums under the three area columns. The floor columns have no footer, so footerText(5)
// stays empty.
static QList<Column> annexColumns()
{
    const QString top = QStringLiteral("建设工程项目明细表|");
    const QString area = top + QStringLiteral("建筑面积/长度(平方米/米)|");
    QList<Column> cols;
    Column c;
    // Resetting the reused Column before each entry keeps footerText, displayFormat and footer
    // settings from the previous column out of the next one.
    c = {};
    c.field = "xh"; c.title = top + "序号"; c.width = 19; c.footer = Footer::Count;
    cols << c;
    c = {};
    c.field = "xmmc"; c.title = top + "项目名称"; c.width = 178; c.footer = Footer::Text; c.footerText = "合计";
    cols << c;
    // The first element is written as std::tuple, which fixes the list's element type, so the
    // later braced entries convert to it and the structured binding gets field, title and width.
    for (auto [field, title, width] : {std::tuple{"jjmj", "总面积", 87}, {"jjmj_up", "地上", 77}, {"jjmj_dn", "地下", 70}}) {
        c = {};
        c.field = field; c.title = area + title; c.width = width; c.displayFormat = "0.00";
        c.footer = Footer::Sum; c.footerFormat = "0.00";
        cols << c;
    }
    // The floor columns set neither a format nor a footer, so their cells show the stored values
    // as they are.
    for (auto [field, title] : {std::pair{"cs_up", "地上"}, {"cs_dn", "地下"}}) {
        c = {};
        c.field = field; c.title = top + "层数|" + title; c.width = 34;
        cols << c;
    }
    return cols;
}

// Columns of plain fields: field, title, width.
static QList<Column> plainColumns(std::initializer_list<std::tuple<const char *, const char *, int>> fields)
{
    // Titles are passed through unchanged, so a title here may still contain '|' and produce
    // stacked headings, as the export tests do with 建筑面积|合计.
    QList<Column> cols;
    for (auto [field, title, width] : fields) {
        Column c;
        c.field = field; c.title = title; c.width = width;
        cols << c;
    }
    return cols;
}

static void addLine(const TestDatabase &db, double xh, const QString &xmmc, const QVariant &up, const QVariant &dn)
{
    QVariant total = up.isNull() && dn.isNull() ? QVariant() : QVariant(up.toDouble() + dn.toDouble());
    // Every line belongs to permit 'B1', which AnnexFixture::reload selects, and every line gets
    // cs_up 3 and cs_dn 1. Those constants appear in the expected export lines.
    db.exec("insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs_up,cs_dn) values('B1',?,?,?,?,?,3,1)",
            {xh, xmmc, total, up, dn});
}

// The window is a member and the grid and query are its children, so they are destroyed with the
// fixture. Each block in layoutSavedAndRestored therefore starts with a fresh grid.
struct AnnexFixture {
    QWidget window;
    DataGrid *grid;
    Query *query;
    explicit AnnexFixture(const TestDatabase &db)
    {
        // The window and grid object names are kept. layoutSavedAndRestored shows that a saved
        // layout is found again through them, and a different grid name finds no layout.
        window.setObjectName("frmsgxkz_fj");
        window.resize(560, 300);
        grid = new DataGrid(&window);
        grid->setObjectName("DBGridEh1");
        grid->setGeometry(2, 2, 538, 265);
        // Columns and footer settings are set before the query is attached and opened, so the
        // first load already shows titles, formats and footers.
        grid->setColumns(annexColumns());
        grid->setFooterVisible(true);
        // Header clicks do not sort on this grid. currentRowAndSorting checks this before it turns
        // sorting on.
        grid->setSortOnColumnClick(false);
        query = new Query(db.module()->kvxDB, &window);
        grid->setQuery(query);
        // The query is opened in the constructor, so footers and rows are ready as soon as the
        // fixture exists.
        reload();

    }
    // Closes, rewrites and reopens the query. The footer and delete checks call it after changing
    // the table to show that footers follow the rows.
    void reload()
    {
        query->close();
        // The SQL is cleared before add, so the query text holds only the one select.
        query->sql().clear();
        query->sql().add("select * from sgxkz_fj where bh=:bh order by xh");
        query->setParam("bh", "B1");
        query->open();
    }
};

// An editable grid over the dictionary table, keyed by cid or not keyed.
struct DictFixture {
    QWidget window;
    DataGrid *grid;
    Query *query;
    QAbstractItemModel *m;
    DictFixture(const TestDatabase &db, const QString &key, QList<Column> extra = {},
                const QString &select = "select * from cfgdict order by cid")
    {
        window.setObjectName("rela_material_SetFrm");
        window.resize(500, 300);
        grid = new DataGrid(&window);
        grid->setGeometry(0, 0, 480, 280);
        // The edit mode and the edit table are both set before the columns and the query, so the
        // model already offers editable cells when the data loads.
        grid->setEditMode(DataGrid::EditMode::Editable);
        grid->setEditTable("cfgdict", key);
        QList<Column> cols;
        for (const char *field : {"cid", "categ", "sort", "itemval"}) {
            Column c;
            c.field = field;
            c.title = field;
            cols << c;
        }
        grid->setColumns(cols + extra);
        query = new Query(db.module()->kvxDB, &window);
        grid->setQuery(query);
        query->sql().add(select);
        query->open();
        // Tests edit through the view's model with setData and flags, as a user edit would, rather
        // than through the query.
        m = grid->view()->model();
    }
    int rowOfCid(qint64 cid) const
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->cellText(r, 0) == QString::number(cid))
                return r;
        return -1;
    }
    // Appends a row in the grid, types the values and leaves the row.
    void append(const QStringList &values)
    {
        // A cell in row 0 is made current, and Insert then adds an empty row after the last one.
        grid->view()->setCurrentIndex(m->index(0, 1));
        QTest::keyClick(grid->view(), Qt::Key_Insert);
        // grid->rowCount() leaves out the row being appended (appendedRowOutlivesSortAndFilter
        // checks that the model has one row more), so this is the model index of the new row.
        const int at = grid->rowCount();
        // Values start at model column 1 because column 0 is the generated cid, which is not
        // editable. A null string skips its column, leaving that cell empty.
        for (int c = 0; c < values.size(); ++c)
            if (!values[c].isNull())
                QVERIFY(m->setData(m->index(at, c + 1), values[c]));
        // Moving back to row 0 leaves the appended row, and leaving is what stores it.
        // processEvents lets any queued work run before the caller checks the table.
        grid->view()->setCurrentIndex(m->index(0, 1));
        QCoreApplication::processEvents();
    }
};

static QString sheetXml(const QString &xlsx)
{
    // Relies on an unzip program on the PATH. The sheet XML is read from its standard output.
    QProcess unzip;
    unzip.start("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"});
    // Waits up to 60 seconds, which leaves room for the large sheet in xlsxLimitsReported.
    // Whatever output exists is then returned, even if the wait ran out.
    unzip.waitForFinished(60000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

static QString readText(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty string, so later comparisons fail instead of
    // crashing.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The temporary settingsDir lives as long as the test object. Every saved grid layout lands there
// instead of in the user's real settings.
class DataGridTest : public QObject {
    Q_OBJECT
    QTemporaryDir settingsDir;

private slots:
    void initTestCase()
    {
        // These calls must run before any grid saves a layout. Otherwise saveLayout and
        // restoreLayout would use the default format and location.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void stackedTitlesMerge()
    {
        TestDatabase db;
        AnnexFixture f(db);
        // titleCells gives one entry per merged heading, with its level, the number of lines it
        // spans (levels) and its first and last column.
        auto cells = f.grid->titleCells();
        auto find = [&](int level, const QString &text) {
            for (const auto &c : cells)
                if (c.level == level && c.text == text)
                    return c;
            // A missing heading gives a cell with level -1, so the comparisons that follow fail
            // with a clear mismatch instead of crashing.
            return DataGrid::TitleCell{-1, 0, -1, -1, QString()};
        };
        struct Expect { int level, levels, first, last; QString text; };
        // 序号 spans two lines because its title has only two levels in a three-line header. 建筑面积
        // spans columns 2 to 4, and 层数 spans 5 and 6.
        const QList<Expect> expected = {
            {0, 1, 0, 6, "建设工程项目明细表"},
            {1, 2, 0, 0, "序号"},
            {1, 2, 1, 1, "项目名称"},
            {1, 1, 2, 4, "建筑面积/长度(平方米/米)"},
            {1, 1, 5, 6, "层数"},
            {2, 1, 2, 2, "总面积"},
        };
        for (const Expect &e : expected) {
            const auto c = find(e.level, e.text);
            QCOMPARE(c.levels, e.levels);
            QCOMPARE(c.first, e.first);
            QCOMPARE(c.last, e.last);
        }
        QCOMPARE(cells.size(), 1 + 4 + 5);

        // A hidden column leaves the heading over the others.
        f.grid->setColumnVisible(2, false);
        QCOMPARE(f.grid->titleCells().size(), 1 + 4 + 4);
        bool found = false;
        for (const auto &c : f.grid->titleCells())
            if (c.text == "建筑面积/长度(平方米/米)") {
                QCOMPARE(c.first, 3);
                QCOMPARE(c.last, 4);
                found = true;
            }
        QVERIFY(found);

        // Equal upper titles merge only between neighbours; single titles span all lines.
        DataGrid g;
        QList<Column> cols;
        // Two-level titles side by side. The two area columns at 1 and 2 share one heading, 备注
        // breaks the run, and the area column at 4 gets its own heading. Single-level titles span
        // both lines.
        for (const char *t : {"许可证编号", "建筑面积|合计", "建筑面积|地上", "备注", "建筑面积|地下"}) {
            Column c;
            c.field = t;
            c.title = t;
            cols << c;
        }
        g.setColumns(cols);
        QStringList seen;
        for (const auto &c : g.titleCells())
            seen << QString("%1:%2:%3-%4:%5").arg(c.level).arg(c.levels).arg(c.first).arg(c.last).arg(c.text);
        QCOMPARE(seen, QStringList({"0:2:0-0:许可证编号", "0:1:1-2:建筑面积", "0:2:3-3:备注", "0:1:4-4:建筑面积",
                                    "1:1:1-1:合计", "1:1:2-2:地上", "1:1:4-4:地下"}));
    }

    void footersAndFormats()
    {
        TestDatabase db;
        // Row sums: 100.5+20 = 120.5, then 0.25 (null down counts as 0), then null. Column totals
        // are 120.75, 100.75 and 20.00, and 20.00 shows that the null cell is skipped.
        addLine(db, 1, "主楼", 100.5, 20);
        addLine(db, 2, "裙楼", 0.25, QVariant());
        addLine(db, 3, "围墙", QVariant(), QVariant());
        AnnexFixture f(db);
        QCOMPARE(f.grid->rowCount(), 3);
        // The count footer counts every row, including the row whose area cells are all null.
        QCOMPARE(f.grid->footerText(0), QString("3"));
        QCOMPARE(f.grid->footerText(1), QString("合计"));
        QCOMPARE(f.grid->footerText(2), QString("120.75"));
        QCOMPARE(f.grid->footerText(3), QString("100.75"));
        QCOMPARE(f.grid->footerText(4), QString("20.00"));
        QCOMPARE(f.grid->footerText(5), QString());
        QCOMPARE(f.grid->cellText(0, 3), QString("100.50"));
        QCOMPARE(f.grid->cellText(1, 2), QString("0.25"));
        QCOMPARE(f.grid->cellText(1, 4), QString()); // null stays empty
        // xh is stored as the real number 1.0 and has no display format, so a whole value shows
        // without decimals.
        QCOMPARE(f.grid->cellText(0, 0), QString("1"));    // a whole REAL in its own form

        // Footers follow the rows: a reload, then an empty list.
        addLine(db, 4, "车库", 1000, 0);
        f.reload();
        QCOMPARE(f.grid->footerText(0), QString("4"));
        // 100.75 plus the new 1000 gives 1100.75. The "0.00" format adds no grouping.
        QCOMPARE(f.grid->footerText(3), QString("1100.75")); // no thousands separator
        db.exec("delete from sgxkz_fj");
        f.reload();
        QCOMPARE(f.grid->rowCount(), 0);
        // With no rows, the count shows 0 and the formatted sum shows 0.00 instead of an empty
        // footer.
        QCOMPARE(f.grid->footerText(0), QString("0"));
        QCOMPARE(f.grid->footerText(2), QString("0.00"));
        f.query->close();
        // Closing the query keeps the footer at the empty-list value.
        QCOMPARE(f.grid->footerText(0), QString("0"));

        // Sums of whole numbers and of unformatted prices.
        db.exec("insert into sgxkz(bh,fzrq,htjg) values('A','2024-03-05',12.5),('B','2024-03-06',7),('C','2024-03-07',NULL)");
        DataGrid g;
        Column bh; bh.field = "bh"; bh.footer = Footer::Text; bh.footerText = "合计";
        Column fzrq; fzrq.field = "fzrq"; fzrq.footer = Footer::Count; fzrq.isoDate = true;
        // Without a footerFormat a sum keeps its natural form: 19.5 for prices and a whole number
        // for the integer cid column.
        Column htjg; htjg.field = "htjg"; htjg.footer = Footer::Sum;
        // cid gets its values from the table. Integer values are summed and shown without a
        // decimal part.
        Column cid; cid.field = "cid"; cid.footer = Footer::Sum;
        g.setColumns({bh, fzrq, htjg, cid});
        Query q(db.module()->kvxDB);
        // The footers are read without setFooterVisible, so footerText is worked out whether or
        // not the footer line is shown.
        g.setQuery(&q);
        q.sql().add("select * from sgxkz order by bh");
        q.open();
        QCOMPARE(g.footerText(1), QString("3"));
        QCOMPARE(g.footerText(2), QString("19.5"));
        QCOMPARE(g.footerText(3), QString("6"));
        // An isoDate column shows '2024-03-05' as 2024/3/5, without leading zeros.
        QCOMPARE(g.cellText(0, 1), QString("2024/3/5"));
    }

    void filterRowNarrowsAndClears()
    {
        TestDatabase db;
        addLine(db, 1, "A-1号楼", 10, 0);
        addLine(db, 2, "A-2号楼", 20, 0);
        addLine(db, 3, "Garage", 30, 0);
        addLine(db, 4, "围墙", 40, 0);
        AnnexFixture f(db);
        // The window is shown so the filter boxes can become visible once the filter row is turned
        // on.
        f.window.show();

        QMenu *menu = f.grid->contextMenu();
        QStringList items;
        for (QAction *a : menu->actions())
            items << a->text();
        // The menu tests pick actions by position: 1 restores the layout, 2 saves it, 4 toggles
        // the filter row, 5 clears filters and 6 exports.
        QCOMPARE(items, QStringList({"打印表格", "恢复表格格式", "保存表格格式", "显示/隐藏列", "显示/隐藏过滤行",
                                     "清除过滤条件", "数据导出"}));

        menu->actions()[4]->trigger();
        QVERIFY(f.grid->filterRowVisible());
        // Each filter box is a QLineEdit named "filter_" plus its column's field.
        auto *box = f.grid->findChild<QLineEdit *>("filter_xmmc");
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // Typing lower-case "a-" matches A-1号楼 and A-2号楼, which gives two rows, a count of 2 and
        // an area sum of 10+20 = 30.00.
        QTest::keyClicks(box, "a-"); // letter case ignored
        QCOMPARE(f.grid->rowCount(), 2);
        QCOMPARE(f.grid->footerText(0), QString("2"));
        QCOMPARE(f.grid->footerText(2), QString("30.00"));
        // The filter hides rows only in the grid. The query still holds all four rows.
        QCOMPARE(f.query->result().rowCount(), 4); // the rows themselves stay

        // Setting a filter by column index replaces the box's text, so the box and the grid stay
        // in step.
        f.grid->setFilterText(1, "gar");
        QCOMPARE(f.grid->rowCount(), 1);
        QCOMPARE(f.grid->cellText(0, 1), QString("Garage"));
        QCOMPARE(box->text(), QString("gar"));
        // When the current record is filtered out, the query moves to a shown row, here the only
        // one left.
        QCOMPARE(f.query->fieldByName("xmmc").asString(), QString("Garage")); // current row follows
        // Filters of different columns combine. Garage's area shows as 30.00, which lacks "40",
        // and 围墙's 40.00 fails the "gar" filter, so no row is left.
        f.grid->setFilterText(2, "40"); // formatted text of another column
        QCOMPARE(f.grid->rowCount(), 0);
        // With nothing shown the query is at eof, so no record counts as current.
        QVERIFY(f.query->eof()); // no row shown, none current
        QCOMPARE(f.grid->footerText(0), QString("0"));

        // Clearing empties every box and brings back all four rows with their full sum,
        // 10+20+30+40 = 100.00.
        menu->actions()[5]->trigger(); // 清除过滤条件
        QCOMPARE(f.grid->rowCount(), 4);
        QCOMPARE(box->text(), QString());
        QCOMPARE(f.grid->footerText(2), QString("100.00"));
        menu->actions()[4]->trigger();
        QVERIFY(!f.grid->filterRowVisible());
        QVERIFY(!box->isVisible());
    }

    void currentRowAndSorting()
    {
        TestDatabase db;
        addLine(db, 1, "乙", 20, 0);
        addLine(db, 2, "甲", 10, 0);
        addLine(db, 3, "丙", 30, 0);
        AnnexFixture f(db);
        QCOMPARE(f.grid->currentRow(), 0);
        // Moving the view's current index moves the query's record, and setRecNo moves the view's
        // current row back. Grid row and record number agree here because the grid is not sorted.
        f.grid->view()->setCurrentIndex(f.grid->view()->model()->index(2, 1));
        QCOMPARE(f.query->recNo(), 2);
        QCOMPARE(f.query->fieldByName("xmmc").asString(), QString("丙"));
        // Record 1 is 甲 (area 10). The sort steps below follow that record.
        f.query->setRecNo(1);
        QCOMPARE(f.grid->currentRow(), 1);

        // Sorting is off on this grid: a title click changes nothing.
        emit f.grid->view()->horizontalHeader()->sectionClicked(2);
        QCOMPARE(f.grid->cellText(0, 1), QString("乙"));

        f.grid->setSortOnColumnClick(true);
        // The first click sorts ascending (甲 10, 乙 20, 丙 30). The query's own row order is
        // unchanged, as the next check reads the query directly.
        emit f.grid->view()->horizontalHeader()->sectionClicked(2);
        QCOMPARE(f.grid->cellText(0, 1), QString("甲"));
        QCOMPARE(f.grid->cellText(2, 1), QString("丙"));
        QCOMPARE(f.query->result().text(0, f.query->result().columnIndex("xmmc")), QString("乙")); // rows unmoved
        // The current record is still 甲, which now shows in grid row 0, so the current grid row
        // follows the record rather than the position.
        QCOMPARE(f.query->fieldByName("xmmc").asString(), QString("甲")); // the current row stays the same row
        QCOMPARE(f.grid->currentRow(), 0);
        // A second click on the same column reverses the order, and 丙 comes first.
        emit f.grid->view()->horizontalHeader()->sectionClicked(2);
        QCOMPARE(f.grid->cellText(0, 1), QString("丙"));
        // After sorting, view row 0 maps to the query record shown there, which is 丙, and not to
        // query row 0.
        f.grid->view()->setCurrentIndex(f.grid->view()->model()->index(0, 1));
        QCOMPARE(f.query->fieldByName("xmmc").asString(), QString("丙"));
    }

    void layoutSavedAndRestored()
    {
        TestDatabase db;
        {
            AnnexFixture f(db);
            // Width and visibility are changed, saved through the menu, then the width is changed
            // again, so the restore must bring back the saved values.
            f.grid->setColumnWidth(1, 250);
            f.grid->setColumnVisible(6, false);
            f.grid->contextMenu()->actions()[2]->trigger(); // 保存表格格式
            f.grid->setColumnWidth(1, 60);
            f.grid->contextMenu()->actions()[1]->trigger(); // 恢复表格格式
            QCOMPARE(f.grid->columnWidth(1), 250);
            QVERIFY(!f.grid->isColumnVisible(6));
        }
        {
            // A new grid starts from its column definitions (width 178) and only takes the saved
            // layout when restoreLayout is called.
            AnnexFixture f(db); // a new window of the same kind
            QCOMPARE(f.grid->columnWidth(1), 178);
            f.grid->restoreLayout();
            QCOMPARE(f.grid->columnWidth(1), 250);
            QVERIFY(!f.grid->isColumnVisible(6));
            QVERIFY(f.grid->isColumnVisible(5));
        }
        {
            // The grid is renamed before the restore, so no saved layout matches. restoreLayout
            // then returns the columns to their defined width and visibility, undoing the width of
            // 99.
            AnnexFixture f(db); // another grid name keeps its own layout
            f.grid->setObjectName("DBGridEh2");
            f.grid->setColumnWidth(1, 99);
            f.grid->restoreLayout();
            QCOMPARE(f.grid->columnWidth(1), 178);
            QVERIFY(f.grid->isColumnVisible(6));
        }
    }

    void ctrlDelAsksFirst()
    {
        TestDatabase db;
        addLine(db, 1, "一号楼", 10, 0);
        addLine(db, 2, "二号楼", 20, 0);
        addLine(db, 3, "三号楼", 30, 0);
        AnnexFixture f(db);
        // Deleting needs an edit table. Here rows of sgxkz_fj are removed by their cid.
        f.grid->setEditTable("sgxkz_fj", "cid");
        f.query->setRecNo(1);
        // DialogRecorder records every dialog instead of showing it and answers questions from its
        // answers list in turn.
        DialogRecorder dialogs;

        dialogs.answers = {Dialogs::Answer::Cancel};
        // Ctrl+Del first asks with an OK/Cancel question, and Cancel leaves the table and the grid
        // unchanged.
        QTest::keyClick(f.grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].text, QString("删除当前记录吗？"));
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Question);
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::OkCancel);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 3);
        QCOMPARE(f.grid->rowCount(), 3);

        dialogs.answers = {Dialogs::Answer::Ok};
        QTest::keyClick(f.grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        // With OK the current record (二号楼, record 1) is deleted. That leaves two rows with areas
        // 10 and 30, so the count footer shows 2 and the sum shows 40.00.
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 2);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where xmmc='二号楼'").toInt(), 0);
        QCOMPARE(f.grid->rowCount(), 2);
        QCOMPARE(f.grid->footerText(0), QString("2"));
        QCOMPARE(f.grid->footerText(2), QString("40.00"));
        // After the delete the query's current record is the one at the grid's current row.
        QCOMPARE(f.query->fieldByName("xmmc").asString(), f.grid->cellText(f.grid->currentRow(), 1));

        // A window's own delete; a refusal shows its error and keeps the rows.
        QList<int> asked;
        // The handler replaces the grid's own delete and gets the grid row. A DbError thrown from
        // it is shown in an error box and no row is removed.
        f.grid->setDeleteHandler([&](int row) {
            asked << row;
            throw DbError("database is locked");
        });
        dialogs.clear();
        QTest::keyClick(f.grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(asked.size(), 1);
        // The question is still asked first, so the error box is the second dialog.
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[1].kind, Dialogs::Kind::ErrorBox);
        QCOMPARE(dialogs.shown[1].text, QString("database is locked"));
        QCOMPARE(f.grid->rowCount(), 2);

        // No change at all on a locked grid.
        f.grid->setEditMode(DataGrid::EditMode::Locked);
        dialogs.clear();
        QTest::keyClick(f.grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(f.grid->rowCount(), 2);
    }

    // A title too wide for its column ends in an ellipsis on the screen;
    // one that fits is shown whole.
    void cutTitlesSaySo()
    {
        TestDatabase db;
        QWidget window;
        window.resize(300, 200);
        auto *grid = new DataGrid(&window);
        grid->setGeometry(0, 0, 300, 200);
        // 项目名称 fits in 80 pixels, and the long area title cannot fit in 40.
        const QList<Column> cols = plainColumns({{"xmmc", "项目名称", 80}, {"jjmj", "地上建筑面积（平方米）", 40}});
        grid->setColumns(cols);
        Query q(db.module()->kvxDB);
        grid->setQuery(&q);
        q.sql().add("select xmmc,jjmj from sgxkz_fj");
        q.open();
        window.show();
        // The window must be exposed before the header paints, and paintedTexts reads what the
        // header paints.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView *header = grid->view()->horizontalHeader();
        auto shown = [&](int column) {
            // Only text painted inside one section's rectangle counts, so neighbouring titles are
            // not mixed in.
            const QRect cell(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
            return paintedTexts(header, cell).join(QString());
        };
        QCOMPARE(shown(0), QString("项目名称"));
        const QString cut = shown(1);
        // The cut title is more than the ellipsis alone, ends with U+2026, and what comes before
        // the ellipsis is the start of the real title.
        QVERIFY2(cut.size() > 1 && cut.endsWith(QChar(0x2026)) && cols[1].title.startsWith(cut.chopped(1)),
                 qPrintable(cut));
    }

    void exportFilesHoldTitlesAndRows()
    {
        TestDatabase db;
        // A name holding a comma and double quotes checks CSV quoting.
        addLine(db, 1, "主楼, \"A\"座", 100.5, 20);
        addLine(db, 2, "裙楼", 3, 0);
        AnnexFixture f(db);
        QTemporaryDir dir;

        const QString csv = dir.filePath("annex.csv");
        f.grid->exportTo(csv);
        // The byte order mark is removed, and the lines are split on CRLF, which the export uses
        // between records.
        QStringList lines = readText(csv).remove(QChar(0xFEFF)).split("\r\n");
        // One CSV line per title line. A merged heading fills its first column, and the columns it
        // spans stay empty.
        QCOMPARE(lines[0], QString("建设工程项目明细表,,,,,,"));
        QCOMPARE(lines[1], QString("序号,项目名称,建筑面积/长度(平方米/米),,,层数,"));
        QCOMPARE(lines[2], QString(",,总面积,地上,地下,地上,地下"));
        // The field is quoted because of the comma, and each inner quote is doubled. Numbers use
        // the columns' "0.00" format, and the floor columns show 3 and 1.
        QCOMPARE(lines[3], QString("1,\"主楼, \"\"A\"\"座\",120.50,100.50,20.00,3,1"));
        QCOMPARE(lines[4], QString("2,裙楼,3.00,3.00,0.00,3,1"));
        // The footer line comes last: a count of 2, the text 合计, and sums such as 120.5+3 =
        // 123.50. Columns without a footer stay empty.
        QCOMPARE(lines[5], QString("2,合计,123.50,103.50,20.00,,"));

        // Exports follow the filter and the hidden columns.
        f.grid->setFilterText(1, "裙");
        f.grid->setColumnVisible(6, false);
        const QString txt = dir.filePath("annex.txt");
        f.grid->exportTo(txt);
        lines = readText(txt).remove(QChar(0xFEFF)).split("\r\n");
        QCOMPARE(lines[2], QString("\t\t总面积\t地上\t地下\t地上"));
        QCOMPARE(lines[3], QString("2\t裙楼\t3.00\t3.00\t0.00\t3"));
        // The footer line is worked out from the filtered rows, so the count is 1 and the sums
        // equal the single row.
        QCOMPARE(lines[4], QString("1\t合计\t3.00\t3.00\t0.00\t"));
        f.grid->clearFilters();

        // The filters are cleared but column 6 stays hidden, so the top heading spans six columns
        // in the HTML.
        const QString htm = dir.filePath("annex.htm");
        f.grid->exportTo(htm);
        const QString html = readText(htm);
        QVERIFY(html.contains("<th colspan=\"6\" rowspan=\"1\">建设工程项目明细表</th>"));
        QVERIFY(html.contains("<th colspan=\"1\" rowspan=\"2\">序号</th>"));
        // Double quotes in text become &quot;. Number cells are right-aligned.
        QVERIFY(html.contains("<td>主楼, &quot;A&quot;座</td>"));
        QVERIFY(html.contains("<td align=\"right\">120.50</td>"));

        const QString doc = dir.filePath("annex.doc");
        f.grid->exportTo(doc);
        const QString rtf = readText(doc);
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QVERIFY(rtf.contains("\\clmgf"));
        QVERIFY(rtf.contains(QString("\\u%1?").arg(short(QString("裙").at(0).unicode()))));
        QVERIFY(rtf.contains("120.50"));

        const QString xlsx = dir.filePath("annex.xlsx");
        f.grid->exportTo(xlsx);
        QFile x(xlsx);
        QVERIFY(x.open(QIODevice::ReadOnly));
        QCOMPARE(x.read(2), QByteArray("PK"));
        QProcess unzip;
        unzip.start("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"});
        QVERIFY(unzip.waitForFinished());
        const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
        // Six visible columns give the top heading the merge A1:F1. Number cells hold the raw
        // value 120.5, not the formatted text.
        QVERIFY(sheet.contains("<mergeCell ref=\"A1:F1\"/>"));
        QVERIFY(sheet.contains("<v>120.5</v>"));
        QVERIFY(sheet.contains("建设工程项目明细表"));
        QVERIFY(sheet.contains("裙楼"));

        // Through the menu: the file name and its kind come from the save dialog.
        DialogRecorder dialogs;
        // The save dialog answers with this file and the CSV filter, so the menu export writes CSV
        // to menu.csv.
        dialogs.files = {dir.filePath("menu.csv")};
        dialogs.filters = {"CSV 文件 (*.csv)"};
        f.grid->contextMenu()->actions()[6]->trigger();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::SaveFile);
        QVERIFY(readText(dir.filePath("menu.csv")).contains("裙楼"));

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("grid.pdf"));
        f.grid->printTo(&printer);
        // The PDF size check only shows that printing produced real content.
        QVERIFY(QFileInfo(dir.filePath("grid.pdf")).size() > 1000);
    }

    // Through the menu the kind of file picked decides the format and the
    // suffix added. Texts a spreadsheet would run as formulas stay texts
    // (csv, txt and htm mark them with an apostrophe, xlsx writes string
    // cells), numbers stay numbers, a line break stays inside its field.
    void exportFollowsThePickedKind_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // Columns: the filter picked in the save dialog, the name typed, and the one file expected
        // in the folder afterwards.
        QTest::newRow("csv") << "CSV 文件 (*.csv)" << "list" << "list.csv";
        QTest::newRow("txt") << "文本文件 (*.txt)" << "list" << "list.txt";
        QTest::newRow("htm") << "网页文件 (*.htm)" << "list" << "list.htm";
        QTest::newRow("doc") << "Word 文件 (*.doc)" << "list" << "list.doc";
        QTest::newRow("xlsx") << "Excel 文件 (*.xlsx)" << "list" << "list.xlsx";
        // A typed suffix that does not match the picked kind gets the kind's suffix added after
        // it.
        QTest::newRow("csv named xlsx") << "CSV 文件 (*.csv)" << "list.xlsx" << "list.xlsx.csv";
        // .html counts as matching the web page kind, so no .htm is added.
        QTest::newRow("html kept") << "网页文件 (*.htm)" << "list.html" << "list.html";
    }

    void exportFollowsThePickedKind()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        TestDatabase db;
        // Rows with a formula-like text, a text with a line break and an @ text. The first row's
        // total is 100.5 + (-20) = 80.5.
        addLine(db, 1, "=1+2", 100.5, -20);
        addLine(db, 2, "第一行\n第二行", 3, 0);
        addLine(db, 3, "@SUM(A1)", 1, 0);
        AnnexFixture f(db);
        QTemporaryDir dir;
        DialogRecorder dialogs;
        dialogs.files = {dir.filePath(typed)};
        dialogs.filters = {filter};
        f.grid->contextMenu()->actions()[6]->trigger();
        QCOMPARE(dialogs.shown.size(), 1);
        // The save dialog is offered the xlsx filter as its first choice.
        QCOMPARE(dialogs.shown[0].selectedFilter, QString("Excel 文件 (*.xlsx)"));
        // The folder holds exactly one file, the expected name, and nothing else.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        const QString path = dir.filePath(written);
        const QString text = readText(path).remove(QChar(0xFEFF));
        const QString kind = QFileInfo(written).suffix();
        if (kind == "csv") {
            const QStringList lines = text.split("\r\n");
            // Formula-like texts get a leading apostrophe. Numbers, including -20.00, stay
            // unmarked.
            QCOMPARE(lines[3], QString("1,'=1+2,80.50,100.50,-20.00,3,1"));
            // The field with a line break is quoted and keeps the break inside it.
            QCOMPARE(lines[4], QString("2,\"第一行\n第二行\",3.00,3.00,0.00,3,1"));
            QCOMPARE(lines[5], QString("3,'@SUM(A1),1.00,1.00,0.00,3,1"));
        } else if (kind == "txt") {
            QVERIFY(text.contains("1\t'=1+2\t80.50\t100.50\t-20.00\t3\t1\r\n"));
            QVERIFY(text.contains("2\t\"第一行\n第二行\"\t3.00"));
        } else if (kind == "htm" || kind == "html") {
            QVERIFY(text.startsWith("<html>"));
            QVERIFY(text.contains("<td>'=1+2</td>"));
            QVERIFY(text.contains("<td align=\"right\">-20.00</td>"));
        } else if (kind == "doc") {
            QVERIFY(text.startsWith("{\\rtf1"));
        } else {
            // Three title lines come before the data, so row 1's name is B4 and the footer is row
            // 7. C7 holds the sum 80.5+3+1 = 84.5.
            const auto cells = readXlsxSheet(path);
            // In the xlsx a formula-like text is written as an inline string, so it keeps its text
            // without an apostrophe.
            QCOMPARE(cells["B4"].type, QString("inlineStr"));
            QCOMPARE(cells["B4"].value, QString("=1+2"));
            QCOMPARE(cells["B5"].value, QString("第一行\n第二行"));
            // A cell with a line break is marked to wrap, so the break shows in the sheet.
            QVERIFY(cells["B5"].wrap);
            for (const QString &ref : {"C4", "E4", "C7"}) {
                // Number cells have no type attribute, which marks them as numbers, and they carry
                // the "0.00" format.
                QCOMPARE(cells[ref].type, QString());
                QCOMPARE(cells[ref].format, QString("0.00"));
            }
            QCOMPARE(cells["E4"].value, QString("-20"));
            QCOMPARE(cells["C7"].value, QString("84.5"));
        }
    }

    // Other programs read the exports as the grid shows them: in the xlsx
    // dates and times are date cells in the grid's form (so they sort as
    // dates), and a title of one level is merged down over the line under
    // its neighbours' upper title, as in the htm; the htm keeps a text's
    // line breaks and leading or repeated blanks.
    void exportsReadAsShownByOtherPrograms()
    {
        TestDatabase db;
        // Rows with valid dates and times, a fzrq that is not a date, a text with CRLF and leading
        // blanks, and text with HTML markup characters.
        db.exec("insert into sgxkz(bh,fzrq,htjg,bz,czsj) values"
                "('A-1','2024-12-31',12.5,'第一行\r\n  第二行','2024-12-31 08:05:09'),"
                "('A-2','2024-02-29',3,'  前导空格  a  b','2024-02-29 23:59:59'),"
                "('A-3','不是日期',1,'<b>&',NULL)");
        QWidget window;
        window.resize(700, 300);
        auto *grid = new DataGrid(&window);
        grid->setGeometry(0, 0, 700, 300);
        QList<Column> cols = plainColumns({{"bh", "许可证编号", 96}, {"fzrq", "发证日期", 89},
                                           {"jjmj", "建筑面积|合计", 91}, {"jjmj_up", "建筑面积|地上", 82},
                                           {"bz", "备注", 102}, {"czsj", "操作时间", 161}});
        // Both the date column and the time column are marked isoDate, so the grid shows them in
        // its date form.
        cols[1].isoDate = cols[5].isoDate = true;
        grid->setColumns(cols);
        Query q(db.module()->kvxDB);
        grid->setQuery(&q);
        q.sql().add("select bh,fzrq,htjg as jjmj,htjg as jjmj_up,bz,czsj from sgxkz order by bh");
        q.open();
        QCOMPARE(grid->cellText(1, 1), QString("2024/2/29"));
        QTemporaryDir dir;

        const QString xlsx = dir.filePath("list.xlsx");
        grid->exportTo(xlsx);
        const SheetRead sheet = readSheetWithPython(xlsx);
        // One merge for the area heading across C and D, and one per single-level title merged
        // down over both title lines.
        QCOMPARE(sheet.merges.size(), 5);
        for (const QString &merged : {"A1:A2", "B1:B2", "C1:D1", "E1:E2", "F1:F2"})
            QVERIFY2(sheet.merges.contains(merged), qPrintable(sheet.merges.join(' ')));
        QCOMPARE(sheet.cells["A1"].value, QString("许可证编号"));
        QCOMPARE(sheet.cells["C1"].value, QString("建筑面积"));
        QCOMPARE(sheet.cells["C2"].value, QString("合计"));
        struct Expect { QString ref, kind, value, format; };
        // Valid dates and times become date cells in the grid's form. The non-date text stays
        // text, and its CRLF is read back as a single line break.
        const QList<Expect> expected = {
            {"B3", "date", "2024-12-31", "yyyy/m/d"},
            {"B4", "date", "2024-02-29", "yyyy/m/d"},
            {"B5", "text", "不是日期", "General"},
            {"F3", "date", "2024-12-31 08:05:09", "yyyy/m/d h:mm:ss"},
            {"F4", "date", "2024-02-29 23:59:59", "yyyy/m/d h:mm:ss"},
            {"C3", "number", "12.5", "General"},
            {"E3", "text", "第一行\n  第二行", "General"},
        };
        for (const Expect &e : expected) {
            const SheetRead::Cell c = sheet.cells.value(e.ref);
            QCOMPARE(c.kind + ' ' + c.value + ' ' + c.format, e.kind + ' ' + e.value + ' ' + e.format);
        }

        const QString htm = dir.filePath("list.htm");
        grid->exportTo(htm);
        const QList<QList<HtmlCell>> table = readHtmlTable(htm);
        // Two header rows and three data rows. This grid has no footers, so no footer row is
        // added.
        QCOMPARE(table.size(), 2 + 3);
        QCOMPARE(table[0][0].text, QString("许可证编号"));
        QCOMPARE(table[0][0].rowspan, 2);
        QCOMPARE(table[0][1].text, QString("发证日期"));
        // The area heading's colspan covers its two lower titles.
        QCOMPARE(table[0][2].text + ' ' + QString::number(table[0][2].colspan), QString("建筑面积 2"));
        QCOMPARE(table[2][1].text, QString("2024/12/31"));
        QCOMPARE(table[2][4].text, QString("第一行\n  第二行"));
        // Leading and repeated blanks read back as typed, so the HTML keeps them.
        QCOMPARE(table[3][4].text, QString("  前导空格  a  b"));
        // Markup characters are escaped on export and read back as the plain text.
        QCOMPARE(table[4][4].text, QString("<b>&"));
        QCOMPARE(table[3][5].text, QString("2024/2/29 23:59:59"));
    }

    // An export shows the wait cursor at once and, once it runs long, what
    // it does and how far; 取消 stops it with no message and leaves the
    // folder as it was: the old file whole, nothing half-written beside it.
    void exportCancelLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        // The text of the step on which to press 取消. An empty text presses it at once.
        QTest::addColumn<QString>("cancelOn"); // empty: at once
        QTest::newRow("csv") << "CSV 文件 (*.csv)" << "list.csv" << "";
        QTest::newRow("xlsx") << "Excel 文件 (*.xlsx)" << "list.xlsx" << "";
        // This case cancels at the step shown while the xlsx file is being written.
        QTest::newRow("xlsx while packing") << "Excel 文件 (*.xlsx)" << "list.xlsx" << "正在写入 Excel 文件……";
        QTest::newRow("htm") << "网页文件 (*.htm)" << "list.htm" << "";
        QTest::newRow("doc") << "Word 文件 (*.doc)" << "list.doc" << "";
    }
    void exportCancelLeavesTheOldFile()
    {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QString, cancelOn);
        TestDatabase db;
        // Twenty rows give the export some work, so the progress display has something to show.
        for (int i = 1; i <= 20; ++i)
            addLine(db, i, QString("%1号楼").arg(i), 10.5, 1);
        AnnexFixture f(db);
        f.window.show();
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The target already exists with known content. A cancelled export must leave exactly this
        // file and text.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old file");
        old.close();

        DialogRecorder dialogs;
        dialogs.files = {path};
        dialogs.filters = {filter};
        QString seen;
        {
            // ProgressWatch watches the export's progress display and presses 取消 as cancelOn says.
            // seen holds what it observed.
            ProgressWatch watch(true, cancelOn);
            f.grid->contextMenu()->actions()[6]->trigger();
            seen = watch.seen;
        }
        // The label names the target file, and "wait" is the wait cursor ProgressWatch saw.
        QCOMPARE(seen, QString("正在导出到“%1”…… wait").arg(name));
        // The only dialog is the save dialog, so a cancel brings no message.
        QCOMPARE(dialogs.shown.size(), 1); // the file dialog; no message
        // Afterwards no override cursor and no modal progress dialog remain.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!QApplication::activeModalWidget());
        // Hidden and system files are listed too, so a half-written temporary file next to the
        // target would fail the comparison.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name});
        QCOMPARE(readText(path), QString("the old file"));
    }

    void editableModeWritesToTable()
    {
        TestDatabase db;
        // admin gets a stored hash and li a null password, so the password column has one row to
        // mask and one empty row.
        db.exec("update usr set pwd=? where uid='admin'", {Passwords::hash("old")});
        db.exec("insert into usr(uid,xm,pwd,ime,qx) values('li','李',NULL,'--无--',NULL)");
        QWidget window;
        window.setObjectName("OperatorFrm");
        auto *grid = new DataGrid(&window);
        grid->setObjectName("DBGridEh1");
        grid->setEditMode(DataGrid::EditMode::Editable);
        // No key is given, so edits and deletes find the usr row by the values it holds.
        grid->setEditTable("usr");
        grid->setPasswordColumn("pwd");
        grid->setColumns(plainColumns({{"uid", "帐号", 56}, {"xm", "姓名", 74}, {"pwd", "口令", 94}, {"ime", "输入法", 201}}));
        Query q(db.module()->kvxDB);
        grid->setQuery(&q);
        q.sql().add("select * from usr");
        q.open();
        QAbstractItemModel *m = grid->view()->model();
        // A stored password shows as six asterisks. A null password shows nothing.
        QCOMPARE(grid->cellText(0, 2), QString("******"));
        QCOMPARE(grid->cellText(1, 2), QString());
        QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);

        // A cell: one row written, found by its values.
        QVERIFY(m->setData(m->index(1, 1), "李四"));
        QCOMPARE(db.scalar("select xm from usr where uid='li'").toString(), QString("李四"));
        QCOMPARE(db.scalar("select xm from usr where uid='admin'").toString(), QString("管理员"));
        QCOMPARE(q.result().text(1, q.result().columnIndex("xm")), QString("李四"));

        // A password is stored as a hash and never shown.
        QVERIFY(m->setData(m->index(1, 2), "secret"));
        const QString stored = db.scalar("select pwd from usr where uid='li'").toString();
        QVERIFY(Passwords::verify(stored, "secret"));
        QCOMPARE(grid->cellText(1, 2), QString("******"));
        QCOMPARE(m->data(m->index(1, 2), Qt::EditRole).toString(), QString());

        // An appended row is inserted when it is left; an unchanged one is dropped.
        grid->view()->setCurrentIndex(m->index(1, 0));
        // Down on the last row appends an empty row in the model.
        QTest::keyClick(grid->view(), Qt::Key_Down);
        QCOMPARE(m->rowCount(), 3);
        QVERIFY(m->setData(m->index(2, 0), "wang"));
        QVERIFY(m->setData(m->index(2, 1), "王"));
        QVERIFY(m->setData(m->index(2, 2), "pw"));
        // Leaving the appended row inserts it. The password is stored as a hash here too, and the
        // query gains the row.
        grid->view()->setCurrentIndex(m->index(0, 0));
        QTRY_COMPARE(db.scalar("select count(*) from usr").toInt(), 3);
        QCOMPARE(db.scalar("select xm from usr where uid='wang'").toString(), QString("王"));
        QVERIFY(Passwords::verify(db.scalar("select pwd from usr where uid='wang'").toString(), "pw"));
        QCOMPARE(q.result().rowCount(), 3);
        QCOMPARE(m->rowCount(), 3);
        grid->view()->setCurrentIndex(m->index(2, 0));
        // A second appended row is left untouched. Leaving it removes it from the model, and
        // nothing is inserted.
        QTest::keyClick(grid->view(), Qt::Key_Down);
        QCOMPARE(m->rowCount(), 4);
        grid->view()->setCurrentIndex(m->index(0, 0));
        QTRY_COMPARE(m->rowCount(), 3);
        QCOMPARE(db.scalar("select count(*) from usr").toInt(), 3);

        // A change the database refuses shows its error and keeps the row as stored.
        db.exec("create trigger no_bad before update on usr when new.xm='坏' begin select raise(abort,'refused'); end");
        DialogRecorder dialogs;
        // setData fails, the database's message is shown, and the cell and the stored row keep
        // 管理员.
        QVERIFY(!m->setData(m->index(0, 1), "坏"));
        QCOMPARE(dialogs.lastText(), QString("refused"));
        QCOMPARE(grid->cellText(0, 1), QString("管理员"));
        QCOMPARE(db.scalar("select xm from usr where uid='admin'").toString(), QString("管理员"));

        // Two identical rows: neither is changed or deleted.
        db.exec("insert into usr(uid,xm) values('dup','重'),('dup','重')");
        q.close();
        q.open();
        // The rows are admin, li, wang and then the two dup rows, so the first duplicate shows at
        // row 3.
        const int dupRow = 3;
        QCOMPARE(grid->cellText(dupRow, 0), QString("dup"));
        dialogs.clear();
        // The by-values lookup matches two rows, so the edit is refused with an error box, and
        // both stored rows keep 重.
        QVERIFY(!m->setData(m->index(dupRow, 1), "改"));
        QCOMPARE(db.scalar("select count(*) from usr where xm='重'").toInt(), 2);
        QCOMPARE(dialogs.shown.last().kind, Dialogs::Kind::ErrorBox);

        // Ctrl+Del removes the row from usr after the question.
        grid->view()->setCurrentIndex(m->index(1, 0));
        dialogs.clear();
        QTest::keyClick(grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs.shown[0].text, QString("删除当前记录吗？"));
        // li's row is deleted from usr after the question. The query drops from 5 rows to 4.
        QCOMPARE(db.scalar("select count(*) from usr where uid='li'").toInt(), 0);
        QCOMPARE(q.result().rowCount(), 4);

        // The draw hook decides the colours of the "admin" row.
        QList<int> drawn;
        // The hook is called for each painted cell with its row and column and may change the
        // CellStyle. Here every row's background becomes green.
        grid->setDrawHook([&](int row, int, DataGrid::CellStyle &s) {
            drawn << row;
            s.background = QColor(Qt::green);
        });
        window.resize(500, 300);
        grid->resize(480, 280);
        window.show();
        // The viewport is grabbed to force a paint. The point (40, 5) lies in row 0, which the
        // hook must have been called for.
        const QImage shot = grid->view()->viewport()->grab().toImage();
        QVERIFY(drawn.contains(0));
        QCOMPARE(shot.pixelColor(40, 5), QColor(Qt::green));
    }

    // Sorting or filtering while an appended row holds typed values stores
    // it first; when the database refuses it, the row stays as typed.
    void appendedRowOutlivesSortAndFilter()
    {
        TestDatabase db;
        QWidget window;
        auto *grid = new DataGrid(&window);
        grid->setEditMode(DataGrid::EditMode::Editable);
        grid->setEditTable("usr");
        grid->setPasswordColumn("pwd");
        QList<Column> cols;
        for (const char *field : {"uid", "xm", "pwd"}) {
            Column c;
            c.field = field; c.title = field;
            cols << c;
        }
        grid->setColumns(cols);
        Query q(db.module()->kvxDB);
        grid->setQuery(&q);
        q.sql().add("select * from usr");
        q.open();
        const int stored = db.scalar("select count(*) from usr").toInt();
        QAbstractItemModel *m = grid->view()->model();
        // Appends a row and types only its uid. The model then has one row more than
        // grid->rowCount(), because the new row counts only once stored.
        auto append = [&](const QString &uid) {
            grid->view()->setCurrentIndex(m->index(0, 0));
            QTest::keyClick(grid->view(), Qt::Key_Insert);
            QCOMPARE(m->rowCount(), grid->rowCount() + 1);
            QVERIFY(m->setData(m->index(grid->rowCount(), 0), uid));
        };

        append("zhao");
        // Sorting while the appended row holds a value inserts it first. Afterwards the model has
        // one row per stored row and no pending row.
        emit grid->view()->horizontalHeader()->sectionClicked(0);
        QCOMPARE(db.scalar("select count(*) from usr where uid='zhao'").toInt(), 1);
        QCOMPARE(m->rowCount(), stored + 1);

        append("qian");
        // Filtering also stores the pending row before applying the filter.
        grid->setFilterText(0, "a");
        QCOMPARE(db.scalar("select count(*) from usr where uid='qian'").toInt(), 1);
        grid->clearFilters();
        QCOMPARE(grid->rowCount(), stored + 2);

        // From here the database refuses every insert into usr.
        db.exec("create trigger no_sun before insert on usr begin select raise(abort,'refused'); end");
        DialogRecorder dialogs;
        append("sun");
        // The sort tries to store the pending row, and the refusal's message is shown.
        emit grid->view()->horizontalHeader()->sectionClicked(1);
        QCOMPARE(dialogs.lastText(), QString("refused"));
        // With the pending row still unstored the filter is not applied, its text stays empty, and
        // the typed row remains last in the model.
        grid->setFilterText(0, "zz");
        QCOMPARE(grid->filterText(0), QString());
        QCOMPARE(m->rowCount(), stored + 3);
        QCOMPARE(m->data(m->index(stored + 2, 0)).toString(), QString("sun"));
    }
    // Two rows with the same values: with a key only the row edited or
    // deleted changes; found by values, neither is touched.
    void keyedWritesTouchOnlyTheirRow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("select");
        QTest::addColumn<bool>("written");
        QTest::newRow("by key") << "cid" << "select * from cfgdict order by cid" << true;
        // The by-values case selects no cid, so the grid has no key column to tell the two
        // identical rows apart.
        QTest::newRow("by values") << "" << "select categ, sort, itemval from cfgdict order by cid" << false;
    }
    void keyedWritesTouchOnlyTheirRow()
    {
        QFETCH(QString, key);
        QFETCH(QString, select);
        QFETCH(bool, written);
        TestDatabase db;
        // cid 1 and cid 2 have the same values, and cid 3 differs.
        db.exec("insert into cfgdict(cid,categ,sort,itemval) values(1,'施工单位',1,'甲'),(2,'施工单位',1,'甲'),"
                "(3,'施工单位',2,'乙')");
        DictFixture f(db, key, {}, select);
        DialogRecorder dialogs;

        // With a key only cid 2 changes and no dialog appears. By values both rows match, so
        // nothing is written and one dialog explains why.
        QCOMPARE(f.m->setData(f.m->index(1, 3), "丙"), written);
        QCOMPARE(db.scalar("select itemval from cfgdict where cid=1").toString(), QString("甲"));
        QCOMPARE(db.scalar("select itemval from cfgdict where cid=2").toString(), written ? QString("丙") : QString("甲"));
        QCOMPARE(f.grid->cellText(1, 3), written ? QString("丙") : QString("甲"));
        QCOMPARE(dialogs.shown.size(), written ? 0 : 1);

        // cid 2 is reset and the query reopened, so both cases delete from the same two identical
        // rows.
        db.exec("update cfgdict set itemval='甲' where cid=2");
        f.query->close();
        f.query->open();
        dialogs.clear();
        dialogs.answers = {Dialogs::Answer::Ok};
        f.grid->view()->setCurrentIndex(f.m->index(0, 1));
        QTest::keyClick(f.grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        // With a key only cid 1 is deleted. By values the delete is refused with its own message,
        // and all three rows stay.
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), written ? 2 : 3);
        QCOMPARE(db.scalar("select count(*) from cfgdict where cid=2").toInt(), 1);
        QCOMPARE(f.grid->rowCount(), written ? 2 : 3);
        QCOMPARE(dialogs.lastText(), written ? QString("删除当前记录吗？") : QString("表中有多条与此相同的记录，未作删除。"));
    }

    // A row that another copy of the program deleted: the edit and the
    // delete change nothing, say why, and the row stays in the grid.
    void keyedWriteOfVanishedRowIsReported()
    {
        TestDatabase db;
        db.exec("insert into cfgdict(cid,categ,sort,itemval) values(5,'施工单位',1,'甲'),(6,'施工单位',2,'乙')");
        DictFixture f(db, "cid");
        // The generated key column cannot be edited.
        QVERIFY(!(f.m->flags(f.m->index(0, 0)) & Qt::ItemIsEditable)); // the generated key is not typed
        // The row is removed behind the grid's back, as another program would do.
        db.exec("delete from cfgdict where cid=5");
        DialogRecorder dialogs;
        // The keyed update finds no row, so setData fails, the not-found message is shown, and the
        // cell keeps 甲.
        QVERIFY(!f.m->setData(f.m->index(0, 3), "丁"));
        QCOMPARE(dialogs.lastText(), QString("找不到要修改的记录，它可能已被修改或删除。"));
        QCOMPARE(f.grid->cellText(0, 3), QString("甲"));
        dialogs.answers = {Dialogs::Answer::Ok};
        f.grid->view()->setCurrentIndex(f.m->index(0, 1));
        QTest::keyClick(f.grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        // The delete also finds nothing. Its message is shown, and the grid keeps both rows.
        QCOMPARE(dialogs.lastText(), QString("找不到要删除的记录，它可能已被修改或删除。"));
        QCOMPARE(f.grid->rowCount(), 2);
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 1);
    }

    // The window's own rules hold for edits in the grid: a refused row is
    // not written, the reason is shown and what was typed stays.
    void rowCheckRefusesAndKeepsTyping()
    {
        TestDatabase db;
        db.exec("insert into cfgdict(cid,categ,sort,itemval) values(1,'施工单位',1,'甲'),(2,'施工单位',2,'乙')");
        DictFixture f(db, "cid");
        QList<QPair<QVariantMap, bool>> asked;
        // The check gets every column of the row as a map and whether the row is new. An empty
        // Refusal lets the write go ahead.
        f.grid->setRowCheck([&](const QVariantMap &row, bool isNew) {
            asked << qMakePair(row, isNew);
            const QString item = row.value("itemval").toString().trimmed();
            // A blank value is refused with an Information icon, a duplicate with the default
            // icon. The error icon check below shows that default.
            if (item.isEmpty())
                return DataGrid::Refusal("项目值不能为空！", Dialogs::Icon::Information);
            // A duplicate is another row, not the row's own cid, whose itemval matches
            // case-insensitively.
            for (int r = 0; r < f.query->result().rowCount(); ++r)
                if (f.query->result().value(r, 0) != row.value("cid")
                    && f.query->result().text(r, 3).compare(item, Qt::CaseInsensitive) == 0)
                    return DataGrid::Refusal("该项目值已经存在！");
            return DataGrid::Refusal();
        });
        f.window.show();
        DialogRecorder dialogs;

        // A changed row: the check sees every column with the new value.
        QVERIFY(!f.m->setData(f.m->index(1, 3), "甲"));
        QCOMPARE(asked.last().second, false);
        QCOMPARE(asked.last().first.value("cid").toInt(), 2);
        QCOMPARE(asked.last().first.value("categ").toString(), QString("施工单位"));
        QCOMPARE(asked.last().first.value("itemval").toString(), QString("甲"));
        QCOMPARE(dialogs.lastText(), QString("该项目值已经存在！"));
        QCOMPARE(dialogs.shown.last().icon, Dialogs::Icon::Error);
        QCOMPARE(db.scalar("select itemval from cfgdict where cid=2").toString(), QString("乙"));
        // A value no other row holds passes the check and is written.
        QVERIFY(f.m->setData(f.m->index(1, 3), "丙"));
        QCOMPARE(db.scalar("select itemval from cfgdict where cid=2").toString(), QString("丙"));

        // Typed into the cell: the refused text comes back in the cell's box.
        const QModelIndex cell = f.m->index(0, 3);
        f.grid->view()->setCurrentIndex(cell);
        // The cell is edited through its editor, as a user would, instead of through setData.
        f.grid->view()->edit(cell);
        auto *box = f.grid->view()->viewport()->findChild<QLineEdit *>();
        QVERIFY(box);
        box->setText("  ");
        // Return commits the blank text. The check refuses it, and the editor opens again in the
        // same cell holding the refused text.
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_COMPARE(dialogs.lastText(), QString("项目值不能为空！"));
        QCOMPARE(dialogs.shown.last().icon, Dialogs::Icon::Information);
        QTRY_VERIFY(f.grid->view()->viewport()->findChild<QLineEdit *>()
                    && f.grid->view()->viewport()->findChild<QLineEdit *>()->isVisible());
        QCOMPARE(f.grid->view()->viewport()->findChild<QLineEdit *>()->text(), QString("  "));
        QCOMPARE(f.grid->view()->currentIndex(), cell);
        QCOMPARE(db.scalar("select itemval from cfgdict where cid=1").toString(), QString("甲"));

        // An appended row: nothing inserted, the row stays as typed.
        QCOMPARE(QApplication::focusWidget(), f.grid->view()->viewport()->findChild<QLineEdit *>());
        // Escape closes the reopened editor before the append, which needs the focus on the view.
        UserInput::key(Qt::Key_Escape);
        dialogs.clear();
        // 丙 is now cid 2's value, so the new row is refused: nothing is inserted, and the model
        // keeps the typed row at index 2.
        f.append({"施工单位", "3", "丙"});
        QCOMPARE(asked.last().second, true);
        QCOMPARE(dialogs.lastText(), QString("该项目值已经存在！"));
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 2);
        QCOMPARE(f.m->rowCount(), 3);
        QCOMPARE(f.m->data(f.m->index(2, 3)).toString(), QString("丙"));
        // Changing the typed value to 丁 and leaving the row inserts it with the sort of 3 typed
        // earlier.
        QVERIFY(f.m->setData(f.m->index(2, 3), "丁"));
        f.grid->view()->setCurrentIndex(f.m->index(2, 1));
        f.grid->view()->setCurrentIndex(f.m->index(0, 1));
        QTRY_COMPARE(db.scalar("select count(*) from cfgdict").toInt(), 3);
        QCOMPARE(db.scalar("select sort from cfgdict where itemval='丁'").toInt(), 3);
    }

    // Another copy of the program tries to store the same value just after
    // the check has passed: it must wait for the grid's write, so the check
    // still holds when the row is written and the value is stored once.
    void rowCheckAndWriteAreOneStep_data()
    {
        QTest::addColumn<bool>("appended");
        QTest::newRow("appended row") << true;
        QTest::newRow("changed cell") << false;
    }
    void rowCheckAndWriteAreOneStep()
    {
        QFETCH(bool, appended);
        TestDatabase db;
        db.exec("insert into cfgdict(cid,categ,sort,itemval) values(1,'施工单位',1,'甲')");
        DictFixture f(db, "cid");
        sqlite3 *other = nullptr;
        // A second connection to the same database file, standing in for another program writing
        // at the same time.
        QCOMPARE(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);
        int otherResult = -1;
        f.grid->setRowCheck([&](const QVariantMap &row, bool) {
            Query q(db.module()->kvxDB);
            // `is not` also compares nulls. An appended row has a null cid, which excludes no
            // stored row, so every row with the value counts.
            q.sql().add("select count(*) as cnt from cfgdict where itemval=:v and cid is not :cid");
            q.setParam("v", row.value("itemval"));
            q.setParam("cid", row.value("cid"));
            q.open();
            const bool taken = q.fieldByName("cnt").asInteger() > 0;
            // This insert runs while the check runs. It gets SQLITE_BUSY only if the grid already
            // holds the write lock during the check.
            otherResult = sqlite3_exec(other, "insert into cfgdict(categ,sort,itemval) values('施工单位',9,'乙')",
                                       nullptr, nullptr, nullptr);
            return taken ? DataGrid::Refusal("该项目值已经存在！") : DataGrid::Refusal();
        });
        f.window.show();
        DialogRecorder dialogs;
        // The appended case is stored when the row is left. The changed cell is written by setData
        // directly.
        if (appended)
            f.append({"施工单位", "2", "乙"});
        else
            QVERIFY(f.m->setData(f.m->index(0, 3), "乙"));
        sqlite3_close(other);
        QCOMPARE(otherResult, SQLITE_BUSY);
        // The other program's insert failed, so 乙 is stored only once, by the grid.
        QCOMPARE(db.scalar("select count(*) from cfgdict where itemval='乙'").toInt(), 1);
    }

    // A computed column and a joined column that shares a name with a column
    // of the table are shown but never written, nor used to find the row.
    void computedColumnsNeverWritten_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("by key") << "cid";
        QTest::newRow("by values") << "";
    }
    void computedColumnsNeverWritten()
    {
        QFETCH(QString, key);
        TestDatabase db;
        db.exec("insert into sgxkz(bh,gcmc) values('B1','综合楼')");
        addLine(db, 1, "主楼", 100, 20);
        // The annex row's own gcmc differs from the permit's joined gcmc, so a write or a lookup
        // that used the joined value would show up.
        db.exec("update sgxkz_fj set gcmc='旧名'");
        QWidget window;
        auto *grid = new DataGrid(&window);
        grid->setEditMode(DataGrid::EditMode::Editable);
        grid->setEditTable("sgxkz_fj", key);
        QList<Column> cols;
        for (const char *field : {"xh", "xmmc", "gcmc", "twice"}) {
            Column c;
            c.field = field;
            c.title = field;
            cols << c;
        }
        // twice is not marked, yet as an expression it is no column of the table and is never
        // written either.
        cols[2].stored = false; // the permit's project name, joined in
        grid->setColumns(cols);
        Query q(db.module()->kvxDB);
        grid->setQuery(&q);
        q.sql().add("select f.cid, f.bh, f.xh, f.xmmc, s.gcmc, f.jjmj*2 as twice from sgxkz_fj f "
                    "left join sgxkz s on s.bh=f.bh order by f.xh");
        q.open();
        QAbstractItemModel *m = grid->view()->model();
        QCOMPARE(grid->cellText(0, 2), QString("综合楼"));
        QVERIFY(!(m->flags(m->index(0, 2)) & Qt::ItemIsEditable));
        QVERIFY(!(m->flags(m->index(0, 3)) & Qt::ItemIsEditable));
        // Edits to the joined and the computed column are refused, and the model marks both as not
        // editable.
        QVERIFY(!m->setData(m->index(0, 2), "新名"));
        QVERIFY(!m->setData(m->index(0, 3), "7"));

        DialogRecorder dialogs;
        // Only xmmc is written. The row is found without gcmc and twice, so by values it still
        // matches despite 综合楼 against 旧名. jjmj stays 120.
        QVERIFY(m->setData(m->index(0, 1), "主楼A"));
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.rows("select xmmc, gcmc, jjmj from sgxkz_fj"),
                 QList<QVariantList>({{"主楼A", "旧名", 120.0}}));

        // An appended row writes only the table's own typed columns.
        grid->view()->setCurrentIndex(m->index(0, 0));
        QTest::keyClick(grid->view(), Qt::Key_Insert);
        QVERIFY(m->setData(m->index(1, 1), "附楼"));
        grid->view()->setCurrentIndex(m->index(0, 0));
        QTRY_COMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 2);
        QVERIFY(dialogs.shown.isEmpty());
        // The inserted row holds only xmh's typed columns, so gcmc and jjmj stay null.
        QCOMPARE(db.scalar("select gcmc is null and jjmj is null from sgxkz_fj where xmmc='附楼'").toInt(), 1);
    }

    // A row appended in a keyed grid reads its generated key back, so it can
    // be changed and deleted by that key at once.
    void appendedRowCanBeEditedAndDeleted()
    {
        TestDatabase db;
        db.exec("insert into cfgdict(cid,categ,sort,itemval) values(40,'施工单位',1,'甲')");
        DictFixture f(db, "cid");
        // The appended row is inserted, and the grid reads back the generated cid 41, one above
        // the existing 40.
        f.append({"施工单位", "2", "乙"});
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 2);
        const qint64 cid = db.scalar("select cid from cfgdict where itemval='乙'").toLongLong();
        QCOMPARE(cid, 41);
        QCOMPARE(f.grid->cellText(1, 0), QString("41"));
        // The typed "2" is shown as stored, as a number.
        QCOMPARE(f.grid->cellText(1, 2), QString("2")); // as stored: a number

        DialogRecorder dialogs;
        QVERIFY(f.m->setData(f.m->index(1, 3), "乙二"));
        QCOMPARE(db.scalar("select itemval from cfgdict where cid=41").toString(), QString("乙二"));
        dialogs.answers = {Dialogs::Answer::Ok};
        f.grid->view()->setCurrentIndex(f.m->index(1, 1));
        QTest::keyClick(f.grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        // Both the edit and the delete used the read-back key, so the delete shows only its
        // question.
        QCOMPARE(dialogs.shown.size(), 1); // the question alone, no error
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 1);
        QCOMPARE(f.grid->rowCount(), 1);

        // Without a key the stored row is found by the values it was stored with.
        TestDatabase db2;
        QWidget window;
        auto *grid = new DataGrid(&window);
        grid->setEditMode(DataGrid::EditMode::Editable);
        grid->setEditTable("usr");
        QList<Column> cols;
        for (const char *field : {"uid", "xm"}) {
            Column c;
            c.field = field;
            c.title = field;
            cols << c;
        }
        grid->setColumns(cols);
        Query q(db2.module()->kvxDB);
        grid->setQuery(&q);
        q.sql().add("select uid, xm, qx from usr");
        q.open();
        // The trigger changes qx after each insert, so the stored row differs from what was typed.
        db2.exec("create trigger usr_qx after insert on usr begin update usr set qx=',A10' where rowid=new.rowid; end");
        QAbstractItemModel *m = grid->view()->model();
        const int n = grid->rowCount();
        grid->view()->setCurrentIndex(m->index(0, 0));
        QTest::keyClick(grid->view(), Qt::Key_Insert);
        QVERIFY(m->setData(m->index(n, 0), "zhou"));
        grid->view()->setCurrentIndex(m->index(0, 0));
        QTRY_COMPARE(db2.scalar("select count(*) from usr where uid='zhou'").toInt(), 1);
        // The grid re-reads the stored row, including qx. The by-values edit below then matches
        // it.
        QCOMPARE(q.result().text(n, 2), QString(",A10"));
        QVERIFY(m->setData(m->index(n, 1), "周"));
        QCOMPARE(db2.scalar("select xm from usr where uid='zhou'").toString(), QString("周"));

        // A table without row ids keeps the row as typed, not another row's values.
        db2.exec("create table codes(code text primary key, name text) without rowid");
        db2.exec("insert into codes values('a','甲')");
        DataGrid g2;
        g2.setEditMode(DataGrid::EditMode::Editable);
        g2.setEditTable("codes", "code");
        QList<Column> codeCols = cols;
        codeCols[0].field = "code";
        codeCols[1].field = "name";
        g2.setColumns(codeCols);
        Query q2(db2.module()->kvxDB);
        g2.setQuery(&q2);
        q2.sql().add("select code, name from codes");
        q2.open();
        QAbstractItemModel *m2 = g2.view()->model();
        g2.view()->setCurrentIndex(m2->index(0, 0));
        QTest::keyClick(g2.view(), Qt::Key_Insert);
        QVERIFY(m2->setData(m2->index(1, 0), "b"));
        QVERIFY(m2->setData(m2->index(1, 1), "乙"));
        g2.view()->setCurrentIndex(m2->index(0, 0));
        QTRY_COMPARE(db2.scalar("select count(*) from codes").toInt(), 2);
        // The appended row keeps its typed values and can be edited by its code at once.
        QCOMPARE(g2.cellText(1, 0), QString("b"));
        QVERIFY(m2->setData(m2->index(1, 1), "乙二"));
        QCOMPARE(db2.scalar("select name from codes where code='b'").toString(), QString("乙二"));
    }

    // A masked column of the grid's own: shown masked, edited from empty,
    // stored through its transform, an empty entry keeping what is stored.
    void maskedColumnStoresItsTransform()
    {
        TestDatabase db;
        db.exec("insert into cfgdict(cid,categ,sort,itemval) values(1,'施工单位',1,'甲')");
        Column secret;
        secret.field = "itemval";
        secret.title = "itemval";
        // The mask is what the cell shows. toStored turns typed text into the value written.
        secret.mask = "###";
        secret.toStored = [](const QString &typed) { return QVariant(typed.toUpper()); };
        DictFixture f(db, "cid", {secret});
        QCOMPARE(f.grid->cellText(0, 4), QString("###"));
        // Editing starts from an empty value, not the stored one.
        QCOMPARE(f.m->data(f.m->index(0, 4), Qt::EditRole).toString(), QString());
        // An empty entry is refused and the stored value stays 甲.
        QVERIFY(!f.m->setData(f.m->index(0, 4), ""));
        QCOMPARE(db.scalar("select itemval from cfgdict").toString(), QString("甲"));
        QVERIFY(f.m->setData(f.m->index(0, 4), "abc"));
        QCOMPARE(db.scalar("select itemval from cfgdict").toString(), QString("ABC"));
    }

    // What a sheet cannot hold is said: a text over 32,767 characters is cut
    // with a mark, rows past 1,048,576 are left out.
    void xlsxLimitsReported()
    {
        TestDatabase db;
        // 40,000 characters is more than the 32,767 a sheet cell holds.
        const QString longText = QString("长").repeated(40000);
        addLine(db, 1, longText, 1, 0);
        addLine(db, 2, "裙楼", 2, 0);
        AnnexFixture f(db);
        QTemporaryDir dir;
        const QString xlsx = dir.filePath("long.xlsx");
        // exportTo returns a notice text. Here it names the limit, the cut and the cell B4: row 4
        // after three title lines, column B.
        const QString notice = f.grid->exportTo(xlsx);
        QVERIFY2(notice.contains("32767") && notice.contains("已截断") && notice.contains("B4"), qPrintable(notice));
        const QString sheet = sheetXml(xlsx);
        // The kept text is 32,761 characters plus the six-character mark, exactly 32,767.
        const QString kept = QString("长").repeated(32767 - 6) + "…(已截断)";
        QVERIFY(sheet.contains(">" + kept + "<"));
        QVERIFY(sheet.contains("裙楼"));
        QVERIFY(sheet.contains("<v>3</v>")); // the footer count is still there

        // Through the menu the notice is shown after the file is written.
        DialogRecorder dialogs;
        dialogs.files = {dir.filePath("menu.xlsx")};
        f.grid->contextMenu()->actions()[6]->trigger();
        // The save dialog comes first, and the notice follows as a warning naming the new file.
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[1].icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs.shown[1].text, QString(notice).replace("long", "menu"));
        QVERIFY(QFileInfo::exists(dir.filePath("menu.xlsx")));

        // A short table is written whole and says nothing.
        db.exec("delete from sgxkz_fj where xh=1");
        f.reload();
        // A table within the limits returns an empty notice.
        QCOMPARE(f.grid->exportTo(dir.filePath("short.xlsx")), QString());

        // A folder that cannot be written: an error, not a success.
        QVERIFY_THROWS_EXCEPTION(DbError, f.grid->exportTo(dir.filePath("missing/short.xlsx")));

        // One row more than a sheet holds under its title line.
        DataGrid g;
        Column n;
        n.field = "n";
        n.title = "n";
        n.footer = Footer::Count;
        g.setColumns({n});
        g.setFooterVisible(true);
        Query q(db.module()->kvxDB);
        g.setQuery(&q);
        // A recursive select produces 1,048,576 numbered rows.
        q.sql().add("with recursive c(n) as (select 1 union all select n+1 from c limit 1048576) select n from c");
        q.open();
        QCOMPARE(g.rowCount(), 1048576);
        // With one title line only 1,048,575 rows fit in the sheet's 1,048,576. The notice says so
        // and that the footer line is also left out.
        const QString big = g.exportTo(dir.filePath("big.xlsx"));
        QVERIFY2(big.contains("1048576 行") && big.contains("只导出了前 1048575 行") && big.contains("合计行也未导出"),
                 qPrintable(big));
        const QString bigSheet = sheetXml(dir.filePath("big.xlsx"));
        // The last sheet row, 1048576, holds data value 1048575. The row for 1048576 is missing.
        QVERIFY(bigSheet.contains("<row r=\"1048576\""));
        QVERIFY(bigSheet.contains("<v>1048575</v>"));
        QVERIFY(!bigSheet.contains("<v>1048576</v>"));
    }

    // "xls" writes name.xlsx: an existing name.xlsx is replaced only when
    // the user agrees.
    void xlsAsksBeforeReplacingXlsx()
    {
        TestDatabase db;
        addLine(db, 1, "主楼", 1, 0);
        AnnexFixture f(db);
        QTemporaryDir dir;
        const QString xls = dir.filePath("list.xls"), xlsx = dir.filePath("list.xlsx");
        DialogRecorder dialogs;

        // Exporting to .xls writes list.xlsx and never creates list.xls. With no xlsx present,
        // nothing is asked.
        f.grid->exportTo(xls); // nothing to replace: no question
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(sheetXml(xlsx).contains("主楼"));
        QVERIFY(!QFileInfo::exists(xls));

        QFile old(xlsx);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("kept");
        old.close();
        // An existing list.xlsx brings a Yes/No question naming it. Cancel keeps the old content.
        dialogs.answers = {Dialogs::Answer::Cancel};
        f.grid->exportTo(xls);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::YesNo);
        QVERIFY(dialogs.shown[0].text.contains("list.xlsx"));
        QCOMPARE(readText(xlsx), QString("kept"));

        // Agreeing replaces the file, and the folder still holds only list.xlsx.
        dialogs.answers = {Dialogs::Answer::Ok};
        f.grid->exportTo(xls);
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY(sheetXml(xlsx).contains("主楼"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"list.xlsx"}));
    }
};

PERMIT_TEST_MAIN(DataGridTest)
#include "test_datagrid.moc"
