// The pick-list dictionary: the list with its category filter, the entry
// editor with its checks, and adding, altering and deleting entries.
#include "admin/rela_material_EditUnit.h"
#include "admin/rela_material_SetUnit.h"
#include "platform/datagrid.h"
#include "platform/numberbox.h"
#include "records/unitPaperAppend.h"
#include "shell/dictionarystore.h"
#include "shell/unitlogin.h"
#include "shell/unitmain.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <functional>

namespace {

using Editor = Trela_material_EditFrm;
using List = Trela_material_SetFrm;

// Binds the three values as parameters, so quotes and other characters in them reach the table as
// typed; cid is not in the column list and is left for the table to assign.
void addEntry(const TestDatabase &db, const QString &categ, int sort, const QString &value)
{
    db.exec("insert into cfgdict(categ,sort,itemval) values(?,?,?)", {categ, sort, value});
}

// A few entries of three categories, in no particular order.
void addSample(const TestDatabase &db)
{
    // Inserted out of order on purpose for the 建设规模 group (10, then 2, then 3), so a list that
    // came back in insertion order or in text order (10 before 2) would fail the ordering checks;
    // the sample holds five rows in three categories.
    addEntry(db, "建设规模", 10, "十层");
    addEntry(db, "施工单位", 1, "建工集团");
    addEntry(db, "建设规模", 2, "二层");
    addEntry(db, "建设单位", 1, "市建设局");
    addEntry(db, "建设规模", 3, "三层");
}

// What the list shows, row by row: "category/order/value".
QStringList shown(const List &w)
{
    // Grid column 1 holds the value and column 2 the order, so cells are read 0, 2, 1 to give
    // category/order/value; a row showing 建设规模, 三层, 3 reads back as 建设规模/3/三层.
    QStringList rows;
    for (int r = 0; r < w.DBGridEh1->rowCount(); ++r)
        rows << w.DBGridEh1->cellText(r, 0) + "/" + w.DBGridEh1->cellText(r, 2) + "/" + w.DBGridEh1->cellText(r, 1);
    return rows;
}

QString countFooter(const List &w)
{
    // Footer of the value column carries the row count, e.g. "5" for the sample and "0" for an
    // empty list.
    return w.DBGridEh1->footerText(1);
}

QStringList stored(const TestDatabase &db)
{
    // Rows in cid order; sort goes through toString, so an order clamped to 100 on saving reads
    // "100".
    QStringList rows;
    for (const QVariantList &r : db.rows("select categ,sort,itemval from cfgdict order by cid"))
        rows << r[0].toString() + "/" + r[1].toString() + "/" + r[2].toString();
    return rows;
}

QPointer<List> openList()
{
    // Held by QPointer so callers can see the window being deleted; it is shown non-modally and
    // deleted by the caller or by itself when closed.
    QPointer<List> w = new List;
    w->show();
    // Waits for activation so that later key and mouse events land on it; a failure only warns and
    // lets the checks that follow report the problem.
    if (!QTest::qWaitForWindowActive(w))
        qWarning("list not active");
    return w;
}

void flushDeletes()
{
    // Objects passed to deleteLater are destroyed only when their DeferredDelete events are
    // delivered; sending them here lets a QPointer turn null without returning to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void onEditor(std::function<void(Editor *)> act, bool *seen = nullptr)
{
    // Hands the action on to onModal for the editor type; seen, when given, goes along with it and
    // is what callers check to learn whether an editor appeared at all.
    onModal<Editor>(std::move(act), seen);
}

void typeInto(QWidget *box, const QString &text)
{
    // box is expected to be a QLineEdit, a SpinEdit or an editable QComboBox; for the last two the
    // text goes into their inner line edit.
    box->setFocus();
    QLineEdit *edit = qobject_cast<QLineEdit *>(box);
    if (auto *spin = qobject_cast<SpinEdit *>(box))
        edit = spin->lineEdit();
    if (auto *combo = qobject_cast<QComboBox *>(box))
        edit = combo->lineEdit();
    // Select-all and delete empty the box first, then insert puts the whole text in as one edit;
    // an empty text leaves the box empty, which emptiedOrderReadsZero relies on.
    edit->selectAll();
    edit->del();
    edit->insert(text); // keyClicks takes Latin-1 only
}

// Types one character as the keyboard does, so the box can complete it.
void typeKey(QWidget *box, const QString &ch)
{
    // Key_unknown carries no key code, so only the event's text matters and the box handles it as
    // a typed character.
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, ch, Qt::NoModifier);
}

void fill(Editor *ed, const QString &categ, const QString &sort, const QString &value)
{
    // Filled category, order, value in that order, so focus ends in the value box.
    typeInto(ed->cmbcateg, categ);
    typeInto(ed->edtsort, sort);
    typeInto(ed->edtitemval, value);
}

// Makes a listed row current with a click, as the operator does.
void clickRow(List *w, int row)
{
    // Aims at column 1 of the row; mouse events for an item view are delivered to its viewport,
    // not the view itself.
    QTableView *v = w->DBGridEh1->view();
    const QRect r = v->visualRect(v->model()->index(row, 1));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

// Each test builds its own TestDatabase and windows; globals the windows read are reset in init.
class DictionaryTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // init runs before every test function and every data row, so a dict_mode, dict_cid or
        // cur_ime left by one case cannot steer the next.
        dict_mode.clear();
        dict_cid.clear();
        cur_ime.clear();
    }

