// The permit entry window: opening in mode "add", the save with its checks,
// "新增", the alter path, the Enter chain and "附件".
#include "platform/datepicker.h"
#include "platform/numberbox.h"
#include "platform/reports.h"
#include "records/unitPaperAppend.h"
#include "records/unitpaperalter.h"
#include "shell/unitmain.h"
#include "records/unitsgxkz_fj.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using W = std::unique_ptr<TfrmPaperAppend>;

// Opened for the administrator, who holds every command.
W openWindow(const QString &mode)
{
    // The user is set before the window is built, and the mode only before show(), because show()
    // is where the mode takes effect: the add-mode test below sees "add" empty every box and
    // enable saving only once the window is shown.
    cur_uid = "admin";
    W w(new TfrmPaperAppend);
    appendmode = mode;
    w->show();
    return w;
}

// Shorthands over child<T>, so the tests name a box by its object name alone.
QLineEdit *edit(QWidget *w, const char *name) { return child<QLineEdit>(w, name); }
QComboBox *combo(QWidget *w, const char *name) { return child<QComboBox>(w, name); }
QPushButton *button(QWidget *w, const char *name) { return child<QPushButton>(w, name); }

// The four required fields and every other box, as a clerk would type them.
void fillPermit(QWidget *w, const QString &bh)
{
    edit(w, "edt_bh")->setText(bh);
    // The fixed date 2024-03-05 is what the save, alter and print tests later read back as
    // '2024-03-05' in fzrq.
    child<QDateEdit>(w, "dtp_fzrq")->setDate(QDate(2024, 3, 5));
    // setEditText puts free text into an editable combo without adding an item, so the pick list
    // keeps only what the dictionary loaded.
    combo(w, "cmb_jsdw")->setEditText("市建设局");
    combo(w, "cmb_gcmc")->setEditText("综合楼");
    combo(w, "cmb_jsdz")->setEditText("人民路1号");
}

// A snapshot of the enabled flags of the three buttons whose pattern tells a saved window from one
// still being edited.
struct Buttons {
    bool save, print, attach;
};
Buttons buttons(QWidget *w)
{
    return {button(w, "btnsave")->isEnabled(), button(w, "btnprint")->isEnabled(),
            button(w, "btneditattach")->isEnabled()};
}
// After a successful save only printing and the annex are open to the clerk; saving again is off.
bool savedState(QWidget *w)
{
    const Buttons b = buttons(w);
    return !b.save && b.print && b.attach;
}
// The exact opposite of every flag in savedState. A window that is built but not shown has all
// three off (see opensEmptyInAddMode), so it matches neither helper.
bool editingState(QWidget *w)
{
    const Buttons b = buttons(w);
    return b.save && !b.print && !b.attach;
}

// The order of both lists matters: loadForAlterFillsEveryBox compares the text boxes first and
// then the combos, against one list in this order.
const char *const kTextBoxes[] = {"edt_bh",        "edt_kcdwxmfzr", "edt_sjdwxmfzr", "edt_sgdwxmfzr",
                                  "edt_zjlgcs",    "edt_kgrq",      "edt_jgrq",      "edt_zjbh"};
const char *const kCombos[] = {"cmb_jsdw", "cmb_gcmc", "cmb_jsdz", "cmb_jsgm",
                               "cmb_kcdw", "cmb_sjdw", "cmb_sgdw", "cmb_jldw"};

// A combo counts as empty only with no text and no selected item, so a list left on an item fails
// even if that item's text were empty. The date must equal today and the price must be zero, as
// the add reset leaves them.
bool allEmpty(QWidget *w)
{
    for (const char *n : kTextBoxes)
        if (!edit(w, n)->text().isEmpty())
            return false;
    for (const char *n : kCombos)
        if (!combo(w, n)->currentText().isEmpty() || combo(w, n)->currentIndex() != -1)
            return false;
    return child<QPlainTextEdit>(w, "mem_bz")->toPlainText().isEmpty()
           && child<QDateEdit>(w, "dtp_fzrq")->date() == QDate::currentDate()
           && child<NumericEdit>(w, "edt_htjg")->value() == 0;
}

// The text a data box holds, whatever its kind.
QString boxText(QWidget *w, const QString &name)
{
    // The box is looked up by name, tried as a combo and then as a multi-line memo; any other kind
    // is read as a QLineEdit. The print test uses it to compare a box before and after typing.
    QWidget *box = w->findChild<QWidget *>(name);
    if (auto *c = qobject_cast<QComboBox *>(box))
        return c->currentText();
    if (auto *m = qobject_cast<QPlainTextEdit *>(box))
        return m->toPlainText();
    return qobject_cast<QLineEdit *>(box)->text();
}

} // namespace

class PaperAppendTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before every test function. Only the mode and the cid are reset here, so
    // each test that needs a user sets cur_uid itself.
    void init()
    {
        appendmode.clear();
        appendcid.clear();
    }

    void opensEmptyInAddMode()
    {
        TestDatabase db;
        cur_uid = "admin";
        cur_ime = "拼音";
        // The sort values 2, 1, 3 differ from the insertion order, so the check further down
        // proves the pick list follows sort and not row order.
        for (auto [sort, val] : {std::pair{2, "乙公司"}, {1, "甲公司"}, {3, "丙公司"}})
            db.exec("insert into cfgdict(categ,sort,itemval) values('建设单位',?,?)", {sort, val});
        // One entry in a second category gives cmb_jldw a count of 1, while categories with no
        // entries stay at 0.
        db.exec("insert into cfgdict(categ,sort,itemval) values('监理单位',1,'监理一')");
        DialogRecorder dialogs;

        // The window is built but not shown, so the checks up to the mode change see only what the
        // constructor leaves: all three state buttons off, with new and design on.
        W w(new TfrmPaperAppend);
        QCOMPARE(w->windowTitle(), QString("新增缮证"));
        QCOMPARE(formSize(w.get()), QSize(1104, 658));
        QVERIFY(!buttons(w.get()).save && !buttons(w.get()).print && !buttons(w.get()).attach);
        QVERIFY(button(w.get(), "btnadd")->isEnabled() && button(w.get(), "btndesign")->isEnabled());
        // The price box shows two decimals even before any value is set.
        QCOMPARE(child<NumericEdit>(w.get(), "edt_htjg")->text(), QString("0.00"));

        // Pick lists in the dictionary's order; a category without entries stays empty.
        QStringList items;
        for (int i = 0; i < combo(w.get(), "cmb_jsdw")->count(); ++i)
            items << combo(w.get(), "cmb_jsdw")->itemText(i);
        QCOMPARE(items, QStringList({"甲公司", "乙公司", "丙公司"}));
        QCOMPARE(combo(w.get(), "cmb_jldw")->count(), 1);
        QCOMPARE(combo(w.get(), "cmb_gcmc")->count(), 0);
        QCOMPARE(combo(w.get(), "cmb_jsdw")->maxVisibleItems(), 20);

        // The operator's input method on exactly these sixteen boxes.
        const QStringList withIme = {"edt_bh",   "cmb_jsdw", "cmb_gcmc",      "cmb_jsdz",      "cmb_jsgm",
                                     "cmb_kcdw", "cmb_sjdw", "cmb_sgdw",      "cmb_jldw",      "edt_kcdwxmfzr",
                                     "edt_sjdwxmfzr", "edt_sgdwxmfzr", "edt_zjlgcs", "edt_kgrq", "edt_jgrq",
                                     "mem_bz"};
        for (const QString &n : withIme)
            QCOMPARE(InputMethods::assigned(w->findChild<QWidget *>(n)), QString("拼音"));
        // These three boxes take digits and dates, so no input method is assigned to them at all:
        // assigned() returns an empty string.
        for (const char *n : {"edt_htjg", "dtp_fzrq", "edt_zjbh"})
            QCOMPARE(InputMethods::assigned(w->findChild<QWidget *>(n)), QString());

        // The mode is set after construction and before show, as openWindow does; show() in "add"
        // then resets every box and enables saving.
        appendmode = "add";
        w->show();
        QVERIFY(allEmpty(w.get()));
        // The empty issue date is today, shown in the locale's short format.
        QCOMPARE(child<QDateEdit>(w.get(), "dtp_fzrq")->text(), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        QCOMPARE(child<NumericEdit>(w.get(), "edt_htjg")->text(), QString("0.00"));
        QCOMPARE(w->focusWidget(), edit(w.get(), "edt_bh"));
        QVERIFY(editingState(w.get()));
        QVERIFY(dialogs.shown.isEmpty());

        // Another mode leaves the window as the opener prepared it.
        W alter(new TfrmPaperAppend);
        // In any other mode, show() leaves text typed beforehand and keeps saving disabled; the
        // opener is expected to enable it, as alterPath does by hand.
        appendmode = "alter";
        edit(alter.get(), "edt_bh")->setText("X-1");
        alter->show();
        QCOMPARE(edit(alter.get(), "edt_bh")->text(), QString("X-1"));
        QVERIFY(!buttons(alter.get()).save);
    }

    void mainMenuOpensNewPermit()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        cur_uid = "admin";
        Tfrmmain main;
        main.show();
        // Starting from "alter" proves that the menu action itself sets the mode to "add".
        appendmode = "alter";
        QPointer<TfrmPaperAppend> opened;
        bool ready = false;
        // trigger() does not return until the modal window closes, so the check runs from a zero
        // timer inside the modal loop. A failed QVERIFY there only leaves the lambda, which is why
        // the result is carried out in ready and checked after trigger.
        QTimer::singleShot(0, [&] {
            opened = qobject_cast<TfrmPaperAppend *>(QApplication::activeModalWidget());
            QVERIFY(opened);
            // The window opened from the menu is also the one held in the global frmPaperAppend.
            QCOMPARE(frmPaperAppend, opened.data());
            ready = allEmpty(opened) && editingState(opened) && appendmode == "add";
            button(opened, "btnclose")->click();
        });
        main.A21->trigger();
        QVERIFY(ready);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void requiredFields_data()
    {
        // The checks run in this column order, and the first failing field decides the message and
        // the focus: with all four empty, only the number is reported.
        QTest::addColumn<QStringList>("values"); // bh, jsdw, gcmc, jsdz
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << "施工许可证编号不能为空！" << "edt_bh";
        // A number of blanks and a tab counts as empty, as does an owner of spaces or a
        // single-space project name.
        QTest::newRow("number blanks only") << QStringList{" \t ", "甲", "乙", "丙"} << "施工许可证编号不能为空！" << "edt_bh";
        QTest::newRow("owner empty") << QStringList{"A-1", "", "", ""} << "建设单位不能为空！" << "cmb_jsdw";
        QTest::newRow("owner blanks") << QStringList{"A-1", "   ", "乙", "丙"} << "建设单位不能为空！" << "cmb_jsdw";
        QTest::newRow("project empty") << QStringList{"A-1", "甲", " ", "丙"} << "工程名称不能为空！" << "cmb_gcmc";
        QTest::newRow("address empty") << QStringList{"A-1", "甲", "乙", ""} << "建设地址不能为空！" << "cmb_jsdz";
    }
    void requiredFields()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        edit(w.get(), "edt_bh")->setText(values[0]);
        combo(w.get(), "cmb_jsdw")->setEditText(values[1]);
        combo(w.get(), "cmb_gcmc")->setEditText(values[2]);
        combo(w.get(), "cmb_jsdz")->setEditText(values[3]);
        // The focus is moved away first, so the focus check proves that the refused save moves it
        // back to the failing box.
        edit(w.get(), "edt_zjbh")->setFocus();
        button(w.get(), "btnsave")->click();

        QCOMPARE(dialogs.texts(), QStringList{message});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
        QCOMPARE(dialogs.shown[0].caption, QString("提示"));
        QCOMPARE(w->focusWidget()->objectName(), focus);
        QVERIFY(editingState(w.get()));
        // A refused save writes no row and leaves the window in the editing state.
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 0);
    }

    void addStoresRowAsTyped()
    {
        TestDatabase db;
        cur_xm = "张三";
        DialogRecorder dialogs;
        W w = openWindow("add");
        // A full-width blank is text; blanks and the apostrophe are stored as typed.
        fillPermit(w.get(), " A'001 ");
        // An ideographic (full-width) space is not treated as blank by the required check, so this
        // address passes and is stored.
        combo(w.get(), "cmb_jsdz")->setEditText("　");
        // 1234.567 becomes 1234.57 in a two-decimal box, and that rounded figure is what gets
        // stored as a real.
        child<NumericEdit>(w.get(), "edt_htjg")->setValue(1234.567);
        combo(w.get(), "cmb_sgdw")->setEditText("建工集团");
        edit(w.get(), "edt_kgrq")->setText("2024年3月");
        child<QPlainTextEdit>(w.get(), "mem_bz")->setPlainText("第一行\n第二行");
        edit(w.get(), "edt_zjbh")->setText("ZJ-9");
        button(w.get(), "btnsave")->click();

        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(savedState(w.get()));
        // A save does not change the mode; it stays "add".
        QCOMPARE(appendmode, QString("add"));
        QCOMPARE(edit(w.get(), "edt_bh")->text(), QString(" A'001 "));

        // Columns 0 to 11 are the typed values and the operator, 12 to 20 are the nine boxes left
        // untouched, and 21 is the save time.
        const auto rows = db.rows("select bh,fzrq,jsdw,gcmc,jsdz,htjg,typeof(htjg),sgdw,kgrq,bz,zjbh,czy,"
                                  "jsgm,kcdw,sjdw,jldw,kcdwxmfzr,sjdwxmfzr,sgdwxmfzr,zjlgcs,jgrq,czsj from sgxkz");
        QCOMPARE(rows.size(), 1);
        const QVariantList &r = rows[0];
        QCOMPARE(r[0].toString(), QString(" A'001 "));
        QCOMPARE(r[1].toString(), QString("2024-03-05"));
        QCOMPARE(r[2].toString(), QString("市建设局"));
        QCOMPARE(r[4].toString(), QString("　"));
        QCOMPARE(r[5].toDouble(), 1234.57); // the price as the box shows it
        QCOMPARE(r[6].toString(), QString("real"));
        QCOMPARE(r[7].toString(), QString("建工集团"));
        QCOMPARE(r[8].toString(), QString("2024年3月"));
        // A line break in the remarks is stored as CR LF.
        QCOMPARE(r[9].toString(), QString("第一行\r\n第二行"));
        QCOMPARE(r[10].toString(), QString("ZJ-9"));
        // The operator column takes cur_xm, the current user's name.
        QCOMPARE(r[11].toString(), QString("张三"));
        // The untouched boxes are stored as empty strings, never as NULL.
        for (int i = 12; i <= 20; ++i) {
            QVERIFY2(!r[i].isNull(), qPrintable(QString::number(i)));
            QCOMPARE(r[i].toString(), QString(""));
        }
        QVERIFY(!r[21].toString().isEmpty());

        // The stored permit cannot be stored again from this window.
        QVERIFY(!buttons(w.get()).save);
    }

    void duplicateNumberRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("same") << "B-1";
        // The number check ignores letter case, so "b-1" clashes with the stored "B-1".
        QTest::newRow("other letter case") << "b-1";
    }
    void duplicateNumberRefused()
    {
        QFETCH(QString, typed);
        TestDatabase db;
        db.exec("insert into sgxkz(bh,jsdw,gcmc,jsdz,czy) values('B-1','旧','旧','旧','李四')");
        DialogRecorder dialogs;
        W w = openWindow("add");
        fillPermit(w.get(), typed);
        edit(w.get(), "edt_zjbh")->setFocus();
        button(w.get(), "btnsave")->click();
        QCOMPARE(dialogs.texts(), QStringList{"保存失败，该编号已经存在，请重新输入编号！"});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
        QCOMPARE(w->focusWidget(), edit(w.get(), "edt_bh"));
        QVERIFY(editingState(w.get()));
        // The refusal leaves both the row count and the old row's values as they were.
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 1);
        QCOMPARE(db.scalar("select jsdw from sgxkz").toString(), QString("旧"));
    }

    void newPermitQuestion()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        const QString question = "您编辑的内容还没有保存，是否先进行保存？";

        // Cancel: nothing saved, the boxes emptied.
        fillPermit(w.get(), "Q-1");
        // The first question is answered Cancel, which here means discard: nothing is saved, yet
        // the boxes are still emptied.
        dialogs.answers = {Dialogs::Answer::Cancel};
        button(w.get(), "btnadd")->click();
        QCOMPARE(dialogs.texts(), QStringList{question});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Question);
        // The question offers OK and Cancel.
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::OkCancel);
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 0);
        QVERIFY(allEmpty(w.get()));
        QVERIFY(editingState(w.get()));
        QCOMPARE(w->focusWidget(), edit(w.get(), "edt_bh"));

        // OK: saved first, then emptied for the next permit.
        dialogs.clear();
        fillPermit(w.get(), "Q-2");
        button(w.get(), "btnadd")->click();
        QCOMPARE(dialogs.texts(), QStringList{question});
        QCOMPARE(db.scalar("select bh from sgxkz").toString(), QString("Q-2"));
        QVERIFY(allEmpty(w.get()));
        QVERIFY(editingState(w.get()));

        // OK while the save refuses: its message, and what was typed stays
        // with the focus in the refused box.
        dialogs.clear();
        // Only the owner is filled, so after OK the save refuses on the number. Both messages
        // appear in order, the owner text stays, and the window stays in add mode with one row.
        combo(w.get(), "cmb_jsdw")->setEditText("只填了建设单位");
        button(w.get(), "btnadd")->click();
        QCOMPARE(dialogs.texts(), QStringList({question, "施工许可证编号不能为空！"}));
        QCOMPARE(combo(w.get(), "cmb_jsdw")->currentText(), QString("只填了建设单位"));
        QCOMPARE(w->focusWidget(), edit(w.get(), "edt_bh"));
        QVERIFY(editingState(w.get()));
        QCOMPARE(appendmode, QString("add"));
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 1);
        combo(w.get(), "cmb_jsdw")->setEditText(QString());

        // After a successful save "新增" asks nothing.
        dialogs.clear();
        fillPermit(w.get(), "Q-3");
        // Once a save has succeeded there is nothing unsaved, so 新增 clears the window without
        // asking; the table then holds Q-2 and Q-3.
        button(w.get(), "btnsave")->click();
        QVERIFY(savedState(w.get()));
        button(w.get(), "btnadd")->click();
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(allEmpty(w.get()));
        QVERIFY(editingState(w.get()));
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 2);
    }

    // The alter window opens this window for operators who may alter but
    // not add: "新增" there starts a new permit only with 新增缮证 (A21),
    // by the rule of the main menu.
    void newPermitNeedsTheNewPermitRight_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("qx");
        QTest::addColumn<bool>("allowed");
        // qx is a comma-led list of command codes. The admin user is allowed even with an empty
        // list, as openWindow's comment says.
        QTest::newRow("without A21") << "wang" << ",A20,A22" << false;
        QTest::newRow("nothing granted") << "li" << "" << false;
        QTest::newRow("holds A21") << "wang" << ",A20,A21,A22" << true;
        QTest::newRow("admin") << "admin" << "" << true;
    }
    void newPermitNeedsTheNewPermitRight()
    {
        QFETCH(QString, uid);
        QFETCH(QString, qx);
        QFETCH(bool, allowed);
        TestDatabase db;
        // K-1 is dated today, so the alter window's search finds it on btnfind.
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz) values('K-1',?,'OWNER','PROJECT','ADDRESS')",
                {QDate::currentDate().toString(Qt::ISODate)});
        cur_uid = uid;
        cur_qx = qx;
        DialogRecorder dialogs;
        // This single answer meets the question that 新增 asks in the allowed rows; in the refused
        // rows no question is asked at all.
        dialogs.answers = {Dialogs::Answer::Cancel}; // do not save the altered permit first
        Tfrmpaperalter alter;
        alter.show();
        QTest::mouseClick(alter.btnfind, Qt::LeftButton);
        QStringList seen;
        // The handler is registered before btnalter, because that click opens this window modally
        // and blocks until it closes.
        onModal<TfrmPaperAppend>([&](TfrmPaperAppend *w) {
            QTest::mouseClick(w->btnadd, Qt::LeftButton);
            // Records the mode and the number right after 新增: "add" with an empty number when
            // allowed, "alter" with K-1 kept when refused.
            seen << appendmode << w->edt_bh->text();
            if (allowed) {
                QTest::mouseClick(w->edt_bh, Qt::LeftButton);
                // The five entries follow the Enter chain from the number: K-2, nothing for the
                // date (today stays), then owner, project and address.
                for (const char *typed : {"K-2", "", "NEW OWNER", "NEW PROJECT", "NEW ADDRESS"}) {
                    QTest::keyClicks(QApplication::focusWidget(), typed);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                }
            }
            // 保存 is pressed in both cases; when allowed it stores a second permit, otherwise it
            // saves K-1 over itself with no change.
            QTest::mouseClick(w->btnsave, Qt::LeftButton);
        });
        QTest::mouseClick(alter.btnalter, Qt::LeftButton);

        if (allowed) {
            QCOMPARE(seen, QStringList({"add", ""}));
            QCOMPARE(dialogs.texts(), QStringList{"您编辑的内容还没有保存，是否先进行保存？"});
            QCOMPARE(db.rows("select bh,jsdw from sgxkz order by bh"),
                     QList<QVariantList>({{"K-1", "OWNER"}, {"K-2", "NEW OWNER"}}));
        } else {
            // Refused with the reason; the permit being altered stays on
            // screen, and 保存 stores it, not a new one.
            QCOMPARE(seen, QStringList({"alter", "K-1"}));
            // Only the right message appears, with no save question, so the right is checked
            // before the window asks about unsaved input.
            QCOMPARE(dialogs.texts(), QStringList{"您没有新增缮证的权限！"});
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QCOMPARE(db.rows("select bh,jsdw from sgxkz"), QList<QVariantList>({{"K-1", "OWNER"}}));
        }
    }

    void alterPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("number kept") << "C-1";
        QTest::newRow("number changed") << "C-2";
        // Changing only the letter case of its own number is allowed, because the duplicate check
        // skips the permit being altered.
        QTest::newRow("letter case only") << "c-1";
    }
    void alterPath()
    {
        QFETCH(QString, typed);
        TestDatabase db;
        cur_xm = "张三";
        // C-1 has two annex lines and D-1 has one, so the test can show that only lines of the
        // altered permit are rewritten.
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,czy) values('C-1','2023-01-01','旧','旧','旧','李四')");
        db.exec("insert into sgxkz(bh,jsdw,gcmc,jsdz,czy) values('D-1','别家','别家','别家','李四')");
        for (const char *bh : {"C-1", "C-1", "D-1"})
            db.exec("insert into sgxkz_fj(bh,jsdw,gcmc,jsdz,jsdwxmfzr,xh,bz) values(?,'旧','旧','旧','王五',1,'旧')", {bh});
        const qint64 cid = db.scalar("select cid from sgxkz where bh='C-1'").toLongLong();

        DialogRecorder dialogs;
        W w(new TfrmPaperAppend);
        // The globals are set as the alter window sets them before show, and saving is enabled by
        // hand as that window leaves it.
        appendmode = "alter";
        appendcid = QString::number(cid);
        fillPermit(w.get(), typed);
        child<QPlainTextEdit>(w.get(), "mem_bz")->setPlainText("改\n过");
        button(w.get(), "btnsave")->setEnabled(true); // as the alter opener leaves it
        w->show();
        button(w.get(), "btnsave")->click();

        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(savedState(w.get()));
        QCOMPARE(appendmode, QString("alter"));
        const auto permit = db.rows("select bh,fzrq,jsdw,bz,czy from sgxkz where cid=?", {cid});
        QCOMPARE(permit[0][0].toString(), typed);
        QCOMPARE(permit[0][1].toString(), QString("2024-03-05"));
        QCOMPARE(permit[0][2].toString(), QString("市建设局"));
        QCOMPARE(permit[0][3].toString(), QString("改\r\n过"));
        // The operator column is not replaced by cur_xm on an alter.
        QCOMPARE(permit[0][4].toString(), QString("李四")); // the operator who entered it
        // Its annex lines follow the number and take the new values.
        const auto lines = db.rows("select bh,jsdw,gcmc,jsdz,bz,jsdwxmfzr from sgxkz_fj where jsdw='市建设局'");
        // Both C-1 lines now carry the new owner, so the count is 2. jsdwxmfzr, which has no box
        // in this window, keeps each line's own value.
        QCOMPARE(lines.size(), 2);
        for (const auto &l : lines) {
            QCOMPARE(l[0].toString(), typed);
            QCOMPARE(l[3].toString(), QString("人民路1号"));
            QCOMPARE(l[4].toString(), QString("改\r\n过"));
            QCOMPARE(l[5].toString(), QString("王五"));
        }
        // D-1's line still has its old owner.
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where bh='D-1' and jsdw='旧'").toInt(), 1);
    }

    void alterRefusals()
    {
        TestDatabase db;
        db.exec("insert into sgxkz(bh,jsdw,gcmc,jsdz) values('C-1','旧','旧','旧')");
        db.exec("insert into sgxkz(bh,jsdw,gcmc,jsdz) values('D-1','别家','别家','别家')");
        const qint64 cid = db.scalar("select cid from sgxkz where bh='C-1'").toLongLong();
        DialogRecorder dialogs;
        W w(new TfrmPaperAppend);
        appendmode = "alter";
        button(w.get(), "btnsave")->setEnabled(true);
        w->show();

        // Another permit's number, in any letter case.
        appendcid = QString::number(cid);
        // Another permit's number is refused in any letter case, and the focus goes back to the
        // number box.
        fillPermit(w.get(), "d-1");
        button(w.get(), "btnsave")->click();
        QCOMPARE(dialogs.texts(), QStringList{"保存失败，该编号已经存在，请重新输入编号！"});
        QCOMPARE(w->focusWidget(), edit(w.get(), "edt_bh"));
        QVERIFY(editingState(w.get()));

        // A permit removed meanwhile: told so, nothing written, buttons as they were.
        for (const QString &gone : {QString("999"), QString(), QString("x")}) {
            dialogs.clear();
            appendcid = gone;
            fillPermit(w.get(), "C-9");
            button(w.get(), "btnsave")->click();
            QCOMPARE(dialogs.texts(), QStringList{"保存失败，该许可证已不存在！"});
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QVERIFY(editingState(w.get()));
        }
        // Neither permit changed, through every refusal above.
        QCOMPARE(db.scalar("select group_concat(bh||jsdw, ',') from sgxkz").toString(), QString("C-1旧,D-1别家"));
    }

    void alterIsAllOrNothing()
    {
        TestDatabase db;
        db.exec("insert into sgxkz(bh,jsdw,gcmc,jsdz) values('C-1','旧','旧','旧')");
        db.exec("insert into sgxkz_fj(bh,jsdw,xh) values('C-1','旧',1)");
        // The trigger makes every update of an annex line fail, so the save breaks partway
        // through.
        db.exec("create trigger fj_fails before update on sgxkz_fj begin select raise(abort, '附件行写入失败'); end");
        DialogRecorder dialogs;
        W w(new TfrmPaperAppend);
        appendmode = "alter";
        appendcid = db.scalar("select cid from sgxkz").toString();
        button(w.get(), "btnsave")->setEnabled(true);
        w->show();
        fillPermit(w.get(), "C-2");
        button(w.get(), "btnsave")->click();

        QCOMPARE(dialogs.shown.size(), 1);
        // The database error is shown as an error box that carries the trigger's text.
        QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::ErrorBox);
        QVERIFY(dialogs.shown[0].text.contains("附件行写入失败"));
        QVERIFY(editingState(w.get()));
        // The permit keeps its old number together with its lines.
        QCOMPARE(db.scalar("select bh||jsdw from sgxkz").toString(), QString("C-1旧"));
        QCOMPARE(db.scalar("select bh from sgxkz_fj").toString(), QString("C-1"));
    }

    // Another copy of the program changes the permit between this window's
    // read and its save: nothing is written, the clerk is told which permit,
    // and the boxes keep what was typed. A change to the permit's lines (its
    // totals) or to another permit does not stop the save.
    void alterOfAPermitChangedMeanwhile_data()
    {
        QTest::addColumn<QString>("meanwhile"); // the other copy's statement
        QTest::addColumn<bool>("refused");
        QTest::newRow("another field") << "update sgxkz set gcmc='别人的工程' where bh='C-1'" << true;
        QTest::newRow("the field typed here") << "update sgxkz set jsdw='别人的单位' where bh='C-1'" << true;
        // The comparison with the loaded row is exact: a change of letter case alone still counts
        // as a change.
        QTest::newRow("letter case only") << "update sgxkz set zjbh='z-1' where bh='C-1'" << true;
        QTest::newRow("the price") << "update sgxkz set htjg=12.6 where bh='C-1'" << true;
        // New annex lines or a change to another permit do not count as a change to this permit's
        // own row.
        QTest::newRow("a line of its annex")
            << "insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up) values('C-1',1,'楼',5,5)" << false;
        QTest::newRow("another permit") << "update sgxkz set gcmc='别人的工程' where bh='D-1'" << false;
    }
    void alterOfAPermitChangedMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, refused);
        TestDatabase db;
        cur_uid = "admin";
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,htjg,zjbh) values('C-1','2024-03-05','旧单位','旧工程','旧地址',12.5,'Z-1')");
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz) values('D-1','2024-03-05','别家','别家','别家')");
        const qint64 cid = db.scalar("select cid from sgxkz where bh='C-1'").toLongLong();
        DialogRecorder dialogs;
        W w(new TfrmPaperAppend);
        // loadForAlter reads the row into the boxes and, as loadForAlterFillsEveryBox shows,
        // switches the globals to alter mode for this cid.
        QVERIFY(w->loadForAlter(cid));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The other copy writes after the load and before the clerk types, so the window holds
        // values that are now stale.
        db.execElsewhere(meanwhile);
        // This snapshot already holds the other copy's write; a refused save must leave the table
        // exactly like it.
        const auto before = db.rows("select * from sgxkz order by cid");
        // The click, End and the typed character append to the loaded owner, giving 旧单位改.
        UserInput::click(combo(w.get(), "cmb_jsdw"));
        UserInput::key(Qt::Key_End);
        UserInput::type("改");
        UserInput::click(button(w.get(), "btnsave"));

        if (refused) {
            QCOMPARE(dialogs.texts(), QStringList{"保存失败，编号为“C-1”的许可证已被其他用户修改，请关闭后重新打开！"});
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QVERIFY(editingState(w.get()));
            QCOMPARE(combo(w.get(), "cmb_jsdw")->currentText(), QString("旧单位改"));
            QCOMPARE(db.rows("select * from sgxkz order by cid"), before);
        } else {
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('\n')));
            QVERIFY(savedState(w.get()));
            QCOMPARE(db.scalar("select jsdw from sgxkz where cid=?", {cid}).toString(), QString("旧单位改"));
            QCOMPARE(db.scalar("select count(*) from sgxkz where gcmc='别人的工程'").toInt(),
                     meanwhile.contains("D-1") ? 1 : 0);
        }
    }

    // Copies A and B open one permit for 修改. A changes 工程名称 and saves;
    // B, opened before, changes 建设单位 and saves afterwards: B is told, and
    // A's change stays. Opened again, B's window saves its change over A's.
    void twoCopiesSaveDifferentFieldsOfOnePermit()
    {
        TestDatabase db;
        cur_uid = "admin";
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz) values('C-1','2024-03-05','旧单位','旧工程','旧地址')");
        const qint64 cid = db.scalar("select cid from sgxkz").toLongLong();
        DialogRecorder dialogs;
        W a(new TfrmPaperAppend), b(new TfrmPaperAppend);
        QVERIFY(a->loadForAlter(cid));
        // Both windows load before either one saves, so B keeps the row as it was before A's save.
        QVERIFY(b->loadForAlter(cid));
        a->show();
        b->show();

        combo(a.get(), "cmb_gcmc")->setEditText("A的工程");
        UserInput::click(button(a.get(), "btnsave"));
        QVERIFY(savedState(a.get()));
        combo(b.get(), "cmb_jsdw")->setEditText("B的单位");
        UserInput::click(button(b.get(), "btnsave"));
        QCOMPARE(dialogs.texts(), QStringList{"保存失败，编号为“C-1”的许可证已被其他用户修改，请关闭后重新打开！"});
        QVERIFY(editingState(b.get()));
        // B is refused even though it changed a different field; the row keeps A's project and the
        // old owner.
        QCOMPARE(db.rows("select jsdw,gcmc from sgxkz"), (QList<QVariantList>{{"旧单位", "A的工程"}}));

        dialogs.clear();
        W again(new TfrmPaperAppend);
        // A freshly loaded window sees A's row, so its save goes through and both changes end up
        // stored together.
        QVERIFY(again->loadForAlter(cid));
        again->show();
        combo(again.get(), "cmb_jsdw")->setEditText("B的单位");
        UserInput::click(button(again.get(), "btnsave"));
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.rows("select jsdw,gcmc from sgxkz"), (QList<QVariantList>{{"B的单位", "A的工程"}}));
    }

    // A price stored with more decimals than the box shows stays as stored
    // when the clerk does not touch the box; a typed price is stored.
    void alterKeepsAStoredPriceTheBoxRounds_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("typed"); // empty: the box is left alone
        QTest::addColumn<double>("saved");
        // The box shows two decimals, so neither 1.005 nor 12.3456 can be shown exactly; left
        // untouched, the stored figure must survive a save.
        QTest::newRow("three decimals") << 1.005 << "" << 1.005;
        QTest::newRow("four decimals") << 12.3456 << "" << 12.3456;
        QTest::newRow("typed over") << 1.005 << "2.5" << 2.5;
    }
    void alterKeepsAStoredPriceTheBoxRounds()
    {
        QFETCH(double, stored);
        QFETCH(QString, typed);
        QFETCH(double, saved);
        TestDatabase db;
        cur_uid = "admin";
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,htjg) values('C-1','2024-03-05','旧','旧','旧',?)", {stored});
        DialogRecorder dialogs;
        W w(new TfrmPaperAppend);
        QVERIFY(w->loadForAlter(db.scalar("select cid from sgxkz").toLongLong()));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        if (!typed.isEmpty()) {
            UserInput::click(child<NumericEdit>(w.get(), "edt_htjg"));
            // Ctrl+A selects the whole price, so the typed text replaces it.
            UserInput::key(Qt::Key_A, Qt::ControlModifier);
            UserInput::type(typed);
        }
        // Changing the owner gives the save something to write, whether or not the price was
        // touched.
        UserInput::click(combo(w.get(), "cmb_jsdw"));
        UserInput::type("改");
        UserInput::click(button(w.get(), "btnsave"));
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.scalar("select htjg from sgxkz").toDouble(), saved);
    }

    void loadForAlterFillsEveryBox()
    {
        TestDatabase db;
        cur_xm = "张三";
        db.exec("insert into cfgdict(categ,sort,itemval) values('建设单位',1,'市建设局')");
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,htjg,kcdw,sjdw,sgdw,jldw,kcdwxmfzr,sjdwxmfzr,"
                "sgdwxmfzr,zjlgcs,kgrq,jgrq,bz,zjbh,czy) values('C-1','2023-06-07','市建设局','综合楼','人民路1号',"
                "'三层',12.5,'勘察','设计','施工','监理','甲','乙','丙','丁','五月','十月','一行\r\n二行','Z-1','李四')");
        const qint64 cid = db.scalar("select cid from sgxkz").toLongLong();
        DialogRecorder dialogs;
        W w(new TfrmPaperAppend);
        // The mode starts as "add" to prove that loadForAlter itself switches to "alter" and
        // records the cid.
        appendmode = "add";
        QVERIFY(w->loadForAlter(cid));
        w->show(); // showing in mode alter keeps what was loaded
        QCOMPARE(appendmode, QString("alter"));
        QCOMPARE(appendcid, QString::number(cid));
        QVERIFY(editingState(w.get()));

        QStringList shown;
        for (const char *n : kTextBoxes)
            shown << edit(w.get(), n)->text();
        for (const char *n : kCombos)
            shown << combo(w.get(), n)->currentText();
        // Eight text boxes and then eight combos, in the order of the two name lists.
        QCOMPARE(shown, (QStringList{"C-1", "甲", "乙", "丙", "丁", "五月", "十月", "Z-1", "市建设局", "综合楼",
                                     "人民路1号", "三层", "勘察", "设计", "施工", "监理"}));
        QCOMPARE(child<QDateEdit>(w.get(), "dtp_fzrq")->date(), QDate(2023, 6, 7));
        QCOMPARE(child<NumericEdit>(w.get(), "edt_htjg")->value(), 12.5);
        // The stored CR LF appears as a plain line break in the memo.
        QCOMPARE(child<QPlainTextEdit>(w.get(), "mem_bz")->toPlainText(), QString("一行\n二行"));

        // Saved unchanged, the permit stays as it was, its operator included.
        const auto before = db.rows("select * from sgxkz");
        button(w.get(), "btnsave")->click();
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(savedState(w.get()));
        QCOMPARE(db.rows("select * from sgxkz"), before);

        // A permit that is gone loads nothing and leaves the window as it was.
        W other(new TfrmPaperAppend);
        appendmode = "add";
        appendcid.clear();
        // With no row for cid + 1, loading fails and leaves the mode, the cid and the boxes as
        // they were.
        QVERIFY(!other->loadForAlter(cid + 1));
        QCOMPARE(appendmode, QString("add"));
        QVERIFY(allEmpty(other.get()));
    }

    void otherModeSavesNothing()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        W w(new TfrmPaperAppend);
        appendmode = "Add"; // modes compare exactly
        button(w.get(), "btnsave")->setEnabled(true);
        w->show();
        fillPermit(w.get(), "M-1");
        button(w.get(), "btnsave")->click();
        QVERIFY(dialogs.shown.isEmpty());
        // In an unknown mode the save does nothing: no message, no row, and saving stays enabled.
        QVERIFY(editingState(w.get()));
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 0);
    }

    void enterChain_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Shift, Ctrl and the keypad Enter must all move the focus on, just as a plain Enter does.
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    }
    void enterChain()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        const QStringList chain = {"edt_bh",        "dtp_fzrq",      "cmb_jsdw",      "cmb_gcmc",   "cmb_jsdz",
                                   "cmb_jsgm",      "edt_htjg",      "cmb_kcdw",      "cmb_sjdw",   "cmb_sgdw",
                                   "cmb_jldw",      "edt_kcdwxmfzr", "edt_sjdwxmfzr", "edt_sgdwxmfzr",
                                   "edt_zjlgcs",    "edt_kgrq",      "edt_jgrq",      "mem_bz"};
        // Each box in the chain is focused and sent the key; the focus must land on the next name.
        // mem_bz is only ever a target here.
        for (int i = 0; i + 1 < chain.size(); ++i) {
            QWidget *from = w->findChild<QWidget *>(chain[i]);
            from->setFocus();
            QTest::keyClick(from, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(w->focusWidget()->objectName(), chain[i + 1]);
        }
        // The document number leads back to the issue date.
        edit(w.get(), "edt_zjbh")->setFocus();
        QTest::keyClick(edit(w.get(), "edt_zjbh"), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w->focusWidget()->objectName(), QString("dtp_fzrq"));

        // Enter in the remarks starts a new line; other keys reach the boxes.
        auto *memo = child<QPlainTextEdit>(w.get(), "mem_bz");
        memo->setFocus();
        QTest::keyClicks(memo, "ab");
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "c");
        QCOMPARE(memo->toPlainText(), QString("ab\nc"));
        QCOMPARE(w->focusWidget(), memo);
        QTest::keyClicks(edit(w.get(), "edt_bh"), "X1");
        QCOMPARE(edit(w.get(), "edt_bh")->text(), QString("X1"));
        // Enter never presses a button nor inserts into a pick list.
        QVERIFY(dialogs.shown.isEmpty());
        // No combo gained an item along the chain, and no button was pressed.
        QCOMPARE(combo(w.get(), "cmb_jsdw")->count(), 0);
        QVERIFY(w->isVisible());
    }

    void tabFollowsTheTabIndices()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        // The window has to be active for Tab to move real keyboard focus.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Print and annex are enabled by hand because Tab skips disabled buttons; with them off
        // the order would be shorter.
        button(w.get(), "btnprint")->setEnabled(true);
        button(w.get(), "btneditattach")->setEnabled(true);
        const QStringList order = {"edt_bh",        "cmb_jsdw",      "cmb_gcmc",   "cmb_jsdz",  "cmb_jsgm",
                                   "edt_htjg",      "cmb_kcdw",      "cmb_sjdw",   "cmb_sgdw",  "edt_kcdwxmfzr",
                                   "edt_sjdwxmfzr", "mem_bz",        "edt_sgdwxmfzr", "edt_zjlgcs", "edt_kgrq",
                                   "edt_jgrq",      "cmb_jldw",      "btnadd",     "btnsave",   "btnprint",
                                   "btndesign",     "btnclose",      "btneditattach", "dtp_fzrq", "cbox_disppreview",
                                   "edt_zjbh",      "edt_bh"};
        QCOMPARE(QApplication::focusWidget(), edit(w.get(), "edt_bh"));
        QStringList seen = {"edt_bh"};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, order);
    }

    void escapeKeepsWindowAndCloseEnds()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        fillPermit(w.get(), "E-1");
        // Escape in a box does not close the window.
        QTest::keyClick(edit(w.get(), "edt_bh"), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        button(w.get(), "btnclose")->click();
        QVERIFY(!w->isVisible());
        QVERIFY(dialogs.shown.isEmpty()); // unsaved input is dropped without a question
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 0);
    }

    // The issue date typed the ways a clerk types it, whether the picker was
    // reached by a click, by Tab or along the Enter chain: the permit is
    // stored with exactly that date.
    void typedIssueDate_data()
    {
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("stored");
        const struct {
            const char *typed;
            QDate date;
        } forms[] = {{"2017/2/5", {2017, 2, 5}},    {"2017-2-5", {2017, 2, 5}},   {"2017.2.5", {2017, 2, 5}},
                     {"20170205", {2017, 2, 5}},    {"2019/12/31", {2019, 12, 31}}, {"2018/1/31", {2018, 1, 31}},
                     {"2016→3→9", {2016, 3, 9}},    {"2016/02/29", {2016, 2, 29}}};
        // Three ways of reaching the picker times eight forms gives 24 rows.
        for (const char *arrival : {"click", "Tab", "Enter"})
            for (const auto &f : forms)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(arrival, QString::fromUtf8(f.typed))))
                    << arrival << QString::fromUtf8(f.typed) << f.date;
    }
    void typedIssueDate()
    {
        QFETCH(QString, arrival);
        QFETCH(QString, typed);
        QFETCH(QDate, stored);
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        fillPermit(w.get(), "D-1");
        auto *picker = child<QDateEdit>(w.get(), "dtp_fzrq");
        // Starting on day 31 means a form that sets month 2 before its day passes through a
        // February without day 31; the stored date must still be the one typed.
        picker->setDate(QDate(2024, 1, 31)); // a day February has not
        if (arrival == "click") {
            UserInput::click(picker);
        } else if (arrival == "Tab") {
            UserInput::click(edit(w.get(), "edt_bh"));
            // The Tab order runs btnclose, btneditattach, dtp_fzrq, and the annex button is
            // disabled before any save, so one Tab from close lands on the picker.
            button(w.get(), "btnclose")->setFocus(); // the stop before it, 附件 being disabled
            UserInput::key(Qt::Key_Tab);
        } else {
            UserInput::click(edit(w.get(), "edt_bh"));
            // Enter from the number reaches the picker as the next stop in the Enter chain.
            UserInput::key(Qt::Key_Return);
        }
        QCOMPARE(QApplication::focusWidget(), picker);
        UserInput::type(typed);
        // A separator moves within the picker, never out of it.
        QCOMPARE(QApplication::focusWidget(), picker);
        UserInput::click(button(w.get(), "btnsave"));
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.scalar("select fzrq from sgxkz").toString(), stored.toString(Qt::ISODate));
        // The keystrokes reached no other box: the preview check box, near the picker in the Tab
        // order, is still unchecked.
        QVERIFY(!child<QCheckBox>(w.get(), "cbox_disppreview")->isChecked());
    }

    // A date that cannot exist is refused where it is typed, not stored as
    // another date; a year of fewer than four digits is not taken either.
    void impossibleIssueDateRefused()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        fillPermit(w.get(), "D-2");
        auto *picker = child<FormLook::DatePicker>(w.get(), "dtp_fzrq");
        picker->setDate(QDate(2024, 1, 31));
        UserInput::click(edit(w.get(), "edt_bh"));
        UserInput::key(Qt::Key_Return);
        // From 2024-01-31, the year gives 2017-01-31, month 2 turns it into 2017-02-28 because
        // February has no day 31, and day 30 is refused.
        UserInput::type("2017/2/30");
        QCOMPARE(dialogs.texts(), QStringList{"日期“2017/2/30”不存在，请重新输入！"});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
        // The day waits to be typed again; the untyped day followed the month.
        QCOMPARE(QApplication::focusWidget(), picker);
        // Field 2 is the day field, where the refused day waits to be typed again.
        QCOMPARE(picker->currentField(), 2);
        QCOMPARE(picker->date(), QDate(2017, 2, 28));
        // Day 27 completes 2017-02-27, and the Enter then moves the focus on to the owner combo.
        UserInput::type("27\n");
        QCOMPARE(QApplication::focusWidget(), combo(w.get(), "cmb_jsdw"));

        // A typed day is not pulled into a month typed after it.
        dialogs.clear();
        UserInput::click(picker);
        // After 2016/1/31 the arrow steps back so the next digit replaces the month. Month 2 with
        // the typed day 31 is refused and the date stays 2016-01-31; month 3 gives 2016-03-31.
        UserInput::type("2016/1/31←");
        UserInput::type("2");
        QCOMPARE(dialogs.texts(), QStringList{"日期“2016/2/31”不存在，请重新输入！"});
        QCOMPARE(picker->date(), QDate(2016, 1, 31));
        UserInput::type("3");
        QCOMPARE(picker->date(), QDate(2016, 3, 31));

        // Three digits make no year: Tab stays until the year is typed.
        dialogs.clear();
        // Two steps back reach the year. Three digits followed by Tab give the year message, and
        // the focus and the date stay put.
        UserInput::type("←←201\t");
        QCOMPARE(dialogs.texts(), QStringList{"年份请输入四位数字！"});
        QCOMPARE(QApplication::focusWidget(), picker);
        QCOMPARE(picker->date(), QDate(2016, 3, 31));
        UserInput::type("2017");
        QCOMPARE(picker->date(), QDate(2017, 3, 31));
        // Enter moves the focus on at once; it comes back with the message.
        dialogs.clear();
        UserInput::type("←201\n");
        // With Enter the focus leaves first, so the message arrives later; QTRY waits for it, and
        // the focus is back in the picker.
        QTRY_COMPARE(dialogs.texts(), QStringList{"年份请输入四位数字！"});
        QCOMPARE(QApplication::focusWidget(), picker);
        QCOMPARE(picker->date(), QDate(2017, 3, 31));
        UserInput::click(button(w.get(), "btnsave"));
        // The save adds no dialog to the year message, and stores the last accepted date,
        // 2017-03-31.
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(db.scalar("select fzrq from sgxkz").toString(), QString("2017-03-31"));
    }

    // A date the picker refuses stops the button that took the focus, also
    // when press and release arrive back to back (a quick click, a tap) or
    // the button is pressed without taking the focus (an accessibility
    // tool's press): 保存 stores nothing, 新增 asks and clears nothing, the
    // refusal is shown once and the clerk is back in the picker.
    void refusedDateStopsTheButton_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("quickClick");
        QTest::addColumn<QString>("message");
        // For example, "2017/0" has its year taken, giving 2017-01-31, before month 0 is refused;
        // "17" leaves 2024-01-31 untouched.
        QTest::addColumn<QDate>("kept"); // the fields typed before the refused one are taken
        const struct {
            const char *typed, *message;
            QDate kept;
        } dates[] = {{"17", "年份请输入四位数字！", {2024, 1, 31}},
                     {"2017/0", "日期“2017/0/31”不存在，请重新输入！", {2017, 1, 31}},
                     {"2017/3/0", "日期“2017/3/0”不存在，请重新输入！", {2017, 3, 31}}};
        // Three actions times two ways of pressing times three dates gives 18 rows.
        for (const char *action : {"save new", "save altered", "新增"})
            for (bool quick : {true, false})
                for (const auto &d : dates)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3")
                                                 .arg(action, quick ? "quick click" : "press", d.typed)))
                        << QString::fromUtf8(d.typed) << QString::fromUtf8(action) << quick
                        << QString::fromUtf8(d.message) << d.kept;
    }
    void refusedDateStopsTheButton()
    {
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(bool, quickClick);
        QFETCH(QString, message);
        QFETCH(QDate, kept);
        TestDatabase db;
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz) values('C-1','2024-01-31','旧','旧','旧')");
        DialogRecorder dialogs;
        W w = openWindow("add");
        // An altered permit needs a change to save, so the owner is changed after loading.
        if (action == "save altered") {
            QVERIFY(w->loadForAlter(db.scalar("select cid from sgxkz").toLongLong()));
            combo(w.get(), "cmb_jsdw")->setEditText("新单位");
        } else {
            fillPermit(w.get(), "D-1");
        }
        auto *picker = child<FormLook::DatePicker>(w.get(), "dtp_fzrq");
        picker->setDate(QDate(2024, 1, 31));
        UserInput::click(picker);
        UserInput::type(typed);
        QPushButton *b = button(w.get(), action == "新增" ? "btnadd" : "btnsave");
        // UserInput::click sends press and release as a pointer would; click() presses the button
        // without moving the focus to it.
        if (quickClick)
            UserInput::click(b);
        else
            b->click();
        // The refusal can arrive after the press, so QTRY waits for it. The short wait and the
        // second compare prove it is shown only once.
        QTRY_COMPARE(dialogs.texts(), QStringList{message});
        QTest::qWait(20);
        QCOMPARE(dialogs.texts(), QStringList{message});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
        QCOMPARE(QApplication::focusWidget(), picker);
        QCOMPARE(picker->date(), kept);
        QCOMPARE(db.rows("select bh,fzrq,jsdw from sgxkz"), (QList<QVariantList>{{"C-1", "2024-01-31", "旧"}}));
        QVERIFY(editingState(w.get()));
        // On the new-permit paths the typed number survives, so 新增 cleared nothing.
        if (action != "save altered")
            QCOMPARE(edit(w.get(), "edt_bh")->text(), QString("D-1"));
    }

    // Any button the focus goes to is stopped, not only those that read the
    // date: a quick click on 附件 opens no annex window under the refusal.
    void refusedDateStopsEveryButton()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        fillPermit(w.get(), "F-1");
        // A first save enables the annex button, so the click below reaches a live button.
        button(w.get(), "btnsave")->click();
        auto *picker = child<FormLook::DatePicker>(w.get(), "dtp_fzrq");
        UserInput::click(picker);
        UserInput::type("17");
        bool opened = true;
        // The handler does nothing; the flag passed with it must end false, showing that no annex
        // window opened.
        onModal<Tfrmsgxkz_fj>([](Tfrmsgxkz_fj *) {}, &opened);
        UserInput::click(button(w.get(), "btneditattach"));
        QTRY_COMPARE(dialogs.texts(), QStringList{"年份请输入四位数字！"});
        QTest::qWait(20);
        QVERIFY(!opened);
        QCOMPARE(dialogs.texts(), QStringList{"年份请输入四位数字！"});
        QCOMPARE(QApplication::focusWidget(), picker);
    }

    // The wheel turned over a pick list or the issue date while the clerk
    // types elsewhere changes neither, and the focus stays where it is; the
    // box that has the focus takes the wheel.
    void wheelOnlyForTheFocusedBox()
    {
        TestDatabase db;
        // Two dictionary entries give the owner list items the wheel could step through.
        for (const char *unit : {"甲公司", "乙公司"})
            db.exec("insert into cfgdict(categ,sort,itemval) values('建设单位',1,?)", {unit});
        DialogRecorder dialogs;
        W w = openWindow("add");
        fillPermit(w.get(), "W-1");
        combo(w.get(), "cmb_jsdw")->setEditText("自填单位");
        auto *picker = child<QDateEdit>(w.get(), "dtp_fzrq");
        auto *memo = child<QPlainTextEdit>(w.get(), "mem_bz");
        UserInput::click(memo);
        UserInput::type("note");
        for (QWidget *box : {static_cast<QWidget *>(combo(w.get(), "cmb_jsdw")), static_cast<QWidget *>(picker)})
            for (int notches : {1, -1}) {
                // Each box gets one notch up and one down, both over its body and over its
                // drop-down button: four turns per box, none of which may change it.
                UserInput::wheel(box, {20, box->height() / 2}, notches);
                UserInput::wheel(box, {box->width() - 6, box->height() / 2}, notches); // over its button
            }
        QCOMPARE(combo(w.get(), "cmb_jsdw")->currentText(), QString("自填单位"));
        // The date is still fillPermit's 2024-03-05.
        QCOMPARE(picker->date(), QDate(2024, 3, 5));
        QCOMPARE(QApplication::focusWidget(), memo);
        UserInput::click(button(w.get(), "btnsave"));
        QCOMPARE(db.rows("select jsdw,fzrq,bz from sgxkz"), (QList<QVariantList>{{"自填单位", "2024-03-05", "note"}}));

        // 新增 after the save asks nothing and empties the boxes; the date is then set again to
        // start the focused case.
        UserInput::click(button(w.get(), "btnadd"));
        picker->setDate(QDate(2024, 3, 5));
        UserInput::click(picker);
        UserInput::wheel(picker, {20, picker->height() / 2});
        // A single notch on the focused picker moves 2024-03-05 to 2025-03-05.
        QCOMPARE(picker->date(), QDate(2025, 3, 5));
    }

    // A price that cannot be shown to the cent (more than 15 digits) is
    // refused, not stored and shown as another number; up to that limit the price is stored as shown.
    void priceBeyondTheCentRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::newRow("30 digits") << "123456789012345678901234567890" << -1.0;
        // Fourteen integer digits plus two for the cents make sixteen, one more than the limit, so
        // this price is refused.
        QTest::newRow("just beyond") << "10000000000000" << -1.0;
        QTest::newRow("16 digits") << "90071992547409.92" << -1.0;
        // Thirteen integer digits plus two decimals make fifteen, the largest price still kept.
        QTest::newRow("largest kept") << "9999999999999.99" << 9999999999999.99;
        QTest::newRow("ordinary") << "1234.5" << 1234.5;
    }
    void priceBeyondTheCentRefused()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        fillPermit(w.get(), "J-1");
        auto *price = child<NumericEdit>(w.get(), "edt_htjg");
        UserInput::click(price);
        UserInput::type(typed);
        UserInput::click(button(w.get(), "btnsave"));
        // A negative stored value marks a row where the price must be refused.
        if (stored < 0) {
            QCOMPARE(dialogs.texts(), QStringList{"合同价格超出范围，请重新输入！"});
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QCOMPARE(QApplication::focusWidget(), price);
            QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 0);
            QVERIFY(editingState(w.get()));
        } else {
            QVERIFY(dialogs.shown.isEmpty());
            QCOMPARE(db.scalar("select htjg from sgxkz").toDouble(), stored);
            // A kept price reads back from the box with exactly two decimals.
            QCOMPARE(price->text(), QString::number(stored, 'f', 2));
        }
    }

    void annexButton()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        W w = openWindow("add");
        fillPermit(w.get(), "F-1");
        // Only a successful save enables the annex button.
        button(w.get(), "btnsave")->click();
        QVERIFY(button(w.get(), "btneditattach")->isEnabled());

        // Silent while the number, building unit or project name is blank.
        const struct {
            const char *box;
            QString text;
        } blanks[] = {{"edt_bh", "   "}, {"cmb_jsdw", ""}, {"cmb_gcmc", " "}};
        // Each pass refills the permit, blanks a single field, and presses the annex button from
        // the document number box; the focus must not move.
        for (const auto &b : blanks) {
            fillPermit(w.get(), "F-1");
            if (QString(b.box).startsWith("edt"))
                edit(w.get(), b.box)->setText(b.text);
            else
                combo(w.get(), b.box)->setEditText(b.text);
            edit(w.get(), "edt_zjbh")->setFocus();
            button(w.get(), "btneditattach")->click();
            QVERIFY(dialogs.shown.isEmpty());
            QCOMPARE(w->focusWidget(), edit(w.get(), "edt_zjbh"));
        }

        // A number changed after the save names no stored permit.
        fillPermit(w.get(), "F-2 ");
        button(w.get(), "btneditattach")->click();
        QCOMPARE(dialogs.texts(), QStringList{"编号为：F-2 的许可证不存在，不能添加附件！"});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
        QVERIFY(savedState(w.get()));

        // The stored number, in any letter case, passes the test and opens the annex.
        dialogs.clear();
        // "f-1" matches the stored F-1 regardless of case, and the annex window receives the
        // number exactly as typed.
        fillPermit(w.get(), "f-1");
        QString opened;
        // The annex window is modal, so it is read and closed from a zero timer, the same pattern
        // as the main menu test.
        QTimer::singleShot(0, [&] {
            if (auto *annex = qobject_cast<Tfrmsgxkz_fj *>(QApplication::activeModalWidget())) {
                opened = annex->edt_bh->text();
                annex->close();
            }
        });
        button(w.get(), "btneditattach")->click();
        QCOMPARE(opened, QString("f-1"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    void printShowsTheStoredPermit_data()
    {
        QTest::addColumn<QString>("mode");      // how the permit came into the window
        QTest::addColumn<QString>("box");       // typed into after the save, at its end
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("meanwhile"); // another copy's statement after the save
        QTest::addColumn<QString>("refusal");   // empty: printed
        QTest::addColumn<QString>("printed");   // the building unit on the certificate

        const QString changed = "内容已修改但尚未保存，不能缮证！";
        QTest::newRow("unchanged") << "add" << "" << "" << "" << "" << "市建设局";
        QTest::newRow("building unit typed") << "add" << "cmb_jsdw" << "改" << "" << changed << "";
        QTest::newRow("remark typed") << "add" << "mem_bz" << "改" << "" << changed << "";
        QTest::newRow("price typed") << "add" << "edt_htjg" << "9" << "" << changed << "";
        QTest::newRow("document number typed") << "add" << "edt_zjbh" << "9" << "" << changed << "";
        // Typing a character and then backspacing it restores the saved text, so the print goes
        // ahead.
        QTest::newRow("typed and taken back") << "add" << "cmb_jsdw" << "改\b" << "" << "" << "市建设局";
        QTest::newRow("opened by 修改, saved") << "alter" << "" << "" << "" << "" << "市建设局";
        QTest::newRow("opened by 修改, typed after the save") << "alter" << "edt_bh" << "9" << "" << changed << "";
        QTest::newRow("deleted by another copy") << "add" << "" << "" << "delete from sgxkz" << "该许可证已不存在，不能缮证！" << "";
        QTest::newRow("altered by another copy")
            << "add" << "" << "" << "update sgxkz set jsdw='外来单位'"
            << "编号为“P-1”的许可证已被其他用户修改，不能缮证，请关闭后重新打开！" << "";
        QTest::newRow("altered by another copy, opened by 修改")
            << "alter" << "" << "" << "update sgxkz set htjg=13"
            << "编号为“P-1”的许可证已被其他用户修改，不能缮证，请关闭后重新打开！" << "";
        // A new row from another copy does not touch this permit, so printing goes ahead.
        QTest::newRow("another permit altered by another copy")
            << "add" << "" << "" << "insert into sgxkz(bh,jsdw) values('P-2','别家')" << "" << "市建设局";
    }

    // 缮证 prints the permit as stored, read back from the file, and nothing
    // while a box holds what was not stored or another copy of the program
    // has changed the stored permit since this window saved it.
    void printShowsTheStoredPermit()
    {
        QFETCH(QString, mode);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, meanwhile);
        QFETCH(QString, refusal);
        QFETCH(QString, printed);
        QTemporaryDir dir;
        Report::Layouts::setUserFolderOverride(dir.filePath("reports")); // the shipped layout
        const QString pdf = dir.filePath("printed.pdf");
        // The print goes to this PDF file, whose absence after a refusal shows nothing was
        // printed.
        Report::setTestPrinterFile(pdf);
        TestDatabase db;
        DialogRecorder dialogs;

        // Left empty here and filled by one of the two branches below.
        W w;
        if (mode == "add") {
            w = openWindow("add");
            fillPermit(w.get(), "P-1");
            edit(w.get(), "edt_zjbh")->setText("ZJ-1");
            child<NumericEdit>(w.get(), "edt_htjg")->setValue(12.5);
            child<QPlainTextEdit>(w.get(), "mem_bz")->setPlainText("备注一");
        } else {
            db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,htjg,bz,zjbh) "
                    "values('P-1','2024-03-05','市建设局','综合楼','人民路1号',12.5,'备注一','ZJ-1')");
            w.reset(new TfrmPaperAppend);
            QVERIFY(w->loadForAlter(db.scalar("select cid from sgxkz").toLongLong()));
            w->show();
        }
        UserInput::click(button(w.get(), "btnsave"));
        QVERIFY(savedState(w.get()));
        QVERIFY(dialogs.shown.isEmpty());
        // The box's text is taken after the save, so a refusal can be shown to keep the typed
        // change.
        const QString before = box.isEmpty() ? QString() : boxText(w.get(), box);
        if (!box.isEmpty()) {
            UserInput::click(w->findChild<QWidget *>(box));
            UserInput::key(Qt::Key_End);
            UserInput::type(typed);
        }
        if (!meanwhile.isEmpty())
            db.execElsewhere(meanwhile);

        UserInput::click(button(w.get(), "btnprint"));
        if (!refusal.isEmpty()) {
            QCOMPARE(dialogs.texts(), QStringList{refusal});
            QCOMPARE(dialogs.shown[0].caption, QString("提示"));
            QVERIFY(!QFile::exists(pdf));
            if (!box.isEmpty()) { // the change stays, unsaved
                QVERIFY(boxText(w.get(), box) != before);
                QVERIFY(boxText(w.get(), box).contains(typed));
            }
        } else {
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('\n')));
            const QString text = pdfText(pdf);
            // The price appears on the certificate as 12.50, with two decimals.
            for (const QString &s : {QString("P-1"), printed, QString("ZJ-1"), QString("12.50"), QString("备注一")})
                QVERIFY2(text.contains(s), qPrintable(s + " not in " + text));
        }
        // With no foreign write, the stored row still holds what was saved: printing wrote
        // nothing, and the typed change was not stored.
        if (meanwhile.isEmpty())
            QCOMPARE(db.scalar("select bh||jsdw||htjg||bz||zjbh from sgxkz").toString(), QString("P-1市建设局12.5备注一ZJ-1"));
        // The printer file is cleared so that later tests do not print into this one.
        Report::setTestPrinterFile(QString());
    }
};

PERMIT_TEST_MAIN(PaperAppendTest)
#include "test_paperappend.moc"
