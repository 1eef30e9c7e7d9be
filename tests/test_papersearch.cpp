// The three permit search windows: a new window, "查找" with its date range
// and filters, the footers, "修改" through the entry window, "删除" and Ctrl+Del
// with the delete right, "缮证" and the main menu's openers.
#include "platform/datagrid.h"
#include "platform/datepicker.h"
#include "platform/reports.h"
#include "records/unitPaperAppend.h"
#include "records/unitpaperalter.h"
#include "records/unitpaperdelete.h"
#include "records/unitpaperfind.h"
#include "records/unitsgxkz_fj.h"
#include "shell/unitlogin.h"
#include "shell/unitmain.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScreen>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>

using namespace Report;

namespace {

// Fixed issue date that most tests file their permits under. Their search range can then be pinned
// to this one day, whatever today is.
const QDate kDay(2024, 3, 5);

// Maps a kind to a window. "alter" gives the alter window, "delete" gives the delete window, and
// any other text, such as "query" or "find", gives the query window. The caller owns the result.
std::unique_ptr<PermitSearchWindow> makeWindow(const QString &kind)
{
    if (kind == "alter")
        return std::make_unique<Tfrmpaperalter>();
    if (kind == "delete")
        return std::make_unique<Tfrmpaperdelete>();
    return std::make_unique<Tfrmpaperfind>();
}

// Inserts one permit with a fixed address and operator 张三 and stores the issue date in ISO form.
// It returns the largest cid in the table, which names the new row only while cids grow with each
// insert.
qint64 addPermit(const TestDatabase &db, const QString &bh, const QDate &fzrq, const QString &jsdw = "建设单位",
                 const QString &gcmc = "工程", const QString &zjbh = QString(), double htjg = 0)
{
    db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,htjg,zjbh,czy) values(?,?,?,?,'地址',?,?,'张三')",
            {bh, fzrq.toString(Qt::ISODate), jsdw, gcmc, htjg, zjbh});
    return db.scalar("select max(cid) from sgxkz").toLongLong();
}

// Adds annex line xh for permit bh, named "<xh>号楼", and stores jjmj as up + dn. For example, up
// 1000 and dn 200 store jjmj 1200. The person in charge is always 刘主任, which the annex prints read
// back.
void addLine(const TestDatabase &db, const QString &bh, int xh, double up, double dn)
{
    db.exec("insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up,jjmj_dn,jsdwxmfzr) values(?,?,?,?,?,?,'刘主任')",
            {bh, xh, QString("%1号楼").arg(xh), up + dn, up, dn});
}

DataGrid *grid(QWidget *w) { return child<DataGrid>(w, "DBGridEh1"); }
QLineEdit *edit(QWidget *w, const char *name) { return child<QLineEdit>(w, name); }
QPushButton *button(QWidget *w, const char *name) { return child<QPushButton>(w, name); }

// Sets both ends of the search range directly; no search runs until 查找 is clicked.
void setRange(QWidget *w, const QDate &from, const QDate &to)
{
    child<QDateEdit>(w, "dtp_rq1")->setDate(from);
    child<QDateEdit>(w, "dtp_rq2")->setDate(to);
}

// The permit numbers the grid lists, in the grid's order.
QStringList listed(QWidget *w)
{
    QStringList numbers;
    DataGrid *g = grid(w);
    // Finds the bh column by field name rather than by position, so it works for the 19-column and
    // 24-column layouts alike.
    for (int r = 0; r < g->rowCount(); ++r)
        numbers << g->cellText(r, g->columnOf("bh"));
    return numbers;
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Makes the row holding bh current through the view's selection model. It fails the test when the
// grid does not list bh, or when the grid's current row does not follow the selection.
void selectNumber(QWidget *w, const QString &bh)
{
    DataGrid *g = grid(w);
    const int r = int(listed(w).indexOf(bh));
    QVERIFY(r >= 0);
    g->view()->setCurrentIndex(g->view()->model()->index(r, g->columnOf("bh")));
    QCOMPARE(g->currentRow(), r);
}

// Returns empty when the grid has no current row, for example after a filter hides every row.
QString currentNumber(QWidget *w)
{
    DataGrid *g = grid(w);
    return g->currentRow() < 0 ? QString() : g->cellText(g->currentRow(), g->columnOf("bh"));
}

// Ctrl+Del in the grid's main view, or in the overlay of its frozen columns.
void ctrlDel(QWidget *w, bool inFrozenColumns = false)
{
    QWidget *target = grid(w)->view();
    // The frozen columns are drawn by a second table view inside the grid. The last such child
    // found becomes the key target, and the check fails if there is none.
    if (inFrozenColumns) {
        for (QTableView *v : grid(w)->findChildren<QTableView *>())
            if (v != grid(w)->view())
                target = v;
        QVERIFY(target != grid(w)->view());
    }
    QTest::keyClick(target, Qt::Key_Delete, Qt::ControlModifier);
}

// Concatenates the text of every drawn piece tagged with item, in page order. A field split over
// several pieces therefore compares as one string, and a field not drawn compares as empty.
QString drawnText(const Page &page, const QString &item)
{
    QString s;
    for (const auto &t : page.texts)
        if (t.item == item)
            s += t.text;
    return s;
}

} // namespace

