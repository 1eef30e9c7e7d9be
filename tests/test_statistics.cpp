// The business statistics window: grouping of a date range by each category,
// footers, the category box's completion, and what it refuses.
#include "platform/datagrid.h"
#include "records/unitpaperaccount.h"
#include "shell/unitmain.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

// Three permits in March 2026 (one without annex lines), one either side.
void addFixture(const TestDatabase &db)
{
    // The bound values fill bh, fzrq, jsdw, jsgm, htjg, kcdw, sjdw, sgdw and jldw in that order.
    // For 1 to 31 March, P1 and P2 share 甲公司 and P3 alone holds 乙公司. P0 (28 February) and P4 (1
    // April) fall just outside that range.
    const char *permit = "insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,htjg,kcdw,sjdw,sgdw,jldw) "
                         "values(?,?,?,'工程','地址',?,?,?,?,?,?)";
    db.exec(permit, {"P0", "2026-02-28", "甲公司", "多层", 7, "勘一", "设一", "施一", "监一"});
    db.exec(permit, {"P1", "2026-03-01", "甲公司", "多层", 100.5, "勘一", "设一", "施一", "监一"});
    db.exec(permit, {"P2", "2026-03-15", "甲公司", "高层", 200, "勘一", "设二", "施一", "监二"});
    db.exec(permit, {"P3", "2026-03-31", "乙公司", "多层", 50.25, "勘二", "设二", "施二", "监二"});
    db.exec(permit, {"P4", "2026-04-01", "甲公司", "高层", 1000, "勘一", "设一", "施一", "监一"});
    // The second line is filed under "p1", in lower case, yet the expected sums count it with P1.
    // For 甲公司, jjmj is 10.25 + 5 + 100 = 115.25 and jjmj_up is 8 + 5 + 80 = 93.00, so lines join
    // their permit whatever the letter case. P3 has no lines, and P0's and P4's lines belong to
    // permits outside the range.
    const char *line = "insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up,jjmj_dn) values(?,?,'楼',?,?,?)";
    db.exec(line, {"P0", 1, 1, 1, 0});
    db.exec(line, {"P1", 1, 10.25, 8, 2.25});
    db.exec(line, {"p1", 2, 5, 5, 0});
    db.exec(line, {"P2", 1, 100, 80, 20});
    db.exec(line, {"P4", 1, 999, 999, 0});
}

// Each row's cells are joined with "|" and the rows are sorted, so the comparisons do not depend
// on the order in which the grid shows its groups.
QStringList gridRows(const DataGrid *grid)
{
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columns().size(); ++c)
            cells << grid->cellText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// One text per column, the group-name column included; the expected lists leave that column empty.
QStringList footers(const DataGrid *grid)
{
    QStringList f;
    for (int c = 0; c < grid->columns().size(); ++c)
        f << grid->footerText(c);
    return f;
}

// Only the pickers are set; nothing is searched until a test clicks btnfind.
void setRange(Tfrmpaperaccount &w, const QDate &from, const QDate &to)
{
    w.dtp_rq1->setDate(from);
    w.dtp_rq2->setDate(to);
}

// A click into the category box's text, its text taken away, then the keys
// typed: the way the keys really travel, to the combo box that keeps the focus.
void typeCategory(Tfrmpaperaccount &w, const QString &text)
{
    // A click at x 20 lands in the text part of the box, so the focus goes to the combo box.
    // Ctrl+A and Backspace then empty it, so a typed "\b" afterwards finds nothing to delete.
    UserInput::click(w.cmb_categ, {20, w.cmb_categ->height() / 2});
    QCOMPARE(QApplication::focusWidget(), w.cmb_categ);
    UserInput::key(Qt::Key_A, Qt::ControlModifier);
    UserInput::key(Qt::Key_Backspace);
    UserInput::type(text);
}

// Text an input method commits goes to the focus object, the combo box.
void commitText(const QString &text)
{
    // Only a commit string is set, with no preedit, as when an input method hands over a finished
    // word.
    QInputMethodEvent ime;
    ime.setCommitString(text);
    QApplication::sendEvent(QGuiApplication::focusObject(), &ime);
}

} // namespace

class StatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void newWindow()
    {
        TestDatabase db;
        addFixture(db);
        Tfrmpaperaccount w;
        w.show();
        QCOMPARE(w.windowTitle(), QString("业务统计"));
        QCOMPARE(w.size(), QSize(738, 589));
        QCOMPARE(w.dtp_rq1->date(), QDate::currentDate());
        QCOMPARE(w.dtp_rq2->date(), QDate::currentDate());
        // Six categories with the first one chosen; they match the six grouping cases below and
        // the list in the refusal message.
        QCOMPARE(w.cmb_categ->count(), 6);
        QCOMPARE(w.cmb_categ->itemText(5), QString("监理单位"));
        QCOMPARE(w.cmb_categ->currentIndex(), 0);
        QCOMPARE(w.cmb_categ->currentText(), QString("建设单位"));
        // Opening runs no search: the grid stays empty and the query inactive until btnfind is
        // clicked.
        QCOMPARE(w.DBGridEh1->rowCount(), 0);
        QVERIFY(!w.ADOQuery1->active());
        QWidget *focus = w.focusWidget();
        QVERIFY(focus && (focus == w.DBGridEh1 || w.DBGridEh1->isAncestorOf(focus)));

        // Each title cell is written as level:first-last:text. So "0:3-5:建筑面积" is a top title over
        // columns 3 to 5, and "1:5-5:地下" is a second-level title over column 5 alone.
        QStringList titles;
        for (const DataGrid::TitleCell &t : w.DBGridEh1->titleCells())
            titles << QString("%1:%2-%3:%4").arg(t.level).arg(t.first).arg(t.last).arg(t.text);
        QVERIFY2(titles.contains("0:3-5:建筑面积"), qPrintable(titles.join(", ")));
        QVERIFY(titles.contains("1:5-5:地下"));
        QVERIFY(titles.contains("0:1-1:业务宗数"));

        // The footer row is painted in the window colour, its sums in blue.
        QWidget *footer = nullptr;
        for (QWidget *c : w.DBGridEh1->findChildren<QWidget *>())
            if (c->inherits("FooterBar"))
                footer = c;
        QVERIFY(footer);
        const QImage shot = footer->grab().toImage();
        QCOMPARE(shot.pixelColor(shot.width() - 3, shot.height() / 2), w.palette().color(QPalette::Base));
    }

    // Every control of the panel stands at its place in the form's layout.
    void panelPositions()
    {
        TestDatabase db;
        Tfrmpaperaccount w;
        w.show();
        const struct {
            const char *name;
            QPoint pos;
            int width; // 0: sized to its text
        } places[] = {{"Label1", {8, 16}, 0},      {"dtp_rq1", {48, 16}, 105}, {"Label2", {152, 16}, 0},
                      {"dtp_rq2", {168, 16}, 105}, {"Label5", {288, 16}, 0},   {"cmb_categ", {360, 16}, 145},
                      {"btnfind", {560, 16}, 75},  {"btnclose", {640, 16}, 75}};
        for (const auto &p : places) {
            // Positions count from RzPanel1's corner, so each control's parent is checked to be
            // the panel before its position is compared.
            QWidget *c = child<QWidget>(w.RzPanel1, p.name);
            QVERIFY(c);
            QCOMPARE(c->parentWidget(), w.RzPanel1);
            QVERIFY2(c->pos() == p.pos, p.name);
            if (p.width)
                QVERIFY2(c->width() == p.width, p.name);
        }
    }

    // Tab steps from box to box (a date picker is one stop), Esc leaves the
    // window open and Enter presses the focused button.
    void panelKeys()
    {
        TestDatabase db;
        addFixture(db);
        Tfrmpaperaccount w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        setRange(w, QDate(2026, 3, 1), QDate(2026, 3, 31));
        QStringList walked;
        // Five Tabs from the grid walk the order shown, which is not left to right. btnfind comes
        // first, the buttons alternate with the date pickers, and each picker takes a single stop.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, QStringList({"btnfind", "dtp_rq1", "btnclose", "dtp_rq2", "cmb_categ"}));
        // Backtab retraces the same chain backwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.dtp_rq2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.btnclose);

        // Esc goes to btnclose, the focused button, and still does not close the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(w.isVisible());
        w.btnfind->setFocus();
        QTest::keyClick(w.btnfind, Qt::Key_Return);
        // Under the first category, March gives two groups, 甲公司 and 乙公司.
        QCOMPARE(w.DBGridEh1->rowCount(), 2);
        QVERIFY(w.isVisible());
    }

    void groupsByEachCategory_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("rows");
        const QString big = "2|300.50|115.25|93.00|22.25", one1 = "1|100.50|15.25|13.00|2.25",
                      rest = "2|250.25|100.00|80.00|20.00", bare = "1|50.25|0.00|0.00|0.00";
        QTest::newRow("建设单位") << 0 << QStringList{"乙公司|" + bare, "甲公司|" + big};
        // jsgm splits the permits differently. 多层 holds P1 and P3 (100.5 + 50.25 = 150.75, but
        // only P1's lines), and 高层 holds P2 alone.
        QTest::newRow("建设规模") << 1 << QStringList{"多层|2|150.75|15.25|13.00|2.25", "高层|1|200.00|100.00|80.00|20.00"};
        QTest::newRow("勘察单位") << 2 << QStringList{"勘一|" + big, "勘二|" + bare};
        QTest::newRow("设计单位") << 3 << QStringList{"设一|" + one1, "设二|" + rest};
        QTest::newRow("施工单位") << 4 << QStringList{"施一|" + big, "施二|" + bare};
        QTest::newRow("监理单位") << 5 << QStringList{"监一|" + one1, "监二|" + rest};
    }

    void groupsByEachCategory()
    {
        QFETCH(int, index);
        QFETCH(QStringList, rows);
        TestDatabase db;
        addFixture(db);
        Tfrmpaperaccount w;
        // The window is never shown; a click on btnfind searches all the same.
        setRange(w, QDate(2026, 3, 1), QDate(2026, 3, 31));
        w.cmb_categ->setCurrentIndex(index);
        w.btnfind->click();
        QStringList expected = rows;
        expected.sort();
        QCOMPARE(gridRows(w.DBGridEh1), expected);
        // Whatever the category, the footer adds up the permits of the range.
        QCOMPARE(footers(w.DBGridEh1), QStringList({"", "3", "350.75", "115.25", "93.00", "22.25"}));
        const QList<DataGrid::Column> &cols = w.DBGridEh1->columns();
        // Only the four sum columns, 2 to 5, are checked for right alignment.
        for (int c = 2; c < 6; ++c)
            QVERIFY(cols[c].footerAlignment & Qt::AlignRight);
    }

    void todayOnlyByDefault()
    {
        TestDatabase db;
        // Two permits are dated today and one each yesterday and tomorrow. With both pickers left
        // at today, only the first two count, so 甲 shows 2 permits and 1 + 1 = 2.00.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
        const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        int n = 0;
        for (const QString &d : {today, today, yesterday, tomorrow})
            db.exec("insert into sgxkz(bh,fzrq,jsdw,htjg) values(?,?,'甲',1)", {QString("N%1").arg(++n), d});
        Tfrmpaperaccount w;
        w.btnfind->click();
        QCOMPARE(gridRows(w.DBGridEh1), QStringList({"甲|2|2.00|0.00|0.00|0.00"}));
    }

    void typedTextCompletesToFirstItem()
    {
        TestDatabase db;
        addFixture(db);
        Tfrmpaperaccount w;
        w.show();
        setRange(w, QDate(2026, 3, 1), QDate(2026, 3, 31));
        // "施工" completes to the first item that begins with it. The completed rest "单位" stays
        // selected, so further typing replaces it.
        typeCategory(w, "施工");
        QCOMPARE(w.cmb_categ->currentText(), QString("施工单位"));
        QCOMPARE(w.cmb_categ->currentIndex(), 4);
        QCOMPARE(w.cmb_categ->lineEdit()->selectedText(), QString("单位"));
        w.btnfind->click();
        // gridRows sorts the rows, so this is the first sgdw value in that order, 施一, which shows
        // the completed category was used.
        QCOMPARE(gridRows(w.DBGridEh1).first().section('|', 0, 0), QString("施一"));

        // Among the six categories, only 设计单位 begins with "设".
        typeCategory(w, "设");
        QCOMPARE(w.cmb_categ->currentIndex(), 3);
        QCOMPARE(w.cmb_categ->currentText(), QString("设计单位"));

        // Text committed by an input method completes as well, also after a
        // Backspace that found nothing left to delete.
        typeCategory(w, "\b");
        // The text is already empty after Ctrl+A and Backspace, so the typed Backspace removes
        // nothing.
        QCOMPARE(w.cmb_categ->currentText(), QString());
        commitText(QStringLiteral("监理"));
        QCOMPARE(w.cmb_categ->currentIndex(), 5);
        QCOMPARE(w.cmb_categ->currentText(), QString("监理单位"));
    }

    void textThatNamesNoCategoryRunsNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // In each case the text ends up equal to no item, so the index becomes -1. Typed alone,
        // "勘" and "施工" would complete to a whole item.
        QTest::newRow("no item begins so") << "工程" << "工程";
        // Backspace and Delete take the completed rest back.
        QTest::newRow("completion taken back by Backspace") << "勘\b" << "勘";
        QTest::newRow("completion taken back by Delete") << "施工\x7f" << "施工";
    }

    void textThatNamesNoCategoryRunsNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TestDatabase db;
        addFixture(db);
        DialogRecorder dialogs;
        Tfrmpaperaccount w;
        w.show();
        setRange(w, QDate(2026, 3, 1), QDate(2026, 3, 31));
        // A first search fills the grid, so the test can see the refused search empty it again.
        w.btnfind->click();
        QCOMPARE(w.DBGridEh1->rowCount(), 2);
        typeCategory(w, typed);
        QCOMPARE(w.cmb_categ->currentText(), shown);
        QCOMPARE(w.cmb_categ->currentIndex(), -1);
        w.btnfind->click();
        // Exactly one message lists the six categories. No query runs: the query is left inactive
        // and the earlier rows are cleared.
        QCOMPARE(dialogs.texts(),
                 QStringList({"请从列表中选择统计分类：建设单位、建设规模、勘察单位、设计单位、施工单位、监理单位。"}));
        QVERIFY(!w.ADOQuery1->active());
        QCOMPARE(w.DBGridEh1->rowCount(), 0);

        // Choosing from the list again works.
        w.cmb_categ->setCurrentIndex(1);
        w.btnfind->click();
        QCOMPARE(w.DBGridEh1->rowCount(), 2);
        // The second search adds no message, so choosing from the list ends the refusal.
        QCOMPARE(dialogs.shown.size(), 1);
    }

    void startAfterEndGivesEmptyList()
    {
        TestDatabase db;
        addFixture(db);
        Tfrmpaperaccount w;
        // Start 31 March comes after end 1 March. The query still runs and stays active but
        // matches nothing, and the footers show a 0 count and 0.00 sums instead of blanks.
        setRange(w, QDate(2026, 3, 31), QDate(2026, 3, 1));
        w.btnfind->click();
        QVERIFY(w.ADOQuery1->active());
        QCOMPARE(w.DBGridEh1->rowCount(), 0);
        QCOMPARE(footers(w.DBGridEh1), QStringList({"", "0", "0.00", "0.00", "0.00", "0.00"}));
    }

    // Totals over many permits show the wait cursor at once and keep the
    // windows painted, with what they do once they run long.
    void longStatisticsShowItsWork()
    {
        TestDatabase db;
        // The recursive query adds 3000 permits, S-1 to S-3000, all dated 5 March. Their jsdw is
        // '单位' followed by i % 7, so they form seven groups, 单位0 to 单位6; 3000 = 7 × 428 + 4 gives
        // four groups of 429 and three of 428.
        db.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
                "insert into sgxkz(bh,fzrq,jsdw,htjg) select 'S-'||i,'2026-03-05','单位'||(i%7),1.5 from n");
        Tfrmpaperaccount w;
        w.show();
        setRange(w, QDate(2026, 3, 1), QDate(2026, 3, 31));
        ProgressWatch watch;
        w.btnfind->click();
        QCOMPARE(watch.seen, QString("正在统计…… wait"));
        QCOMPARE(w.DBGridEh1->rowCount(), 7);
        QCOMPARE(w.DBGridEh1->footerText(1), QString("3000"));
        // Once the click returns, no override cursor and no modal window are left behind.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void ctrlDelDeletesNothing()
    {
        TestDatabase db;
        addFixture(db);
        DialogRecorder dialogs;
        Tfrmpaperaccount w;
        w.show();
        setRange(w, QDate(2026, 3, 1), QDate(2026, 3, 31));
        w.btnfind->click();
        w.DBGridEh1->view()->setFocus();
        // Ctrl+Del on the grid shows one message and deletes nothing. The grid keeps its two
        // groups and the table all five permits, including the two outside March.
        QTest::keyClick(w.DBGridEh1->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.lastText().contains("不能在此删除"));
        QCOMPARE(w.DBGridEh1->rowCount(), 2);
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 5);
    }

    void menuCommandOpensWindow()
    {
        TestDatabase db;
        cur_uid = "admin";
        Tfrmmain main;
        main.show();
        QPointer<Tfrmpaperaccount> seen;
        // A zero-time single shot runs once an event loop turns. The test expects the window A32
        // opens to be the active modal window then; the shot checks it and closes it, so trigger()
        // can return.
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<Tfrmpaperaccount *>(QApplication::activeModalWidget());
            QVERIFY(seen);
            seen->btnclose->click();
        });
        main.A32->trigger();
        // Deferred deletes are delivered at once, so a window freed by deleteLater is gone before
        // the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!seen); // freed once closed
    }
};

PERMIT_TEST_MAIN(StatisticsTest)
#include "test_statistics.moc"