    void opensWithEveryEntry()
    {
        TestDatabase db;
        addSample(db);
        DialogRecorder dialogs;
        QPointer<List> w = openList();
        QCOMPARE(w->windowTitle(), QString("字典设置"));
        QCOMPARE(w->size(), QSize(630, 499));
        QCOMPARE(w->cmbCateg->currentText(), QString("全部"));
        QStringList items;
        for (int i = 0; i < w->cmbCateg->count(); ++i)
            items << w->cmbCateg->itemText(i);
        // The filter box offers "全部" first and then the categories in DictionaryStore's order; the
        // editor's box has no "全部", which shifts indices by one between the two.
        QCOMPARE(items, QStringList{"全部"} + DictionaryStore::categories());
        QCOMPARE(w->cmbCateg->maxVisibleItems(), 15);

        // Grouped by category, then by order as a number (2 before 10).
        const QStringList rows = shown(*w);
        QCOMPARE(rows.size(), 5);
        // Only checks that category names never go down in text order, not which category comes
        // first.
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY2(rows[i - 1].section('/', 0, 0) <= rows[i].section('/', 0, 0), qPrintable(rows.join(' ')));
        // The 建设规模 group is found by its first entry; the next three rows must be 2, 3, 10, which
        // numeric ordering gives and text ordering would not.
        const int first = rows.indexOf("建设规模/2/二层");
        QCOMPARE(rows.mid(first, 3), (QStringList{"建设规模/2/二层", "建设规模/3/三层", "建设规模/10/十层"}));
        QCOMPARE(w->DBGridEh1->currentRow(), 0);
        QCOMPARE(countFooter(*w), QString("5"));
        QCOMPARE(w->DBGridEh1->footerText(2), QString("合计"));
        QCOMPARE(w->DBGridEh1->footerText(0), QString());
        QVERIFY(w->DBGridEh1->columns()[1].footerAlignment & Qt::AlignRight);
        // The grid is locked, so cells cannot be edited in place; changes go through the editor.
        QCOMPARE(w->DBGridEh1->editMode(), DataGrid::EditMode::Locked);

        // A click on a title does not sort.
        emit w->DBGridEh1->view()->horizontalHeader()->sectionClicked(1);
        QCOMPARE(shown(*w), rows);
        QVERIFY(dialogs.shown.isEmpty());
        // The window was made with new and shown non-modally, so it is deleted here through the
        // QPointer.
        delete w.data();
    }