// Each slot builds its own TestDatabase and windows. Globals such as cur_uid, cur_qx, appendmode
// and the preview hook outlive a slot, so slots that depend on them set them first.
class PaperSearchTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so an append mode, cid or preview hook
    // left by one test cannot leak into the next.
    void init()
    {
        appendmode.clear();
        appendcid.clear();
        Reports::setPreviewHook(nullptr);
    }

    void windows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("tabOrder");
        // The action button's place in the tab order differs by window. Alter and delete put it
        // right after 查找, while the query window puts its print button last.
        const QStringList before = {"edt_jsdw", "btnfind"};
        const QStringList after = {"dtp_rq1", "btnclose", "dtp_rq2", "edt_gcmc", "edt_bh", "edt_zjbh"};
        QTest::newRow("alter") << "alter" << "修改缮证" << "btnalter" << "ADOQuery1" << 19
                               << before + QStringList{"btnalter"} + after;
        QTest::newRow("delete") << "delete" << "删除缮证" << "btndelete" << "ADOQuery1" << 19
                                << before + QStringList{"btndelete"} + after;
        QTest::newRow("query") << "query" << "缮证查询" << "btnprint" << "quy_sgxkz" << 24
                               << before + after + QStringList{"btnprint"};
    }
    void windows()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, action);
        QFETCH(QString, query);
        QFETCH(int, columns);
        QFETCH(QStringList, tabOrder);
        // Both pickers default to today, so the seeded demo permit is the one a first 查找 must
        // find; its number is checked below.
        TestDatabase db(true); // the demo permit is issued today
        // Set before the window is built, so the three text filters pick up this input method. The
        // document-number box must get none.
        cur_ime = "拼音";
        DialogRecorder dialogs;
        auto w = makeWindow(kind);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(formSize(w.get()), QSize(903, 589));
        QVERIFY(child<QWidget>(w.get(), action));
        QVERIFY(w->findChild<Query *>(query));
        for (const char *d : {"dtp_rq1", "dtp_rq2"})
            QCOMPARE(child<QDateEdit>(w.get(), d)->date(), QDate::currentDate());
        for (const char *e : {"edt_bh", "edt_zjbh", "edt_jsdw", "edt_gcmc"})
            QVERIFY(edit(w.get(), e)->text().isEmpty());
        for (const char *e : {"edt_bh", "edt_jsdw", "edt_gcmc"})
            QCOMPARE(InputMethods::assigned(edit(w.get(), e)), QString("拼音"));
        QCOMPARE(InputMethods::assigned(edit(w.get(), "edt_zjbh")), QString());

        // No search on opening; the grid holds the focus.
        DataGrid *g = grid(w.get());
        QCOMPARE(g->rowCount(), 0);
        QCOMPARE(QApplication::focusWidget(), g->view());
        QCOMPARE(g->columns().size(), columns);
        QCOMPARE(g->columns()[0].field, QString("bh"));
        QCOMPARE(g->columns()[0].title, QString("许可证编号"));
        QCOMPARE(g->footerText(0), QString("合计"));
        QCOMPARE(g->footerText(1), QString("0"));
        QVERIFY(g->editMode() == DataGrid::EditMode::ReadOnly);

        // Tab from the grid walks the panel in its order, then back to the grid.
        QStringList walked;
        // Presses Tab once per expected stop and records the focused widget's name after each
        // press. A missing or extra stop then shows as a list mismatch.
        for (int i = 0; i < tabOrder.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, tabOrder);
        // One more Tab after the last stop must wrap back to the grid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), g->view());

        // Enter in a filter box starts no search; "查找" lists today's permit.
        edit(w.get(), "edt_bh")->setFocus();
        // Return in a filter box must neither search nor close the window.
        QTest::keyClick(edit(w.get(), "edt_bh"), Qt::Key_Return);
        QCOMPARE(g->rowCount(), 0);
        QVERIFY(w->isVisible());
        button(w.get(), "btnfind")->click();
        QCOMPARE(listed(w.get()), QStringList{"320101202600001"});
        QCOMPARE(g->currentRow(), 0); // the first permit is the chosen one
        // Column 1 holds the issue date, shown in the locale's short date format.
        QCOMPARE(g->cellText(0, 1), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        QVERIFY(dialogs.shown.isEmpty());

        button(w.get(), "btnclose")->click();
        QVERIFY(!w->isVisible());
    }

    // Centred where the sign-in window was last shown, which near the
    // top-left corner of this small screen would put them partly off it:
    // moved in, the title bar at the corner.
    void keptOnScreenNearTheCorner()
    {
        TestDatabase db;
        Tfrmlogin login;
        // At (40, 30), centring on the sign-in window would push each search window past the
        // top-left of the available area. Each window must therefore sit at that area's corner and
        // still fit vertically.
        login.move(40, 30);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (const QString kind : {"alter", "delete", "query"}) {
            auto w = makeWindow(kind);
            w->show();
            QCOMPARE(w->frameGeometry().topLeft(), screen.topLeft());
            QVERIFY(w->frameGeometry().bottom() <= screen.bottom());
        }
    }

    void dateRangeIncludesBothEnds()
    {
        TestDatabase db;
        // Files five permits, D0 to D4, dated kDay-2 to kDay+2. A range of kDay-1 to kDay+1 must
        // list D1, D2 and D3, which proves both ends are included, and the issue-date footer
        // counts 3.
        for (int d = -2; d <= 2; ++d)
            addPermit(db, QString("D%1").arg(d + 2), kDay.addDays(d));
        DialogRecorder dialogs;
        for (const QString kind : {"alter", "delete", "query"}) {
            auto w = makeWindow(kind);
            setRange(w.get(), kDay.addDays(-1), kDay.addDays(1));
            button(w.get(), "btnfind")->click();
            QCOMPARE(sorted(listed(w.get())), QStringList({"D1", "D2", "D3"}));
            QCOMPARE(grid(w.get())->footerText(1), QString("3"));

            setRange(w.get(), kDay, kDay);
            button(w.get(), "btnfind")->click();
            QCOMPARE(listed(w.get()), QStringList{"D2"});

            // A start after the end is accepted and lists nothing.
            setRange(w.get(), kDay.addDays(1), kDay.addDays(-1));
            button(w.get(), "btnfind")->click();
            QCOMPARE(grid(w.get())->rowCount(), 0);
            QCOMPARE(grid(w.get())->footerText(1), QString("0"));
        }
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Dates typed into the range, the picker reached by a click or by Tab
    // and left by a click on 查找 or by Enter: the search runs over exactly
    // the dates typed.
    void typedRange_data()
    {
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        const struct {
            const char *typed;
            QDate date;
        } forms[] = {{"2019/12/31", {2019, 12, 31}}, {"2018/1/31", {2018, 1, 31}}, {"2017/2/5", {2017, 2, 5}},
                     {"2017-2-5", {2017, 2, 5}},     {"2017.2.5", {2017, 2, 5}},   {"20170205", {2017, 2, 5}},
                     {"2016→3→9", {2016, 3, 9}}};
        // Runs each of the seven typed forms with each of the three ways of reaching the picker,
        // 21 rows in all, each named by its way and text.
        for (const char *arrival : {"click", "Tab", "Enter"})
            for (const auto &f : forms)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(arrival, QString::fromUtf8(f.typed))))
                    << arrival << QString::fromUtf8(f.typed) << f.date;
    }
    void typedRange()
    {
        QFETCH(QString, arrival);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        TestDatabase db;
        // P0, P1 and P2 fall on the day before, the day of and the day after the typed date. Only
        // P1 lies in a one-day range over that date.
        for (int d = -1; d <= 1; ++d)
            addPermit(db, QString("P%1").arg(d + 1), date.addDays(d));
        auto w = makeWindow("find");
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        for (const char *name : {"dtp_rq1", "dtp_rq2"}) {
            auto *picker = child<QDateEdit>(w.get(), name);
            if (arrival == "click") {
                UserInput::click(picker);
            } else {
                // The stop before each picker in the panel's tab order.
                UserInput::click(edit(w.get(), "edt_jsdw"));
                (QString(name) == "dtp_rq1" ? static_cast<QWidget *>(button(w.get(), "btnfind"))
                                            : button(w.get(), "btnclose"))->setFocus();
                // Tab from 查找 lands on dtp_rq1 and Tab from the close button lands on dtp_rq2,
                // following the panel order checked in windows.
                UserInput::key(Qt::Key_Tab);
            }
            QCOMPARE(QApplication::focusWidget(), picker);
            UserInput::type(typed);
            // Enter must keep the focus in the picker; only the later click on 查找 runs the search.
            if (arrival == "Enter")
                UserInput::key(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), picker);
        }
        UserInput::click(button(w.get(), "btnfind"));
        // The window's filter must hold exactly the typed date at both ends before the listed
        // result is compared.
        QCOMPARE(w->filter().from, date);
        QCOMPARE(w->filter().to, date);
        QCOMPARE(listed(w.get()), QStringList{"P1"});
    }

    // A date of the range that the picker refuses stops 查找, clicked quickly
    // (press and release back to back) or pressed without taking the focus:
    // no search runs, the refusal is shown once and the clerk is back in
    // the picker.
    void refusedDateStopsTheSearch_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("quickClick");
        QTest::addColumn<QString>("message");
        const struct {
            const char *picker, *typed, *message;
        } cases[] = {{"dtp_rq1", "17", "年份请输入四位数字！"},
                     {"dtp_rq2", "2017/0", "日期“2017/0/5”不存在，请重新输入！"},
                     {"dtp_rq1", "2017/3/0", "日期“2017/3/0”不存在，请重新输入！"}};
        // Each of the three refused entries is tried with both ways of pressing 查找, six rows in
        // all.
        for (bool quick : {true, false})
            for (const auto &c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(quick ? "quick click" : "press",
                                                                         c.picker, c.typed)))
                    << c.picker << QString::fromUtf8(c.typed) << quick << QString::fromUtf8(c.message);
    }
    void refusedDateStopsTheSearch()
    {
        QFETCH(QString, picker);
        QFETCH(QString, typed);
        QFETCH(bool, quickClick);
        QFETCH(QString, message);
        TestDatabase db;
        addPermit(db, "P1", QDate(2012, 6, 1));
        addPermit(db, "P2", kDay);
        DialogRecorder dialogs;
        auto w = makeWindow("find");
        w->show();
        // The wide range covers both permits, so an empty grid afterwards shows that no search
        // ran.
        setRange(w.get(), QDate(2010, 1, 1), kDay); // any search would list a permit
        auto *box = child<FormLook::DatePicker>(w.get(), picker);
        UserInput::click(box);
        UserInput::type(typed);
        if (quickClick)
            UserInput::click(button(w.get(), "btnfind"));
        else
            button(w.get(), "btnfind")->click();
        // Waits for the refusal, then waits 20 ms more and checks again. A second copy of the
        // message appearing late would still fail the test.
        QTRY_COMPARE(dialogs.texts(), QStringList{message});
        QTest::qWait(20);
        QCOMPARE(dialogs.texts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(grid(w.get())->rowCount(), 0);
    }

    // Up and Down step the selected field, Right and Left choose it, and the
    // calendar drops down and takes a date.
    void pickerArrowsAndCalendar()
    {
        TestDatabase db;
        auto w = makeWindow("find");
        w->show();
        auto *picker = child<FormLook::DatePicker>(w.get(), "dtp_rq1");
        // Starts on 31 January, so that stepping the month lands on a day the next month lacks.
        picker->setDate(QDate(2024, 1, 31));
        UserInput::click(picker);
        // Up on the year field turns 2024-01-31 into 2025-01-31.
        UserInput::key(Qt::Key_Up);
        QCOMPARE(picker->date(), QDate(2025, 1, 31));
        // "→" moves to the month field. Up then gives 31 February, which is clamped to the 28th
        // because 2025 is not a leap year.
        UserInput::type("→");
        UserInput::key(Qt::Key_Up);
        QCOMPARE(picker->date(), QDate(2025, 2, 28));
        UserInput::type("→");
        // On the day field, Down takes the 28th to the 27th, and the field index reads 2.
        UserInput::key(Qt::Key_Down);
        QCOMPARE(picker->date(), QDate(2025, 2, 27));
        QCOMPARE(picker->currentField(), 2);
        // A click while it has the focus chooses the field clicked.
        UserInput::click(picker, {3, picker->height() / 2});
        QCOMPARE(picker->currentField(), 0);
        UserInput::type("2026");
        QCOMPARE(picker->date(), QDate(2026, 2, 27));

        // The drop-down button at the right end opens the calendar.
        UserInput::click(picker, {picker->width() - 6, picker->height() / 2});
        QVERIFY(QApplication::activePopupWidget());
        // In the calendar, Right moves one day to the 28th, and Return takes that date and closes
        // the popup.
        UserInput::key(Qt::Key_Right);
        UserInput::key(Qt::Key_Return);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(picker->date(), QDate(2026, 2, 28));
        // Typing goes on in the field chosen before.
        QCOMPARE(QApplication::focusWidget(), picker);
        // The year field stays chosen after the calendar closes, so typing 2027 replaces the year
        // and keeps 28 February.
        UserInput::type("2027");
        QCOMPARE(picker->date(), QDate(2027, 2, 28));
    }

    void filters_data()
    {
        QTest::addColumn<QStringList>("boxes"); // edt_bh, edt_zjbh, edt_jsdw, edt_gcmc
        QTest::addColumn<QStringList>("expected");
        // The five permits dated kDay. 12-old, dated the day before, must never appear in any
        // row's result.
        const QStringList all = {"12", "A 12 B", "X-99", "O'B-1", "楼-1"};
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << all;
        QTest::newRow("blanks only add nothing") << QStringList{"  ", "\t", " ", "   "} << all;
        QTest::newRow("blanks around a text are kept") << QStringList{" 12 ", "", "", ""} << QStringList{"A 12 B"};
        // Matching is by substring, so "12" finds both "12" and "A 12 B".
        QTest::newRow("number anywhere") << QStringList{"12", "", "", ""} << QStringList{"12", "A 12 B"};
        QTest::newRow("letter case ignored") << QStringList{"x-", "", "", ""} << QStringList{"X-99"};
        // Document numbers Z77 and Z70 both contain Z7, while Z1, Z2 and Z3 do not.
        QTest::newRow("document number") << QStringList{"", "Z7", "", ""} << QStringList{"X-99", "楼-1"};
        QTest::newRow("chinese project name") << QStringList{"", "", "", "楼"} << QStringList{"12", "楼-1"};
        QTest::newRow("several boxes narrow") << QStringList{"", "Z7", "", "楼"} << QStringList{"楼-1"};
        // Filled boxes combine as AND. bh "1" alone matches four permits, Z7 narrows them to X-99
        // and 楼-1, 城建 keeps both, and 楼 in the project name leaves only 楼-1.
        QTest::newRow("all four") << QStringList{"1", "Z7", "城建", "楼"} << QStringList{"楼-1"};
        QTest::newRow("apostrophe is a character") << QStringList{"", "", "O'Brien", ""} << QStringList{"O'B-1"};
        QTest::newRow("apostrophe alone") << QStringList{"'", "", "", ""} << QStringList{"O'B-1"};
        // "%" matches any run of characters, so "1%B" needs a 1 followed later by a B. Only "A 12
        // B" has that, because "O'B-1" has its B before the 1.
        QTest::newRow("percent is a wildcard") << QStringList{"1%B", "", "", ""} << QStringList{"A 12 B"};
        QTest::newRow("nothing matches") << QStringList{"", "", "", "没有"} << QStringList{};
    }
    void filters()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, expected);
        TestDatabase db;
        addPermit(db, "12", kDay, "市建设局", "综合楼", "Z1");
        addPermit(db, "A 12 B", kDay, "市建设局", "厂房", "Z2");
        addPermit(db, "X-99", kDay, "城建公司", "仓库", "Z77");
        addPermit(db, "O'B-1", kDay, "O'Brien Ltd", "车间", "Z3");
        addPermit(db, "楼-1", kDay, "城建公司", "住宅楼", "Z70");
        addPermit(db, "12-old", kDay.addDays(-1), "市建设局", "综合楼", "Z1"); // outside the range
        DialogRecorder dialogs;
        // Only the alter and query windows are run, and both must filter alike.
        for (const QString kind : {"alter", "query"}) {
            auto w = makeWindow(kind);
            setRange(w.get(), kDay, kDay);
            const char *names[] = {"edt_bh", "edt_zjbh", "edt_jsdw", "edt_gcmc"};
            for (int i = 0; i < 4; ++i)
                edit(w.get(), names[i])->setText(boxes[i]);
            button(w.get(), "btnfind")->click();
            QCOMPARE(sorted(listed(w.get())), sorted(expected));
            // The filters stay as typed.
            QCOMPARE(edit(w.get(), "edt_bh")->text(), boxes[0]);
        }
        QVERIFY(dialogs.shown.isEmpty());
    }

    void failedSearchLeavesTheGridEmpty()
    {
        TestDatabase db;
        addPermit(db, "E-1", kDay);
        DialogRecorder dialogs;
        Tfrmpaperfind w;
        w.show();
        setRange(&w, kDay, kDay);
        w.btnfind->click();
        QCOMPARE(grid(&w)->rowCount(), 1);
        // Dropping the view makes the next search fail. The failed search must clear the row found
        // earlier rather than leave it listed.
        db.exec("drop view v_sgxkz");
        w.btnfind->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown[0].kind == Dialogs::Kind::ErrorBox);
        QCOMPARE(grid(&w)->rowCount(), 0);
        QCOMPARE(grid(&w)->footerText(1), QString("0"));
        QVERIFY(w.isVisible());
        // Nothing to act on.
        w.N1->trigger();
        ctrlDel(&w);
        QCOMPARE(dialogs.shown.size(), 1);
    }

    // A search over many permits shows the wait cursor at once and keeps
    // the windows painted, with what it does once it runs long; it ends
    // with the list and nothing left on screen.
    void longSearchShowsItsWork()
    {
        TestDatabase db;
        // A recursive CTE inserts S-1 to S-3000, all dated 2024-03-05, the same day as kDay.
        db.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
                "insert into sgxkz(bh,fzrq,jsdw) select 'S-'||i,'2024-03-05','甲' from n");
        for (const QString kind : {"alter", "delete", "find"}) {
            auto w = makeWindow(kind);
            w->show();
            setRange(w.get(), kDay, kDay);
            ProgressWatch watch;
            w->btnfind->click();
            // The progress text must be seen with its wait marker. Afterwards no override cursor
            // and no modal window may remain.
            QCOMPARE(watch.seen, QString("正在查找缮证…… wait"));
            QCOMPARE(grid(w.get())->rowCount(), 3000);
            QVERIFY(!QApplication::overrideCursor());
            QVERIFY(!QApplication::activeModalWidget());
        }
    }

    void footersAndAreaTotals()
    {
        TestDatabase db;
        // Prices 100.5 + 20.25 + 0 give the footer total of 120.75 checked in both windows.
        addPermit(db, "F-1", kDay, "甲", "一", "", 100.5);
        addPermit(db, "F-2", kDay, "乙", "二", "", 20.25);
        addPermit(db, "F-3", kDay, "丙", "三", "", 0);
        // F-1's lines give jjmj 1200 + 500.5 = 1700.5, up 1500.5 and dn 200; F-2's give 40, 30 and
        // 10. The footers must read 1740.5, 1530.5 and 210, so the OTHER line's 7777 must not
        // count.
        addLine(db, "F-1", 1, 1000, 200);
        addLine(db, "F-1", 2, 500.5, 0);
        addLine(db, "F-2", 1, 30, 10);
        addLine(db, "OTHER", 1, 7777, 0); // another permit's line
        DialogRecorder dialogs;

        Tfrmpaperdelete del;
        setRange(&del, kDay, kDay);
        del.btnfind->click();
        DataGrid *g = grid(&del);
        // In the delete window, the bh footer shows 合计 and the issue-date footer counts the three
        // rows.
        QCOMPARE(g->footerText(g->columnOf("bh")), QString("合计"));
        QCOMPARE(g->footerText(g->columnOf("fzrq")), QString("3"));
        QCOMPARE(g->footerText(g->columnOf("htjg")).toDouble(), 120.75);

        Tfrmpaperfind find;
        setRange(&find, kDay, kDay);
        find.btnfind->click();
        g = grid(&find);
        QCOMPARE(g->footerText(g->columnOf("fzrq")), QString("3"));
        QCOMPARE(g->footerText(g->columnOf("htjg")).toDouble(), 120.75);
        QCOMPARE(g->footerText(g->columnOf("jjmj")).toDouble(), 1740.5);
        QCOMPARE(g->footerText(g->columnOf("jjmj_up")).toDouble(), 1530.5);
        QCOMPARE(g->footerText(g->columnOf("jjmj_dn")).toDouble(), 210.0);
        // Per permit: its own lines only; without lines, 0.
        QMap<QString, QStringList> areas;
        // Keyed by column 0, the permit number, so the checks below do not depend on row order.
        for (int r = 0; r < g->rowCount(); ++r)
            areas[g->cellText(r, 0)] = {g->cellText(r, g->columnOf("jjmj")), g->cellText(r, g->columnOf("jjmj_up")),
                                        g->cellText(r, g->columnOf("jjmj_dn"))};
        QCOMPARE(areas["F-1"], QStringList({"1700.5", "1500.5", "200"}));
        QCOMPARE(areas["F-2"], QStringList({"40", "30", "10"}));
        QCOMPARE(areas["F-3"], QStringList({"0", "0", "0"}));
        QCOMPARE(g->cellText(0, g->columnOf("czy")), QString("张三"));
        QVERIFY(!g->cellText(0, g->columnOf("czsj")).isEmpty());

        // The upper title spans the three area columns; four columns frozen.
        bool spanned = false;
        for (const DataGrid::TitleCell &t : g->titleCells())
            if (t.text == "建筑面积")
                spanned = t.first == g->columnOf("jjmj") && t.last == g->columnOf("jjmj_dn");
        QVERIFY(spanned);
        QVERIFY(dialogs.shown.isEmpty());
    }

    // A price too wide for its 71-pixel column shows an ellipsis where it is
    // cut and the whole value as the cell's tool tip, and so does the
    // footer; a price that fits shows whole, without a tool tip.
    void cutNumbersSaySo()
    {
        TestDatabase db;
        // 123456789.125 cannot fit in 71 pixels, while 1.5 can. Their sum, 123456790.625, is the
        // footer total that must also be cut.
        addPermit(db, "W-1", kDay, "甲", "一", "", 123456789.125);
        addPermit(db, "W-2", kDay, "乙", "二", "", 1.5);
        Tfrmpaperdelete w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setRange(&w, kDay, kDay);
        QTest::mouseClick(w.btnfind, Qt::LeftButton);
        DataGrid *g = grid(&w);
        const int price = g->columnOf("htjg");
        QCOMPARE(g->columnWidth(price), 71);
        QCOMPARE(g->rowCount(), 2);
        const QChar ellipsis(0x2026);
        // Hides any tip left from an earlier probe and waits for it to vanish. It then sends a
        // tool-tip help event at pos and returns the text shown, or empty when no tip appears.
        auto tipAt = [](QWidget *on, const QPoint &pos) {
            QToolTip::hideText(); // goes after a moment
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
                qWarning("tool tip still shown");
            QHelpEvent help(QEvent::ToolTip, pos, on->mapToGlobal(pos));
            QApplication::sendEvent(on, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The shown part is the whole value's end, after the ellipsis.
        auto showsCut = [&](const QString &shown, const QString &whole) {
            return shown.size() > 1 && shown.size() < whole.size() && shown.startsWith(ellipsis)
                   && whole.endsWith(shown.mid(1));
        };

        QTableView *view = g->view();
        for (int r = 0; r < g->rowCount(); ++r) {
            const QRect cell = view->visualRect(view->model()->index(r, price));
            const QString whole = g->cellText(r, price);
            const QString shown = paintedTexts(view->viewport(), cell).join(QString());
            const QString tip = tipAt(view->viewport(), cell.center());
            if (whole == "1.5") {
                QCOMPARE(shown, whole);
                QCOMPARE(tip, QString());
            } else {
                QCOMPARE(whole, QString("123456789.125"));
                QVERIFY2(showsCut(shown, whole), qPrintable(shown));
                QCOMPARE(tip, whole);
            }
        }

        auto *footer = child<QWidget>(g, "footer");
        const QString sum = g->footerText(price);
        QCOMPARE(sum, QString("123456790.625"));
        // The footer is a separate widget, so the price cell's left edge there is rebuilt from the
        // view's frame width, its row header width and the column's position in the viewport.
        const int left = view->frameWidth() + view->verticalHeader()->width()
                         + view->horizontalHeader()->sectionViewportPosition(price);
        const QRect cell(left, 0, g->columnWidth(price), footer->height());
        const QString shown = paintedTexts(footer, cell).join(QString());
        QVERIFY2(showsCut(shown, sum), qPrintable(shown));
        QCOMPARE(tipAt(footer, cell.center()), sum);
        // The count under the issue date fits: no tool tip.
        const int fzrq = g->columnOf("fzrq");
        const QRect count(view->frameWidth() + view->verticalHeader()->width()
                              + view->horizontalHeader()->sectionViewportPosition(fzrq),
                          0, g->columnWidth(fzrq), footer->height());
        QCOMPARE(paintedTexts(footer, count), QStringList{"2"});
        QCOMPARE(tipAt(footer, count.center()), QString());
    }

    void alterRoundTrip()
    {
        TestDatabase db;
        // Set before saving, since the entry window may record the current user's name.
        cur_xm = "李四";
        addPermit(db, "M-1", kDay, "甲", "一");
        // Only M-2 has a document number, a price and two annex lines. Its cid is kept to check
        // the alter target and the current row after saving.
        const qint64 cid = addPermit(db, "M-2", kDay, "乙", "二", "Z2", 50);
        addPermit(db, "M-3", kDay, "丙", "三");
        addLine(db, "M-2", 1, 10, 0);
        addLine(db, "M-2", 2, 20, 0);
        addLine(db, "M-1", 1, 5, 0);
        DialogRecorder dialogs;
        Tfrmpaperalter w;
        w.show();
        setRange(&w, kDay, kDay);
        // The "M-" filter stays in its box for the whole test, so each refresh after saving reuses
        // it.
        edit(&w, "edt_bh")->setText("M-");
        w.btnfind->click();
        selectNumber(&w, "M-2");

        bool checked = false;
        // The zero-delay timer fires inside the modal loop that btnalter's click enters. The
        // lambda therefore finds the entry window as the active modal widget and drives it before
        // the click returns.
        QTimer::singleShot(0, [&] {
            auto *entry = qobject_cast<TfrmPaperAppend *>(QApplication::activeModalWidget());
            QVERIFY(entry);
            QCOMPARE(appendmode, QString("alter"));
            QCOMPARE(appendcid, QString::number(cid));
            QCOMPARE(entry->edt_bh->text(), QString("M-2"));
            QCOMPARE(entry->cmb_jsdw->currentText(), QString("乙"));
            QCOMPARE(entry->edt_zjbh->text(), QString("Z2"));
            QCOMPARE(entry->dtp_fzrq->date(), kDay);
            QVERIFY(entry->btnsave->isEnabled());
            entry->edt_bh->setText("M-22");
            entry->cmb_gcmc->setEditText("二号工程");
            entry->btnsave->click();
            checked = true;
            entry->btnclose->click();
        });
        w.btnalter->click();
        QVERIFY(checked);
        QVERIFY(dialogs.shown.isEmpty());

        // Stored, carried into its own annex lines, listed again and current.
        QCOMPARE(db.scalar("select bh from sgxkz where cid=?", {cid}).toString(), QString("M-22"));
        // The new bh and project name reach both of M-2's annex lines, while M-1's line is left as
        // it was.
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='M-22' and gcmc='二号工程'").toInt(), 2);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='M-1'").toInt(), 1);
        QCOMPARE(sorted(listed(&w)), QStringList({"M-1", "M-22", "M-3"}));
        QCOMPARE(currentNumber(&w), QString("M-22"));
        QCOMPARE(*w.currentCid(), cid);
        QCOMPARE(edit(&w, "edt_bh")->text(), QString("M-"));

        // Altered so that the filters no longer list it: the list is searched again.
        selectNumber(&w, "M-22");
        QTimer::singleShot(0, [&] {
            auto *entry = qobject_cast<TfrmPaperAppend *>(QApplication::activeModalWidget());
            QVERIFY(entry);
            entry->edt_bh->setText("N-1");
            entry->btnsave->click();
            entry->btnclose->click();
        });
        w.btnalter->click();
        QCOMPARE(sorted(listed(&w)), QStringList({"M-1", "M-3"}));

        // An empty list: nothing opens.
        edit(&w, "edt_bh")->setText("nothing");
        w.btnfind->click();
        // Sentinel value. Had the alter action opened the entry window on an empty list, appendcid
        // would have been overwritten.
        appendcid = "untouched";
        w.btnalter->click();
        QCOMPARE(appendcid, QString("untouched"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    void alterOfPermitDeletedMeanwhile()
    {
        TestDatabase db;
        const qint64 cid = addPermit(db, "G-1", kDay);
        DialogRecorder dialogs;
        Tfrmpaperalter w;
        setRange(&w, kDay, kDay);
        w.btnfind->click();
        // Removed after the search, so the grid still lists the permit when alter is pressed.
        db.exec("delete from sgxkz where cid=?", {cid});
        w.btnalter->click();
        QCOMPARE(dialogs.texts(), QStringList{"该许可证已不存在，可能已被别人删除！"});
        QCOMPARE(grid(&w)->rowCount(), 0);
    }

    void deleteRemovesPermitAndOnlyItsLines()
    {
        TestDatabase db;
        addPermit(db, "K-1", kDay);
        addPermit(db, "K-2", kDay);
        addPermit(db, "K-3", kDay);
        addLine(db, "K-1", 1, 1, 0);
        addLine(db, "K-2", 1, 1, 0);
        addLine(db, "K-2", 2, 1, 0);
        addLine(db, "K-3", 1, 1, 0);
        DialogRecorder dialogs;
        Tfrmpaperdelete w;
        setRange(&w, kDay, kDay);
        w.btnfind->click();
        selectNumber(&w, "K-2");

        // No: nothing removed.
        dialogs.answers = {Dialogs::Answer::Cancel};
        w.btndelete->click();
        QCOMPARE(dialogs.texts(), QStringList{"确定要删除许可证“K-2”及其全部附件吗？"});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Question);
        QVERIFY(dialogs.shown[0].buttons == Dialogs::Buttons::YesNo);
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 3);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 4);
        QCOMPARE(grid(&w)->rowCount(), 3);

        // Yes: the permit and its two lines go, the list is searched again.
        dialogs.clear();
        w.btndelete->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(db.rows("select bh from sgxkz order by bh"), QList<QVariantList>({{"K-1"}, {"K-3"}}));
        QCOMPARE(db.rows("select bh from sgxkz_fj order by bh"), QList<QVariantList>({{"K-1"}, {"K-3"}}));
        QCOMPARE(sorted(listed(&w)), QStringList({"K-1", "K-3"}));
        QVERIFY(grid(&w)->currentRow() >= 0);

        // Deleted by another copy meanwhile: reported, and the list refreshed.
        selectNumber(&w, "K-3");
        // Deleted behind the window's back. The question is still asked, then the missing permit
        // is reported and the list refreshed.
        db.exec("delete from sgxkz where bh='K-3'");
        dialogs.clear();
        w.btndelete->click();
        QCOMPARE(dialogs.texts(), QStringList({"确定要删除许可证“K-3”及其全部附件吗？",
                                               "许可证“K-3”已不存在，可能已被别人删除！"}));
        QCOMPARE(listed(&w), QStringList{"K-1"});

        // With no row, nothing is asked.
        setRange(&w, kDay.addDays(1), kDay.addDays(1));
        w.btnfind->click();
        dialogs.clear();
        w.btndelete->click();
        ctrlDel(&w);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void ctrlDelete_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("qx");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("inFrozenColumns");
        // Ctrl+Del is allowed for admin, for a user whose qx holds A23, and for anyone in the
        // delete window. Every other case must be refused with an error box.
        for (const char *kind : {"alter", "query", "delete"}) {
            const bool own = QString(kind) == "delete"; // opened through the delete command
            QTest::addRow("%s admin", kind) << kind << "admin" << "" << true << false;
            QTest::addRow("%s admin, frozen columns", kind) << kind << "admin" << "" << true << true;
            QTest::addRow("%s holds A23", kind) << kind << "wang" << ",A22,A23,A31" << true << false;
            QTest::addRow("%s without A23", kind) << kind << "wang" << ",A22,A31" << own << false;
            QTest::addRow("%s without A23, frozen columns", kind) << kind << "wang" << ",A22,A31" << own << true;
            QTest::addRow("%s nothing granted", kind) << kind << "li" << "" << own << false;
        }
    }
    void ctrlDelete()
    {
        QFETCH(QString, kind);
        QFETCH(QString, uid);
        QFETCH(QString, qx);
        QFETCH(bool, allowed);
        QFETCH(bool, inFrozenColumns);
        TestDatabase db;
        addPermit(db, "C-1", kDay);
        addPermit(db, "C-2", kDay);
        addLine(db, "C-2", 1, 1, 0);
        // Set before the window is built, since the delete right is read from these globals.
        cur_uid = uid;
        cur_qx = qx;
        DialogRecorder dialogs;
        auto w = makeWindow(kind);
        w->show();
        setRange(w.get(), kDay, kDay);
        w->btnfind->click();
        selectNumber(w.get(), "C-2");
        ctrlDel(w.get(), inFrozenColumns);
        // An allowed delete still asks first. With no queued answer it goes ahead and removes C-2
        // and its one annex line.
        if (allowed) {
            QCOMPARE(dialogs.texts(), QStringList{"确定要删除许可证“C-2”及其全部附件吗？"});
            QCOMPARE(listed(w.get()), QStringList{"C-1"});
            QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 0);
        } else {
            QCOMPARE(dialogs.texts(), QStringList{"您没有删除缮证的权限！"});
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QCOMPARE(sorted(listed(w.get())), QStringList({"C-1", "C-2"}));
            QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 1);
        }
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), allowed ? 1 : 2);
    }

    // The grid's filter row hides the current permit: the window's action
    // and Ctrl+Del take the permit the grid shows as current, or none.
    void actionsOnlyOnShownRows_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"alter", "delete", "query"})
            QTest::newRow(kind) << kind;
    }
    void actionsOnlyOnShownRows()
    {
        QFETCH(QString, kind);
        TestDatabase db;
        for (const char *bh : {"K-1", "K-2", "K-3"})
            addPermit(db, bh, kDay);
        cur_uid = "admin";
        cur_qx.clear();
        DialogRecorder dialogs;
        QStringList printed;
        // Records the bh drawn on each printed document's first page, which names the permit the
        // query window printed.
        Reports::setPreviewHook([&](PreviewDialog &p) { printed << drawnText(p.document().pages[0], "bh"); });
        auto w = makeWindow(kind);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        setRange(w.get(), kDay, kDay);
        UserInput::click(w->btnfind);
        DataGrid *g = grid(w.get());
        QTableView *view = g->view();
        // A click on a row's number, where the frozen columns lie over the grid.
        auto clickRow = [&](int row) {
            const QRect cell = view->visualRect(view->model()->index(row, g->columnOf("bh")));
            UserInput::click(w.get(), view->viewport()->mapTo(w.get(), cell.center()));
        };
        clickRow(int(listed(w.get()).indexOf("K-2")));
        QCOMPARE(currentNumber(w.get()), QString("K-2"));
        QLineEdit *box = showFilterRow(g, "bh");

        // The window's own action; what names the permit it took, empty for none.
        auto act = [&]() -> QString {
            dialogs.clear();
            printed.clear();
            QString taken;
            if (kind == "alter") {
                onModal<TfrmPaperAppend>([&](TfrmPaperAppend *entry) { taken = entry->edt_bh->text(); });
                UserInput::click(w->findChild<QPushButton *>("btnalter"));
                QTest::qWait(10);
            } else if (kind == "delete") {
                dialogs.answers = {Dialogs::Answer::Cancel};
                UserInput::click(w->findChild<QPushButton *>("btndelete"));
                taken = dialogs.texts().join("");
                dialogs.answers.clear();
            } else {
                static_cast<Tfrmpaperfind *>(w.get())->N1->trigger();
                taken = printed.join("");
            }
            return taken;
        };

        // Filtering to "3" hides the current K-2, and the grid moves the current row to K-3, the
        // only row shown.
        typeFilter(box, "3");
        QCOMPARE(listed(w.get()), QStringList{"K-3"});
        QCOMPARE(currentNumber(w.get()), QString("K-3"));
        QVERIFY(view->selectionModel()->isRowSelected(0, {}));
        QVERIFY(act().contains("K-3"));

        // No row matches "无", so no action may take a permit and Ctrl+Del must ask nothing.
        typeFilter(box, "无");
        QCOMPARE(g->rowCount(), 0);
        QCOMPARE(act(), QString());
        dialogs.clear();
        UserInput::click(view->viewport());
        UserInput::key(Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 3);

        // Back to K-1 alone. With cur_uid admin and no queued answer, Ctrl+Del deletes it.
        typeFilter(box, "1");
        clickRow(0);
        UserInput::key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs.texts(), QStringList{"确定要删除许可证“K-1”及其全部附件吗？"});
        QCOMPARE(db.rows("select bh from sgxkz order by bh"), QList<QVariantList>({{"K-2"}, {"K-3"}}));
    }

    void printMenu()
    {
        TestDatabase db;
        addPermit(db, "P-1", kDay, "甲单位", "甲工程");
        addPermit(db, "P-2", kDay, "乙单位", "乙工程", "Z9", 88);
        // Giving the permit and its lines different remarks lets the annex print show which remark
        // it used.
        db.exec("update sgxkz set bz='许可证备注' where bh='P-2'");
        addLine(db, "P-2", 1, 100, 20);
        addLine(db, "P-2", 2, 50, 0);
        addLine(db, "P-1", 1, 9, 0);
        db.exec("update sgxkz_fj set bz='附件备注' where bh='P-2'");
        DialogRecorder dialogs;
        Tfrmpaperfind w;
        QCOMPARE(w.btnprint->menu(), w.PopupMenu1);
        QCOMPARE(w.N1->text(), QString("施工许可证"));
        QCOMPARE(w.N2->text(), QString("许工许可证附件"));

        QList<Document> printed;
        Reports::setPreviewHook([&](PreviewDialog &p) { printed << p.document(); });
        // No search has run yet, so there is no current row and printing opens no preview.
        w.N1->trigger(); // no row yet: nothing
        QVERIFY(printed.isEmpty());

        setRange(&w, kDay, kDay);
        w.btnfind->click();
        selectNumber(&w, "P-2");
        w.N1->trigger();
        QCOMPARE(printed.size(), 1);
        const Page &certificate = printed[0].pages[0];
        QCOMPARE(drawnText(certificate, "bh"), QString("P-2"));
        QCOMPARE(drawnText(certificate, "jsdw"), QString("乙单位"));
        QCOMPARE(drawnText(certificate, "zjbh"), QString("Z9"));

        w.N2->trigger();
        QCOMPARE(printed.size(), 2);
        const Page &annex = printed[1].pages[0];
        QCOMPARE(drawnText(annex, "bh"), QString("P-2"));
        QCOMPARE(drawnText(annex, "gcmc"), QString("乙工程"));
        QCOMPARE(drawnText(annex, "jsdwxmfzr"), QString("刘主任"));
        // The annex prints the issue date as year, month and day in Chinese form.
        QCOMPARE(drawnText(annex, "fzrq"), QString("2024年3月5日"));
        // The annex's own remark, not the permit's.
        QCOMPARE(drawnText(annex, "bz"), QString("附件备注"));
        // The xmmc column must list P-2's two lines and then a 合计 row; P-1's line must not appear.
        QStringList names;
        for (const auto &t : annex.texts)
            if (t.field == "xmmc")
                names << t.text;
        QCOMPARE(names, QStringList({"1号楼", "2号楼", "合计"}));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // The list may be older than another copy's change: both prints read the
    // permit back, and say so when it is gone.
    void printsThePermitAsStoredNow()
    {
        TestDatabase db;
        addPermit(db, "P-1", kDay, "甲单位", "甲工程");
        DialogRecorder dialogs;
        Tfrmpaperfind w;
        setRange(&w, kDay, kDay);
        w.btnfind->click();
        selectNumber(&w, "P-1");
        QList<Document> printed;
        Reports::setPreviewHook([&](PreviewDialog &p) { printed << p.document(); });

        // Changed after the list was read, so prints showing the new values prove the permit is
        // read back.
        db.exec("update sgxkz set jsdw='外来单位', gcmc='外来工程'");
        w.N1->trigger();
        w.N2->trigger();
        QCOMPARE(printed.size(), 2);
        QCOMPARE(drawnText(printed[0].pages[0], "jsdw"), QString("外来单位"));
        QCOMPARE(drawnText(printed[1].pages[0], "gcmc"), QString("外来工程"));
        QVERIFY(dialogs.shown.isEmpty());

        // With the permit gone, each print reports it once and opens no preview, so the printed
        // count stays at two.
        db.exec("delete from sgxkz");
        w.N1->trigger();
        w.N2->trigger();
        QCOMPARE(printed.size(), 2);
        QCOMPARE(dialogs.texts(), QStringList(2, "该许可证已不存在，不能缮证！"));
        Reports::setPreviewHook(nullptr);
    }

    // The annex window's 打印 and the query window's 许工许可证附件 print the
    // same annex: the remark and person in charge its lines store, not the
    // permit's remark nor what is typed and not saved.
    void annexPrintsTheSameInBothWindows()
    {
        QTemporaryDir dir;
        // Points the user layout folder at an empty temporary path, so the shipped layouts are the
        // ones used.
        Layouts::setUserFolderOverride(dir.filePath("reports")); // the shipped layouts
        TestDatabase db;
        addPermit(db, "P-2", kDay, "乙单位", "乙工程");
        db.exec("update sgxkz set bz='许可证备注'");
        addLine(db, "P-2", 1, 100, 20);
        addLine(db, "P-2", 2, 50, 0);
        db.exec("update sgxkz_fj set bz='附件备注'");
        DialogRecorder dialogs;

        // As the entry window opens it: the remark box shows the permit's remark.
        Tfrmsgxkz_fj annex;
        // Filled as the entry window fills it, with the permit's remark in the remark box.
        annex.edt_bh->setText("P-2");
        annex.edt_jsdw->setText("乙单位");
        annex.edt_jsdwxmfzr->setText("刘主任");
        annex.edt_fzrq->setText("2024/3/5");
        annex.edt_gcmc->setText("乙工程");
        annex.edt_jsdz->setText("地址");
        annex.mem_bz->setPlainText("许可证备注");
        annex.show();
        Tfrmpaperfind find;
        setRange(&find, kDay, kDay);
        find.btnfind->click();
        selectNumber(&find, "P-2");

        // The texts of both prints: the annex window's on the printer, the
        // query window's saved from its preview.
        int n = 0;
        // Prints from the annex window to a numbered PDF, then opens the query window's annex
        // preview and saves it through actSavePdf. The save path comes from the dialog recorder,
        // and the lambda returns the text of both files.
        auto printBoth = [&] {
            const QString printedPdf = dir.filePath(QString("annex%1.pdf").arg(++n));
            const QString savedPdf = dir.filePath(QString("query%1.pdf").arg(n));
            setTestPrinterFile(printedPdf);
            UserInput::click(annex.btnprint);
            setTestPrinterFile(QString());
            dialogs.files = {savedPdf};
            Reports::setPreviewHook([](PreviewDialog &p) { p.findChild<QAction *>("actSavePdf")->trigger(); });
            find.N2->trigger();
            Reports::setPreviewHook(nullptr);
            return QStringList{pdfText(printedPdf), pdfText(savedPdf)};
        };

        // Replaces the remark box's text with an unsaved remark; both prints must still carry the
        // stored 附件备注.
        UserInput::click(annex.mem_bz);
        UserInput::key(Qt::Key_A, Qt::ControlModifier);
        UserInput::key(Qt::Key_Delete);
        UserInput::type("改后备注");
        QStringList texts = printBoth();
        QCOMPARE(texts[0], texts[1]);
        QVERIFY2(texts[0].contains("附件备注") && texts[0].contains("刘主任"), qPrintable(texts[0]));
        QVERIFY(!texts[0].contains("许可证备注") && !texts[0].contains("改后备注"));

        // Once saved, the new remark is what the lines store, so both prints must show it instead.
        UserInput::click(annex.btnsave);
        QCOMPARE(dialogs.lastText(), QString("附件信息保存成功！"));
        texts = printBoth();
        QCOMPARE(texts[0], texts[1]);
        QVERIFY2(texts[0].contains("改后备注") && !texts[0].contains("附件备注"), qPrintable(texts[0]));
    }

    void mainMenuOpensTheWindows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        // Each main-menu command name maps to the object name of the window it opens.
        QTest::newRow("A22") << "A22" << "frmpaperalter";
        QTest::newRow("A23") << "A23" << "frmpaperdelete";
        QTest::newRow("A31") << "A31" << "frmpaperfind";
    }
    void mainMenuOpensTheWindows()
    {
        QFETCH(QString, command);
        QFETCH(QString, window);
        TestDatabase db;
        DialogRecorder dialogs;
        cur_uid = "admin";
        Tfrmmain main;
        main.show();
        QString opened;
        // The window opens modally from the trigger. The zero-delay timer reads its object name
        // and closes it from inside that modal loop.
        QTimer::singleShot(0, [&] {
            if (auto *w = qobject_cast<PermitSearchWindow *>(QApplication::activeModalWidget())) {
                opened = w->objectName();
                w->btnclose->click();
            }
        });
        main.findChild<QAction *>(command)->trigger();
        QCOMPARE(opened, window);
        QVERIFY(dialogs.shown.isEmpty());
    }
};

PERMIT_TEST_MAIN(PaperSearchTest)
#include "test_papersearch.moc"