    void filterFollowsTheBox()
    {
        TestDatabase db;
        addSample(db);
        DialogRecorder dialogs;
        QPointer<List> w = openList();
        // Each opened signal of Query1 counts as one reload of the list.
        QSignalSpy reloads(w->Query1, &Query::opened);

        // Choosing a category, with the keyboard as with the list.
        w->cmbCateg->setFocus();
        // From "全部" at index 0, Down moves to index 1, which is 建设单位.
        QTest::keyClick(w->cmbCateg, Qt::Key_Down);
        QCOMPARE(w->cmbCateg->currentText(), QString("建设单位"));
        QCOMPARE(shown(*w), QStringList{"建设单位/1/市建设局"});
        // Index 4 is 建设规模 in the filter box.
        w->cmbCateg->setCurrentIndex(4);
        QCOMPARE(shown(*w), (QStringList{"建设规模/2/二层", "建设规模/3/三层", "建设规模/10/十层"}));
        QCOMPARE(countFooter(*w), QString("3"));
        // Two reloads: one for the Down key and one for setCurrentIndex(4); the later return to
        // index 0 is not counted.
        QCOMPARE(reloads.count(), 2); // one reload a change
        w->cmbCateg->setCurrentIndex(0);
        QCOMPARE(shown(*w).size(), 5);

        // While "全部" is chosen, typed text keeps the whole list.
        UserInput::click(w->cmbCateg->lineEdit());
        // Typed text with "全部" chosen neither changes the index nor narrows the list.
        UserInput::type("xy");
        QCOMPARE(w->cmbCateg->currentIndex(), 0);
        QCOMPARE(shown(*w).size(), 5);

        // After a category was chosen, the text is the category: what is no
        // category lists nothing, what the box completes lists its entries.
        w->cmbCateg->setCurrentIndex(1);
        reloads.clear();
        UserInput::click(w->cmbCateg->lineEdit());
        // Ctrl+A selects the category text so "ab" replaces it; "a" and "ab" are two text changes,
        // hence two reloads.
        UserInput::key(Qt::Key_A, Qt::ControlModifier);
        UserInput::type("ab");
        QCOMPARE(reloads.count(), 2); // at every change of the text
        QCOMPARE(w->cmbCateg->currentIndex(), 1);
        // "ab" names no category, so nothing is listed and the count reads 0, while the index
        // stays at 1.
        QVERIFY(shown(*w).isEmpty());
        QCOMPARE(countFooter(*w), QString("0"));
        w->cmbCateg->lineEdit()->selectAll();
        // With all selected, typing 施 lets the box complete it to 施工单位, which lists its single
        // entry.
        typeKey(w->cmbCateg->lineEdit(), "施");
        QCOMPARE(w->cmbCateg->currentText(), QString("施工单位"));
        QCOMPARE(shown(*w), QStringList{"施工单位/1/建工集团"});

        // An apostrophe is just a character of the filter.
        typeInto(w->cmbCateg, "建设'单位");
        QVERIFY(shown(*w).isEmpty());
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 5);
        delete w.data();
    }

    void editorStartsFresh()
    {
        TestDatabase db;
        // cur_ime is the input method that the editor gives to the value box alone; the category
        // and order boxes get none.
        cur_ime = "拼音";
        // dict_mode is empty here after init, and the editor is checked without being shown.
        Editor ed;
        QCOMPARE(ed.windowTitle(), QString("字典设置-编辑..."));
        QCOMPARE(ed.size(), QSize(376, 164));
        // Unequal minimum and maximum sizes mean the editor can be resized.
        QVERIFY(ed.minimumSize() != ed.maximumSize()); // sizeable
        QCOMPARE(ed.cmbcateg->currentText(), QString("建设单位"));
        // Eight categories, 监理单位 last at index 7.
        QCOMPARE(ed.cmbcateg->count(), 8);
        QCOMPARE(ed.cmbcateg->itemText(7), QString("监理单位"));
        // The order box starts at 0 and holds 0 to 100, so larger typed values are clamped on
        // saving.
        QCOMPARE(ed.edtsort->lineEdit()->text(), QString("0"));
        QCOMPARE(ed.edtsort->minimum(), 0);
        QCOMPARE(ed.edtsort->maximum(), 100);
        QVERIFY(ed.edtitemval->text().isEmpty());
        QCOMPARE(ed.BtnSave->text(), QString("保存&S"));
        QCOMPARE(ed.BtnClose->text(), QString("关闭&C"));
        QCOMPARE(InputMethods::assigned(ed.edtitemval), QString("拼音"));
        QCOMPARE(InputMethods::assigned(ed.cmbcateg), QString());
        QCOMPARE(InputMethods::assigned(ed.edtsort), QString());
    }

    void enterChainAndTab_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::newRow("plain") << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier);
    }
    void enterChainAndTab()
    {
        // Each modifier row repeats the same Enter chain, so Shift, Ctrl or Alt with Return or
        // Enter must not stop the move.
        QFETCH(Qt::KeyboardModifiers, mods);
        TestDatabase db;
        DialogRecorder dialogs;
        dict_mode = "add";
        Editor ed;
        ed.show();
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        typeInto(ed.cmbcateg, "监理");
        // Return in the category box moves to the order box, keypad Enter to the value box, and
        // Return again to 保存&S without pressing it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, mods);
        QCOMPARE(QApplication::focusWidget(), ed.edtsort);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, mods);
        QCOMPARE(QApplication::focusWidget(), ed.edtitemval);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, mods);
        QCOMPARE(QApplication::focusWidget(), ed.BtnSave);
        // Nothing was pressed or stored on the way, nor typed text listed.
        QVERIFY(ed.isVisible());
        // An editable QComboBox by default inserts typed text on Return; the count staying 8 shows
        // "监理" was not added, and no row was stored.
        QCOMPARE(ed.cmbcateg->count(), 8);
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 0);

        // Tab passes the order box by.
        ed.cmbcateg->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ed.edtitemval);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void editorRefuses_data()
    {
        QTest::addColumn<QString>("categ");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Checks run category first, then order, then value, so all-empty reports the category;
        // whitespace-only category or value counts as empty.
        QTest::newRow("all empty") << "" << "" << "" << "分类不能为空!" << "cmbcateg";
        QTest::newRow("category blanks") << " \t " << "1" << "甲" << "分类不能为空!" << "cmbcateg";
        QTest::newRow("order empty") << "建设单位" << "" << "" << "顺序不能为空" << "edtsort";
        QTest::newRow("value empty") << "建设单位" << "1" << "" << "项目不能为空!" << "edtitemval";
        QTest::newRow("value blanks") << "建设单位" << "1" << "  " << "项目不能为空!" << "edtitemval";
    }
    void editorRefuses()
    {
        QFETCH(QString, categ);
        QFETCH(QString, sort);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestDatabase db;
        DialogRecorder dialogs;
        dict_mode = "add";
        Editor ed;
        ed.show();
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        typeInto(ed.cmbcateg, categ);
        typeInto(ed.edtitemval, value);
        // Typing the order last leaves focus in the order box, so focus found elsewhere afterwards
        // shows the editor moved it to the box that failed.
        typeInto(ed.edtsort, sort); // the order box keeps the focus
        // The save handler is called directly rather than through a click.
        ed.BtnSaveClick();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].text, message);
        QCOMPARE(dialogs.shown[0].caption, QString("提示"));
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Information);
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
        QWidget *box = ed.findChild<QWidget *>(focus);
        // Focus may land on the inner line edit of the combo or spin box, so its parent is
        // accepted too.
        QVERIFY(QApplication::focusWidget() == box || QApplication::focusWidget()->parentWidget() == box);
        // Nothing written; the editor stays open with what was typed.
        QVERIFY(ed.isVisible());
        QCOMPARE(ed.cmbcateg->currentText(), categ);
        QCOMPARE(ed.edtitemval->text(), value);
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 0);
    }

    void editorStores_data()
    {
        QTest::addColumn<QString>("categ");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("row");
        QTest::newRow("plain") << "建设规模" << "2" << "三层" << "建设规模/2/三层";
        // Leading and trailing blanks are stored as typed, not trimmed.
        QTest::newRow("blanks kept") << " 施工单位" << "5" << "  建工集团 " << " 施工单位/5/  建工集团 ";
        QTest::newRow("apostrophes") << "建设'单位" << "1" << "O'Neil's 公司" << "建设'单位/1/O'Neil's 公司";
        // 150 is beyond the box's 0 to 100 and is stored as 100.
        QTest::newRow("order over range") << "建设单位" << "150" << "甲" << "建设单位/100/甲";
        // A full-width blank (U+3000) is not treated as blank, so the check passes and it is
        // stored.
        QTest::newRow("full-width blank is text") << "建设单位" << "0" << "\u3000" << "建设单位/0/\u3000";
    }
    void editorStores()
    {
        QFETCH(QString, categ);
        QFETCH(QString, sort);
        QFETCH(QString, value);
        QFETCH(QString, row);
        TestDatabase db;
        DialogRecorder dialogs;
        dict_mode = "add";
        Editor ed;
        ed.show();
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        fill(&ed, categ, sort, value);
        QTest::mouseClick(ed.BtnSave, Qt::LeftButton);
        QVERIFY(dialogs.shown.isEmpty());
        // A successful save closes the editor with Accepted.
        QCOMPARE(ed.result(), int(QDialog::Accepted));
        QCOMPARE(stored(db), QStringList{row});
    }

    void emptiedOrderReadsZero_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("enter") << "enter";
        QTest::newRow("alt+s") << "alt+s";
    }
    void emptiedOrderReadsZero()
    {
        QFETCH(QString, how);
        TestDatabase db;
        DialogRecorder dialogs;
        dict_mode = "add";
        Editor ed;
        ed.show();
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        typeInto(ed.edtitemval, "甲");
        // Emptying the order box leaves focus there; the category keeps its default 建设单位.
        typeInto(ed.edtsort, "");
        if (how == "click") {
            QTest::mouseClick(ed.BtnSave, Qt::LeftButton);
        } else if (how == "enter") {
            // The first Return moves from the order box to the value box.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // to 保存&S
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // presses it
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
            QTRY_VERIFY(!ed.isVisible()); // the shortcut clicks after a short delay
        }
        QVERIFY(dialogs.shown.isEmpty());
        // After saving, the emptied order box shows 0, and 0 is what is stored.
        QCOMPARE(ed.edtsort->lineEdit()->text(), QString("0"));
        QCOMPARE(ed.result(), int(QDialog::Accepted));
        QCOMPARE(stored(db), QStringList{"建设单位/0/甲"});
    }

    void newEntries()
    {
        TestDatabase db;
        addSample(db);
        DialogRecorder dialogs;
        QPointer<List> w = openList();
        w->cmbCateg->setCurrentIndex(4); // 建设规模
        // The spy is made after the filter change, so only reloads caused by the editor are
        // counted.
        QSignalSpy reloads(w->Query1, &Query::opened);

        // An entry under another category is stored, not shown.
        bool seen = false;
        onEditor([](Editor *ed) {
            // The editor opens with its defaults; the category does not follow the list's filter.
            QCOMPARE(ed->cmbcateg->currentText(), QString("建设单位"));
            QCOMPARE(ed->edtsort->lineEdit()->text(), QString("0"));
            QVERIFY(ed->edtitemval->text().isEmpty());
            fill(ed, "设计单位", "4", "设计院");
            QTest::mouseClick(ed->BtnSave, Qt::LeftButton);
        }, &seen);
        // The editor action runs inside this click, so seen and the stored row can be checked
        // right after it.
        QTest::mouseClick(w->BtnNew, Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(dict_mode, QString("add"));
        // One reload after the save; still three rows, since the new entry is under 设计单位, not the
        // filtered 建设规模.
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(shown(*w).size(), 3);
        QCOMPARE(db.scalar("select count(*) from cfgdict where categ='设计单位'").toInt(), 1);

        // The same entry twice is two entries; a category outside the eight
        // is listed under "全部" and in no pick list.
        for (int i = 0; i < 2; ++i) {
            onEditor([](Editor *ed) {
                fill(ed, "其他单位", "1", "自定义项");
                QTest::mouseClick(ed->BtnSave, Qt::LeftButton);
            });
            QTest::mouseClick(w->BtnNew, Qt::LeftButton);
        }
        // Identical entries are not merged; both inserts are kept.
        QCOMPARE(db.scalar("select count(*) from cfgdict where itemval='自定义项'").toInt(), 2);
        w->cmbCateg->setCurrentIndex(0);
        QCOMPARE(shown(*w).count("其他单位/1/自定义项"), 2);
        // Five sample rows plus 设计院 plus the two 自定义项 give 8.
        QCOMPARE(countFooter(*w), QString("8"));
        {
            // Built in its own scope so it is destroyed before the list checks go on.
            TfrmPaperAppend entry;
            int offered = 0;
            for (QComboBox *box : entry.findChildren<QComboBox *>()) {
                QVERIFY(box->findText("自定义项") < 0);
                offered += box->count();
            }
            // The sample's five entries plus 设计院 make 6; the two 其他单位 entries are offered nowhere.
            QCOMPARE(offered, 6); // the eight categories' entries alone
        }

        // 关闭&C and the close box store nothing and leave the list as it is.
        reloads.clear();
        onEditor([](Editor *ed) {
            fill(ed, "建设单位", "1", "不存");
            QTest::mouseClick(ed->BtnClose, Qt::LeftButton);
            QVERIFY(!ed->isVisible());
            QCOMPARE(ed->result(), int(QDialog::Rejected));
        });
        QTest::mouseClick(w->BtnNew, Qt::LeftButton);
        onEditor([](Editor *ed) {
            fill(ed, "建设单位", "1", "不存");
            // close() stands for the window's close box; it also ends with Rejected.
            ed->close();
            QVERIFY(!ed->isVisible());
            QCOMPARE(ed->result(), int(QDialog::Rejected));
        });
        QTest::mouseClick(w->BtnNew, Qt::LeftButton);
        QCOMPARE(reloads.count(), 0);
        QCOMPARE(db.scalar("select count(*) from cfgdict where itemval='不存'").toInt(), 0);
        QVERIFY(dialogs.shown.isEmpty());
        delete w.data();
    }

    void alterEntry()
    {
        TestDatabase db;
        addSample(db);
        // An entry with a category outside the eight and an apostrophe in its value, for the later
        // steps.
        addEntry(db, "其他", 7, "旧'值");
        DialogRecorder dialogs;
        QPointer<List> w = openList();
        const int row = shown(*w).indexOf("建设规模/3/三层");
        clickRow(w, row);
        QCOMPARE(w->DBGridEh1->currentRow(), row);
        // The cid of the clicked row, read from the list's query, whose current record follows the
        // grid.
        const qint64 cid = w->Query1->fieldByName("cid").asInteger();

        // The editor opens on the entry; OK writes over it and the list
        // keeps it current.
        bool seen = false;
        onEditor([](Editor *ed) {
            // 建设规模 is at index 3 here but 4 in the list's filter box, since the editor has no
            // "全部".
            QCOMPARE(ed->cmbcateg->currentIndex(), 3);
            QCOMPARE(ed->cmbcateg->currentText(), QString("建设规模"));
            QCOMPARE(ed->edtsort->lineEdit()->text(), QString("3"));
            QCOMPARE(ed->edtitemval->text(), QString("三层"));
            fill(ed, "施工单位", "0", "三建'公司");
            QTest::mouseClick(ed->BtnSave, Qt::LeftButton);
        }, &seen);
        QTest::mouseClick(w->BtnAlter, Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(dict_mode, QString("alter"));
        // dict_cid carries the entry's cid as decimal text for the editor to load and update.
        QCOMPARE(dict_cid, QString::number(cid));
        QCOMPARE(db.rows("select categ,sort,itemval from cfgdict where cid=?", {cid}).value(0),
                 (QVariantList{"施工单位", 0, "三建'公司"}));
        // Still six rows: an alter writes over the entry rather than adding one.
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 6);
        // After the reload the list stays on the same cid, and its value cell shows the new text.
        QCOMPARE(w->Query1->fieldByName("cid").asInteger(), cid);
        QCOMPARE(w->DBGridEh1->cellText(w->DBGridEh1->currentRow(), 1), QString("三建'公司"));

        // A category outside the eight stands in the box as stored; Cancel
        // writes nothing.
        clickRow(w, shown(*w).indexOf("其他/7/旧'值"));
        onEditor([](Editor *ed) {
            QCOMPARE(ed->cmbcateg->currentText(), QString("其他"));
            QCOMPARE(ed->edtitemval->text(), QString("旧'值"));
            typeInto(ed->edtitemval, "新值");
            QTest::mouseClick(ed->BtnClose, Qt::LeftButton);
        });
        QTest::mouseClick(w->BtnAlter, Qt::LeftButton);
        // In the SQL literal the apostrophe is doubled; the unchanged count shows Cancel wrote
        // nothing.
        QCOMPARE(db.scalar("select count(*) from cfgdict where itemval='旧''值'").toInt(), 1);
        QCOMPARE(w->DBGridEh1->cellText(w->DBGridEh1->currentRow(), 1), QString("旧'值"));

        // An entry deleted meanwhile: nothing is stored, the operator is told,
        // and it leaves the list.
        const qint64 other = w->Query1->fieldByName("cid").asInteger();
        onEditor([&db, other](Editor *ed) {
            // The row is deleted while the editor is open, after the entry was loaded.
            db.exec("delete from cfgdict where cid=?", {other});
            typeInto(ed->edtitemval, "新值");
            QTest::mouseClick(ed->BtnSave, Qt::LeftButton);
        });
        QTest::mouseClick(w->BtnAlter, Qt::LeftButton);
        QCOMPARE(dialogs.texts(), QStringList{"保存失败，该字典项目已不存在！"});
        // Six rows less the deleted one give five, in the table and in the reloaded list.
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 5);
        QCOMPARE(shown(*w).size(), 5);
        delete w.data();
    }

    // Another copy of the program changes the entry while it is in the
    // editor: the save writes nothing, names the entry and keeps the editor
    // open with what was typed; a change to another entry does not stop it.
    void alterOfAnEntryChangedMeanwhile_data()
    {
        QTest::addColumn<QString>("meanwhile"); // the other copy's statement; :cid is the entry altered
        QTest::addColumn<bool>("refused");
        QTest::newRow("its value") << "update cfgdict set itemval='别人改' where cid=:cid" << true;
        QTest::newRow("its order") << "update cfgdict set sort=9 where cid=:cid" << true;
        QTest::newRow("its category") << "update cfgdict set categ='施工单位' where cid=:cid" << true;
        QTest::newRow("another entry") << "update cfgdict set itemval='别人改' where cid<>:cid" << false;
    }
    void alterOfAnEntryChangedMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, refused);
        TestDatabase db;
        addSample(db);
        DialogRecorder dialogs;
        QPointer<List> w = openList();
        clickRow(w, shown(*w).indexOf("建设规模/3/三层"));
        const qint64 cid = w->Query1->fieldByName("cid").asInteger();

        bool openAfterSave = false;
        QString typed;
        onEditor([&](Editor *ed) {
            // Runs the other copy's statement with :cid bound to the edited entry, after the
            // editor has loaded it and before the save.
            db.execElsewhere(meanwhile, {{"cid", cid}});
            typeInto(ed->edtitemval, "三层半");
            QTest::mouseClick(ed->BtnSave, Qt::LeftButton);
            // Read after the save click to learn whether the editor stayed open and kept the typed
            // value.
            openAfterSave = ed->isVisible();
            typed = ed->edtitemval->text();
        });
        QTest::mouseClick(w->BtnAlter, Qt::LeftButton);
        if (refused) {
            // The message names the value as it was loaded, 三层, even when the other copy changed
            // that value.
            QCOMPARE(dialogs.texts(), QStringList{"保存失败，字典项目“三层”已被其他用户修改，请关闭后重新打开！"});
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Information);
            QVERIFY(openAfterSave);
            QCOMPARE(typed, QString("三层半"));
            QCOMPARE(db.scalar("select count(*) from cfgdict where itemval='三层半'").toInt(), 0);
        } else {
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('\n')));
            QVERIFY(!openAfterSave);
            // A change to a different row does not block the save; the typed value is written.
            QCOMPARE(db.scalar("select itemval from cfgdict where cid=?", {cid}).toString(), QString("三层半"));
        }
        delete w.data();
    }

    // An order the box cannot hold (beyond 0 to 100, negative, fractional or
    // empty, as a file of an older program may have it) shows pulled into the
    // box's range and is stored back unchanged when the clerk alters the
    // entry without touching it; an order the clerk types is stored.
    void alterKeepsAnOrderTheBoxCannotHold_data()
    {
        // A QVariant so that a null order can be inserted as well as integers and fractions.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shownOrder");
        QTest::addColumn<QString>("typed"); // empty: the order box is left alone
        QTest::addColumn<QString>("saved");
        // 250 shows clamped to 100, -5 to 0, 2.5 rounded to 3, null as 0; untouched, each is
        // written back as stored.
        QTest::newRow("250") << QVariant(250) << "100" << "" << "250";
        QTest::newRow("negative") << QVariant(-5) << "0" << "" << "-5";
        QTest::newRow("fractional") << QVariant(2.5) << "3" << "" << "2.5";
        QTest::newRow("empty") << QVariant() << "0" << "" << "null";
        QTest::newRow("250, typed over") << QVariant(250) << "100" << "40" << "40";
        // Typing 100, even though the box already shows 100, counts as the clerk's order and is
        // stored.
        QTest::newRow("250, 100 typed") << QVariant(250) << "100" << "100" << "100";
    }
    void alterKeepsAnOrderTheBoxCannotHold()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shownOrder);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        TestDatabase db;
        // The only row in the table, so clickRow(w, 0) selects it.
        db.exec("insert into cfgdict(categ,sort,itemval) values('建设规模',?,'三层')", {stored});
        DialogRecorder dialogs;
        QPointer<List> w = openList();
        clickRow(w, 0);
        QString order;
        onEditor([&](Editor *ed) {
            // Read before anything is typed, to see how the stored order was shown.
            order = ed->edtsort->lineEdit()->text();
            if (!typed.isEmpty())
                typeInto(ed->edtsort, typed);
            typeInto(ed->edtitemval, "三层半");
            QTest::mouseClick(ed->BtnSave, Qt::LeftButton);
        });
        QTest::mouseClick(w->BtnAlter, Qt::LeftButton);
        QCOMPARE(order, shownOrder);
        QVERIFY(dialogs.shown.isEmpty());
        // cast(sort as text) lets 2.5 read back as "2.5", and ifnull turns a null into "null",
        // joined with the value.
        QCOMPARE(db.scalar("select ifnull(cast(sort as text),'null')||'/'||itemval from cfgdict").toString(),
                 saved + "/三层半");
        delete w.data();
    }

    // A long entry opens in the editor showing its beginning.
    void alterShowsTheBeginningOfALongEntry()
    {
        TestDatabase db;
        const QString value = "某市第一建筑工程有限责任公司与另一家联合体成员单位（牵头人）";
        addEntry(db, "建设单位", 1, value);
        DialogRecorder dialogs;
        QPointer<List> w = openList();
        clickRow(w, 0);
        int cursor = -1;
        onEditor([&](Editor *ed) {
            QCOMPARE(ed->edtitemval->text(), value);
            cursor = ed->edtitemval->cursorPosition();
        });
        QTest::mouseClick(w->BtnAlter, Qt::LeftButton);
        // Cursor position 0 means the start of the value is what the box shows.
        QCOMPARE(cursor, 0);
        delete w.data();
    }

    void deleteEntry()
    {
        TestDatabase db;
        addSample(db);
        DialogRecorder dialogs;
        QPointer<List> w = openList();
        const int row = shown(*w).indexOf("建设规模/3/三层");
        clickRow(w, row);

        // 否 (the default answer) deletes nothing.
        dialogs.answers << Dialogs::Answer::Cancel;
        QTest::mouseClick(w->BtnDelete, Qt::LeftButton);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].text, QString("您真的要删除字典项目“三层”吗？"));
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Question);
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 5);
        QCOMPARE(shown(*w).size(), 5);

        // 是 deletes that entry alone; the next one takes its place.
        const QString next = shown(*w).value(row + 1);
        QTest::mouseClick(w->BtnDelete, Qt::LeftButton);
        QCOMPARE(db.scalar("select count(*) from cfgdict where itemval='三层'").toInt(), 0);
        QCOMPARE(db.scalar("select count(*) from cfgdict").toInt(), 4);
        QVERIFY(!shown(*w).contains("建设规模/3/三层"));
        QCOMPARE(countFooter(*w), QString("4"));
        // After deleting, the current row is the entry that followed the deleted one.
        QCOMPARE(shown(*w).value(w->DBGridEh1->currentRow()), next);
        delete w.data();
    }

    void emptyListAltersAndDeletesNothing()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        QPointer<List> w = openList();
        QCOMPARE(countFooter(*w), QString("0"));
        bool seen = false;
        // The editor must not open on an empty list; seen stays false if it never appears.
        onEditor([](Editor *) {}, &seen);
        QTest::mouseClick(w->BtnAlter, Qt::LeftButton);
        QTest::mouseClick(w->BtnDelete, Qt::LeftButton);
        // Lets any queued opening run before seen and the dialogs are checked.
        QApplication::processEvents();
        QVERIFY(!seen);
        QVERIFY(dialogs.shown.isEmpty());
        delete w.data();
    }

    void menuOpensAFreshListThatFreesItself()
    {
        TestDatabase db;
        addSample(db);
        DialogRecorder dialogs;
        // cur_uid is set before the main window is built, and A13 is used as that window's menu
        // action for the list.
        cur_uid = "admin";
        Tfrmmain main;
        main.show();
        for (const QString &how : {"button", "close box"}) {
            QPointer<List> list;
            bool escKept = false;
            QTimer::singleShot(0, [&] {
                list = qobject_cast<List *>(QApplication::activeModalWidget());
                if (!list)
                    return;
                QCOMPARE(list->cmbCateg->currentText(), QString("全部"));
                QCOMPARE(shown(*list).size(), 5);
                // Changing the filter here makes the next loop's check for "全部" show that each
                // opening builds a fresh window.
                list->cmbCateg->setCurrentIndex(2); // the next opening starts at "全部" again
                QTest::keyClick(list, Qt::Key_Escape);
                // Esc must leave the list open; only its button or close box closes it.
                escKept = list->isVisible();
                if (how == "button")
                    QTest::mouseClick(list->BtnClose, Qt::LeftButton);
                else
                    list->close();
            });
            main.A13->trigger();
            QVERIFY(escKept);
            // trigger returns once the list has closed; delivering deferred deletes then shows
            // whether the window was freed.
            flushDeletes();
            QVERIFY(!list);
        }

        // Without an opener to free it, the window frees itself when closed.
        for (const QString &how : {"button", "close box"}) {
            QPointer<List> list = openList();
            if (how == "button")
                QTest::mouseClick(list->BtnClose, Qt::LeftButton);
            else
                list->close();
            // Right after closing, the window still exists but is hidden, and its query is closed.
            QVERIFY(list && !list->isVisible());
            QVERIFY(!list->Query1->active());
            flushDeletes();
            // Once the deferred delete is delivered, the window is gone.
            QVERIFY(!list);
        }
        QVERIFY(dialogs.shown.isEmpty());
    }

    // The list opens centred where the sign-in window was last shown, not
    // over the main window; its editor too, wherever the list was moved.
    void windowsOpenCentredOverTheSignInWindow()
    {
        TestDatabase db;
        addSample(db);
        DialogRecorder dialogs;
        cur_uid = "admin";
        Tfrmlogin login;
        login.move(308, 160); // where the list fits on the screen centred over it
        // The sign-in window's centre; the list and its editor are measured against this point.
        const QPoint centre = login.frameGeometry().center();
        Tfrmmain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The main window's centre is over 50 away, so a list centred over it would fail the
        // check.
        QVERIFY((main.frameGeometry().center() - centre).manhattanLength() > 50);
        // Four pixels of Manhattan distance are allowed for rounding.
        auto centredOnSignIn = [&](QWidget *w) { return (w->frameGeometry().center() - centre).manhattanLength() <= 4; };

        bool listCentred = false;
        QStringList editorsCentred;
        QTimer::singleShot(0, [&] {
            auto *list = qobject_cast<List *>(QApplication::activeModalWidget());
            if (!list)
                return;
            listCentred = centredOnSignIn(list);
            // Moving the list means an editor centred over the list would no longer match the
            // sign-in centre.
            list->move(list->pos() + QPoint(120, 90)); // the clerk drags the list aside
            // A current row is needed for BtnAlter to open the editor.
            clickRow(list, 0);
            for (QPushButton *b : {list->BtnNew, list->BtnAlter}) {
                // b is captured by value so each editor records the button that opened it.
                onEditor([&, b](Editor *ed) {
                    if (centredOnSignIn(ed))
                        editorsCentred << b->objectName();
                });
                QTest::mouseClick(b, Qt::LeftButton);
            }
            QTest::mouseClick(list->BtnClose, Qt::LeftButton);
        });
        main.A13->trigger();
        QVERIFY(listCentred);
        // Both editors, for new and alter, opened centred on the sign-in window.
        QCOMPARE(editorsCentred, QStringList({"BtnNew", "BtnAlter"}));
        QVERIFY(dialogs.shown.isEmpty());
    }
};

PERMIT_TEST_MAIN(DictionaryTest)
#include "test_dictionary.moc"
