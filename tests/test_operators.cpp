// The operator accounts window and the operator's own password window:
// boxes, grid, saves, deletes, input-method lists and the sign-in state,
// driven by object names; passwords never in the clear.
#include "admin/OperatorUnit.h"
#include "admin/UserParamUnit.h"
#include "platform/datagrid.h"
#include "platform/passwords.h"
#include "shell/operatorstore.h"
#include "shell/unitlogin.h"
#include "shell/unitmain.h"
#include "tests/support/testsupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>

namespace {

void addOperator(const TestDatabase &db, const QString &uid, const QString &xm, const QString &pwd,
                 const QString &ime = "--无--")
{
    db.exec("insert into usr(uid,xm,pwd,ime) values(?,?,?,?)", {uid, xm, Passwords::hash(pwd), ime});
}

void installImes(const QStringList &names)
{
    InputMethods::setBackend(std::make_unique<FakeIme>(names));
}

// Signs in through the sign-in window; true when the main window opened.
bool signsIn(const QString &uid, const QString &password)
{
    const QString uidBefore = cur_uid, pwdBefore = cur_pwd, imeBefore = cur_ime;
    // Something must answer the exit question: the test's recorder, or one of our own.
    std::unique_ptr<DialogRecorder> own;
    if (!Dialogs::script())
        own = std::make_unique<DialogRecorder>();
    bool opened = false;
    {
        Tfrmlogin login;
        login.cmbuid->setEditText(uid);
        login.edtpwd->setText(password);
        QTimer::singleShot(0, [&] {
            if (auto *main = qobject_cast<Tfrmmain *>(QApplication::activeModalWidget())) {
                opened = true;
                main->close();
            }
        });
        login.btnloginClick();
        QCoreApplication::processEvents();
    }
    cur_uid = uidBefore;
    cur_pwd = pwdBefore;
    cur_ime = imeBefore;
    return opened;
}

bool editorOpen(const DataGrid *grid)
{
    auto *box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return box && grid->isAncestorOf(box);
}

// Calls back on each event of one type that an object gets.
class EventWatch : public QObject {
public:
    EventWatch(QObject *watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// The operator window with its parts found by name.
struct OperatorWindow {
    TOperatorFrm w;
    DataGrid *grid = child<DataGrid>(&w, "DBGridEh1");
    QLineEdit *code = child<QLineEdit>(&w, "EdtOCode");
    QLineEdit *name = child<QLineEdit>(&w, "EdtOName");
    QLineEdit *pass = child<QLineEdit>(&w, "EdtPassW");
    QComboBox *ime = child<QComboBox>(&w, "CmbIme");
    QPushButton *add = child<QPushButton>(&w, "BtnAdd");
    QPushButton *modify = child<QPushButton>(&w, "BtnModify");
    QPushButton *save = child<QPushButton>(&w, "BtnSave");
    QPushButton *erase = child<QPushButton>(&w, "BtnErase");
    QPushButton *exit = child<QPushButton>(&w, "BtnExit");

    QAbstractItemModel *model() const { return grid->view()->model(); }
    void show()
    {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
    int rowOf(const QString &uid) const
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->cellText(r, 0) == uid)
                return r;
        return -1;
    }
    void selectRow(const QString &uid) const
    {
        QVERIFY(rowOf(uid) >= 0);
        grid->view()->setCurrentIndex(model()->index(rowOf(uid), 1));
    }
    bool boxesLocked() const
    {
        return !code->isEnabled() && !name->isEnabled() && !pass->isEnabled() && !ime->isEnabled();
    }
    void fill(const QString &uid, const QString &xm, const QString &pwd)
    {
        code->setText(uid);
        name->setText(xm);
        pass->setText(pwd);
    }
    void clickCell(int row, int column) const
    {
        QTableView *v = grid->view();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(model()->index(row, column)).center());
    }
    // Down on the last row appends one; the account, Tab, the name: no Enter,
    // so the name's cell box is still open.
    void typeNewRow(const QString &uid, const QString &xm) const
    {
        clickCell(grid->rowCount() - 1, 0);
        UserInput::key(Qt::Key_Down);
        UserInput::type(uid + '\t' + xm);
    }
    // Leaves the grid by a click on a button, or closes the window.
    void leaveBy(const QString &button)
    {
        if (button.isEmpty())
            w.close();
        else
            QTest::mouseClick(child<QPushButton>(&w, button), Qt::LeftButton);
    }
};

QStringList items(const QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

} // namespace

class OperatorsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        installImes({});
        optor_mode.clear();
    }

    // ------------------------------------------------------ operator window

    void opensOnTheFirstRowLocked()
    {
        TestDatabase db;
        addOperator(db, "li", "李四", "pw", "拼音");
        installImes({"五笔", "拼音", "Bopomofo", "拼音"});
        OperatorWindow f;
        QCOMPARE(f.w.windowTitle(), QString("用户设置"));
        QCOMPARE(f.w.size(), QSize(471, 491));
        QCOMPARE(items(f.ime), (QStringList{"--无--", "Bopomofo", "五笔", "拼音"}));
        QCOMPARE(f.grid->rowCount(), 2);
        QCOMPARE(f.grid->columns().size(), 4);
        QCOMPARE(f.code->text(), QString("admin"));
        QCOMPARE(f.name->text(), QString("管理员"));
        QVERIFY(f.boxesLocked());
        QVERIFY(!f.save->isEnabled());
        QCOMPARE(f.pass->echoMode(), QLineEdit::Password);
        QVERIFY(f.pass->text().isEmpty());

        // A row move fills the boxes; the input method is found ignoring letter case.
        f.selectRow("li");
        QCOMPARE(f.code->text(), QString("li"));
        QCOMPARE(f.name->text(), QString("李四"));
        QCOMPARE(f.ime->currentText(), QString("拼音"));
        QVERIFY(f.pass->text().isEmpty());
        QCOMPARE(f.grid->cellText(f.rowOf("li"), 2), QString("******"));

        // With usr empty: an empty grid and empty, locked boxes.
        db.exec("delete from usr");
        OperatorWindow empty;
        QCOMPARE(empty.grid->rowCount(), 0);
        QVERIFY(empty.code->text().isEmpty() && empty.name->text().isEmpty());
        QCOMPARE(empty.ime->currentIndex(), -1);
        QVERIFY(empty.boxesLocked());
    }

    // A row's long account and name show their beginning in the boxes.
    void longTextsShowTheirBeginning()
    {
        TestDatabase db;
        const QString uid = "operator-with-a-rather-long-account-name-01";
        const QString xm = "某市第一建筑工程有限责任公司联合体成员单位的经办人";
        addOperator(db, uid, xm, "");
        OperatorWindow f;
        f.show();
        f.selectRow(uid);
        QCOMPARE(f.code->text(), uid);
        QCOMPARE(f.name->text(), xm);
        QCOMPARE(f.code->cursorPosition(), 0);
        QCOMPARE(f.name->cursorPosition(), 0);
    }

    void adminRowOnButtonFace()
    {
        TestDatabase db;
        addOperator(db, "Admin", "大写", "");
        addOperator(db, "li", "李四", "");
        OperatorWindow f;
        f.show();
        f.selectRow("li");
        QTableView *view = f.grid->view();
        const QImage shot = view->viewport()->grab().toImage();
        auto colourOf = [&](const QString &uid) {
            const QRect cell = view->visualRect(f.model()->index(f.rowOf(uid), 3));
            return shot.pixelColor(cell.right() - 4, cell.center().y());
        };
        QCOMPARE(colourOf("admin"), QColor(240, 240, 240));
        QCOMPARE(colourOf("Admin"), QColor(Qt::white));
        QCOMPARE(colourOf("li"), QColor(Qt::white));
    }

    void addChecksAndStores()
    {
        TestDatabase db;
        installImes({"拼音"});
        DialogRecorder dialogs;
        OperatorWindow f;
        f.show();

        QTest::mouseClick(f.add, Qt::LeftButton);
        QVERIFY(!f.boxesLocked());
        QVERIFY(f.code->text().isEmpty());
        QCOMPARE(f.ime->currentText(), QString("--无--"));
        QCOMPARE(optor_mode, QString("I"));
        QVERIFY(f.save->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f.code);

        struct Refused {
            QString uid, xm, message;
            Dialogs::Icon icon;
            QLineEdit *focus;
        };
        const Refused refused[] = {
            {"", "甲", "帐号不能为空!", Dialogs::Icon::Information, f.code},
            {"wang", "", "姓名不能为空!", Dialogs::Icon::Information, f.name},
            {"ADMIN", "甲", "该帐号已经存在，帐号不能重复，请重新输入有效帐号！", Dialogs::Icon::Error, f.code},
        };
        for (const Refused &r : refused) {
            dialogs.clear();
            f.fill(r.uid, r.xm, "x");
            f.save->click();
            QCOMPARE(dialogs.texts(), QStringList{r.message});
            QCOMPARE(dialogs.shown[0].icon, r.icon);
            QCOMPARE(dialogs.shown[0].caption, QString("提示"));
            QCOMPARE(QApplication::focusWidget(), r.focus);
            QVERIFY(f.save->isEnabled());
            QCOMPARE(f.code->text(), r.uid); // kept as typed
        }
        QCOMPARE(db.scalar("select count(*) from usr").toInt(), 1);

        // Blanks only and an empty password are accepted, "--无--" stored as text.
        dialogs.clear();
        f.fill("  ", "空白", "");
        f.save->click();
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.rows("select xm, ime from usr where uid='  '"), (QList<QVariantList>{{"空白", "--无--"}}));
        QVERIFY(Passwords::verify(db.scalar("select pwd from usr where uid='  '").toString(), ""));
        // The list is reloaded and shows its first row, not the new account.
        QCOMPARE(f.grid->rowCount(), 2);
        QCOMPARE(f.code->text(), QString("admin"));
        QVERIFY(f.boxesLocked());
        QVERIFY(!f.save->isEnabled());

        // A typed password is stored only as its hash and never shown.
        f.add->click();
        f.fill("wang", "王五", "s3cret");
        f.ime->setCurrentIndex(1);
        f.save->click();
        QCOMPARE(db.scalar("select ime from usr where uid='wang'").toString(), QString("拼音"));
        QCOMPARE(db.scalar("select count(*) from usr where pwd like '%s3cret%' or xm like '%s3cret%'").toInt(), 0);
        f.selectRow("wang");
        QCOMPARE(f.grid->cellText(f.rowOf("wang"), 2), QString("******"));
        QVERIFY(!f.pass->text().contains("s3cret"));
        QVERIFY(signsIn("wang", "s3cret"));
        QVERIFY(!signsIn("wang", "other"));
    }

    void addThenAnotherRow()
    {
        TestDatabase db;
        addOperator(db, "li", "李四", "");
        DialogRecorder dialogs;
        OperatorWindow f;
        f.show();
        f.add->click();
        f.fill("new", "新", "");
        const QRect cell = f.grid->view()->visualRect(f.model()->index(f.rowOf("li"), 1));
        QTest::mouseClick(f.grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(f.code->text(), QString("li"));
        QVERIFY(f.boxesLocked());
        QVERIFY(f.save->isEnabled());
        QCOMPARE(optor_mode, QString("I"));
        f.save->click(); // the shown account is already stored
        QCOMPARE(dialogs.lastText(), QString("该帐号已经存在，帐号不能重复，请重新输入有效帐号！"));
        QCOMPARE(db.scalar("select count(*) from usr").toInt(), 2);
    }

    void modifyKeepsAccountAndLocatesIt()
    {
        TestDatabase db;
        // A longer account that begins with the same text comes first in the list.
        addOperator(db, "lisi", "李斯", "a");
        addOperator(db, "li", "李四", "old", "仓颉");
        installImes({"拼音"});
        DialogRecorder dialogs;
        OperatorWindow f;
        f.show();
        f.selectRow("li");
        // The row's input method is not installed: nothing is chosen.
        QCOMPARE(f.ime->currentIndex(), -1);
        const QString oldHash = db.scalar("select pwd from usr where uid='li'").toString();

        f.modify->click();
        QCOMPARE(optor_mode, QString("M"));
        QVERIFY(!f.code->isEnabled());
        QVERIFY(f.name->isEnabled() && f.pass->isEnabled() && f.ime->isEnabled());
        QVERIFY(f.save->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f.name);
        QVERIFY(f.pass->text().isEmpty());
        QVERIFY(!f.pass->placeholderText().isEmpty());

        // An empty password box keeps the password; with no choice made the
        // input method the list does not offer stays as stored.
        f.name->setText("李四改");
        f.save->click();
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.rows("select xm, pwd, ime from usr where uid='li'"), (QList<QVariantList>{{"李四改", oldHash, "仓颉"}}));
        QCOMPARE(f.grid->cellText(f.grid->currentRow(), 0), QString("li"));
        QCOMPARE(f.code->text(), QString("li"));
        QCOMPARE(f.name->text(), QString("李四改"));
        QVERIFY(f.boxesLocked());
        QVERIFY(!f.save->isEnabled());

        // A typed password replaces the stored one.
        f.modify->click();
        f.pass->setText("new");
        f.ime->setCurrentIndex(0);
        f.save->click();
        QCOMPARE(db.scalar("select ime from usr where uid='li'").toString(), QString("--无--"));
        QVERIFY(signsIn("li", "new"));
        QVERIFY(!signsIn("li", "old"));
        QCOMPARE(f.code->text(), QString("li"));

        // The mode outlives the window; a new one starts with "保存" disabled.
        OperatorWindow next;
        QCOMPARE(optor_mode, QString("M"));
        QVERIFY(!next.save->isEnabled());
    }

    // Another copy deleted the account while it was being modified: the save
    // says so instead of passing for a stored change.
    void modifyOfAccountDeletedMeanwhile()
    {
        TestDatabase db;
        addOperator(db, "li", "李四", "old");
        DialogRecorder dialogs;
        OperatorWindow f;
        f.show();
        f.selectRow("li");
        f.modify->click();
        f.name->setText("李四改");
        db.exec("delete from usr where uid='li'");
        f.save->click();
        QCOMPARE(dialogs.texts(), QStringList{"帐号“li”已不存在。"});
        QCOMPARE(db.scalar("select count(*) from usr where uid='li'").toInt(), 0);
    }

    // Another copy of the program changes the account between this window's
    // read and its save by 修改: nothing is written, the clerk is told which
    // account, and the boxes keep what was typed. A change to another
    // account does not stop the save.
    void modifyOfAccountChangedMeanwhile_data()
    {
        QTest::addColumn<QString>("meanwhile"); // the other copy's statement
        QTest::addColumn<bool>("refused");
        QTest::newRow("its input method") << "update usr set ime='拼音' where uid='li'" << true;
        QTest::newRow("its password") << "update usr set pwd='x' where uid='li'" << true;
        QTest::newRow("its name") << "update usr set xm='李四' || '!' where uid='li'" << true;
        QTest::newRow("its permissions") << "update usr set qx=',A10' where uid='li'" << false;
        QTest::newRow("another account") << "update usr set xm='王五改' where uid='wang'" << false;
    }
    void modifyOfAccountChangedMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, refused);
        TestDatabase db;
        addOperator(db, "li", "李四", "old");
        addOperator(db, "wang", "王五", "");
        DialogRecorder dialogs;
        OperatorWindow f;
        f.show();
        f.selectRow("li");
        f.modify->click();
        f.name->setText("李四改");
        db.execElsewhere(meanwhile);
        f.save->click();
        if (refused) {
            QCOMPARE(dialogs.texts(), QStringList{"保存失败，帐号“li”已被其他用户修改，请关闭后重新打开！"});
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QCOMPARE(f.name->text(), QString("李四改"));
            QVERIFY(f.name->isEnabled() && f.save->isEnabled());
            QCOMPARE(optor_mode, QString("M"));
            QCOMPARE(db.scalar("select count(*) from usr where xm='李四改'").toInt(), 0);
        } else {
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('\n')));
            QCOMPARE(db.scalar("select xm from usr where uid='li'").toString(), QString("李四改"));
            QVERIFY(!f.save->isEnabled());
        }
    }

    // The grid writes a changed cell by the account: only while the cell
    // still holds what the grid read. Changed by another copy meanwhile, the
    // clerk is told which account and the cell box offers the typed text
    // again; another cell of the row changed meanwhile does not stop it.
    void gridEditOfACellChangedMeanwhile_data()
    {
        QTest::addColumn<QString>("meanwhile"); // the other copy's statement
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same cell") << "update usr set xm='别人改' where uid='li'" << true;
        QTest::newRow("another cell of the row") << "update usr set ime='拼音' where uid='li'" << false;
    }
    void gridEditOfACellChangedMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, refused);
        TestDatabase db;
        addOperator(db, "li", "李四", "");
        DialogRecorder dialogs;
        OperatorWindow f;
        f.show();
        db.execElsewhere(meanwhile);
        f.clickCell(f.rowOf("li"), 1);
        UserInput::type("李四改");
        QVERIFY(editorOpen(f.grid));
        UserInput::key(Qt::Key_Return);
        if (refused) {
            QTRY_COMPARE(dialogs.texts(), QStringList{"保存失败，帐号为“li”的记录已被其他用户修改，请关闭后重新打开！"});
            QTRY_VERIFY(editorOpen(f.grid));
            QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), QString("李四改"));
            QCOMPARE(db.scalar("select xm from usr where uid='li'").toString(), QString("别人改"));
        } else {
            QTRY_COMPARE(db.rows("select xm, ime from usr where uid='li'"), (QList<QVariantList>{{"李四改", "拼音"}}));
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('\n')));
        }
    }

    void deletes()
    {
        TestDatabase db;
        addOperator(db, "li", "李四", "");
        addOperator(db, "Li", "李大写", "");
        addOperator(db, "wang", "王五", "");
        cur_uid = "WANG"; // signed in, in other letter case
        DialogRecorder dialogs;
        OperatorWindow f;
        f.show();

        // Neither the admin row nor the own row, by button or in the grid.
        for (const QString &uid : {QString("admin"), QString("wang")}) {
            for (bool inGrid : {false, true}) {
                f.selectRow(uid);
                dialogs.clear();
                if (inGrid)
                    QTest::keyClick(f.grid->view(), Qt::Key_Delete, Qt::ControlModifier);
                else
                    f.erase->click();
                QCOMPARE(dialogs.shown.size(), 1);
                QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Information);
                QVERIFY(dialogs.lastText().contains(uid));
                QCOMPARE(db.scalar("select count(*) from usr where uid=? collate binary", {uid}).toInt(), 1);
            }
        }

        // The button asks, 否 the default, and deletes only that row.
        f.selectRow("li");
        dialogs.clear();
        dialogs.answers << Dialogs::Answer::Cancel;
        f.erase->click();
        QCOMPARE(dialogs.lastText(), QString("您真的要删除帐号“li”吗？"));
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Question);
        QCOMPARE(db.scalar("select count(*) from usr").toInt(), 4);
        f.erase->click();
        QCOMPARE(db.scalar("select group_concat(uid) from usr").toString(), QString("admin,Li,wang"));
        QCOMPARE(f.grid->rowCount(), 3);
        QCOMPARE(f.code->text(), f.grid->cellText(f.grid->currentRow(), 0));

        // Ctrl+Del in the grid after the grid's question.
        f.selectRow("Li");
        dialogs.clear();
        QTest::keyClick(f.grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(db.scalar("select group_concat(uid) from usr").toString(), QString("admin,wang"));
    }

    // A filter in the grid's filter row that hides the current account:
    // the boxes, "修改", "删除" and Ctrl+Del follow the row the grid shows.
    void filteredOutAccountIsNotActedOn()
    {
        TestDatabase db;
        addOperator(db, "li", "李四", "");
        addOperator(db, "wang", "王五", "");
        cur_uid = "admin";
        DialogRecorder dialogs;
        OperatorWindow f;
        f.show();
        f.clickCell(f.rowOf("li"), 1);
        QLineEdit *filter = showFilterRow(f.grid, "uid");
        typeFilter(filter, "zz");
        QCOMPARE(f.grid->rowCount(), 0);
        QCOMPARE(f.code->text(), QString());
        UserInput::click(f.modify);
        QVERIFY(!f.save->isEnabled());
        UserInput::click(f.erase);
        f.clickCell(0, 1);
        UserInput::key(Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.scalar("select count(*) from usr").toInt(), 3);

        typeFilter(filter, "wa");
        QCOMPARE(f.code->text(), QString("wang"));
        dialogs.answers << Dialogs::Answer::Cancel;
        UserInput::click(f.erase);
        QCOMPARE(dialogs.texts(), QStringList{"您真的要删除帐号“wang”吗？"});
    }

    void gridEditsPassTheSaveChecks()
    {
        TestDatabase db;
        addOperator(db, "li", "李四", "old");
        DialogRecorder dialogs;
        OperatorWindow f;
        f.show();
        QAbstractItemModel *m = f.model();

        struct Edit {
            QString row;
            int column;
            QString text;
            QString refusal; // empty: written
            Dialogs::Icon icon = Dialogs::Icon::Error;
        };
        const Edit edits[] = {
            {"admin", 0, "boss", "系统管理员帐号“admin”不能改名！"},
            {"li", 0, "ADMIN", "该帐号已经存在，帐号不能重复，请重新输入有效帐号！"},
            {"li", 1, "", "姓名不能为空!", Dialogs::Icon::Information}, // as the save shows it
            {"li", 0, "LI", ""}, // its own account in other letter case
            {"admin", 1, "总管", ""},
        };
        for (const Edit &e : edits) {
            dialogs.clear();
            f.selectRow(e.row);
            const int row = f.rowOf(e.row);
            QCOMPARE(m->setData(m->index(row, e.column), e.text), e.refusal.isEmpty());
            QCOMPARE(dialogs.lastText(), e.refusal);
            if (!e.refusal.isEmpty())
                QCOMPARE(dialogs.shown.last().icon, e.icon);
            if (e.refusal.isEmpty())
                QCOMPARE(f.grid->cellText(row, e.column), e.text);
        }
        QCOMPARE(db.rows("select uid, xm from usr order by rowid"),
                 (QList<QVariantList>{{"admin", "总管"}, {"LI", "李四"}}));

        // A password typed into the grid is stored hashed, never shown.
        f.selectRow("LI");
        QVERIFY(m->setData(m->index(f.rowOf("LI"), 2), "grid-pw"));
        QCOMPARE(f.grid->cellText(f.rowOf("LI"), 2), QString("******"));
        QCOMPARE(db.scalar("select count(*) from usr where pwd like '%grid-pw%'").toInt(), 0);
        QVERIFY(signsIn("li", "grid-pw"));
        QVERIFY(!signsIn("li", "old"));

        // An appended duplicate stays as typed and is not stored.
        f.selectRow("LI");
        QTest::keyClick(f.grid->view(), Qt::Key_Insert);
        const int appended = f.grid->rowCount();
        QVERIFY(m->setData(m->index(appended, 0), "li"));
        QVERIFY(m->setData(m->index(appended, 1), "重复"));
        QCOMPARE(f.code->text(), QString("li")); // the boxes follow the appended row
        dialogs.clear();
        f.grid->view()->setCurrentIndex(m->index(0, 0));
        QTRY_COMPARE(dialogs.lastText(), QString("该帐号已经存在，帐号不能重复，请重新输入有效帐号！"));
        QCOMPARE(db.scalar("select count(*) from usr").toInt(), 2);
        // An account appended without a password has the empty one, as one
        // added through the boxes, and signs in with it.
        f.grid->view()->setCurrentIndex(m->index(appended, 0));
        QVERIFY(m->setData(m->index(appended, 0), "zhao"));
        f.grid->view()->setCurrentIndex(m->index(1, 0));
        QTRY_COMPARE(db.scalar("select count(*) from usr").toInt(), 3);
        QVERIFY(Passwords::verify(db.scalar("select pwd from usr where uid='zhao'").toString(), ""));
        QVERIFY(signsIn("zhao", ""));
    }

    // A row typed into the grid is stored when the clerk leaves the grid by a
    // button or closes the window, its name's cell box still open; the
    // button then does its own work.
    void leavingTheGridStoresTheTypedRow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("修改") << "BtnModify";
        QTest::newRow("新增") << "BtnAdd";
        QTest::newRow("退出") << "BtnExit";
        QTest::newRow("closed") << "";
    }
    void leavingTheGridStoresTheTypedRow()
    {
        QFETCH(QString, button);
        TestDatabase db;
        addOperator(db, "li", "李四", "");
        DialogRecorder dialogs;
        dialogs.takesFocus = true;
        OperatorWindow f;
        f.show();
        f.typeNewRow("zhao", "Zhao");
        QVERIFY(editorOpen(f.grid));
        f.leaveBy(button);
        QCOMPARE(dialogs.texts(), QStringList());
        QCOMPARE(db.rows("select uid, xm from usr where uid='zhao'"), (QList<QVariantList>{{"zhao", "Zhao"}}));
        QVERIFY(signsIn("zhao", ""));
        if (button == "BtnModify") { // on the stored row
            QCOMPARE(optor_mode, QString("M"));
            QCOMPARE(f.code->text(), QString("zhao"));
            QVERIFY(f.name->isEnabled());
        } else if (button == "BtnAdd") {
            QCOMPARE(optor_mode, QString("I"));
            QVERIFY(f.code->text().isEmpty() && f.code->isEnabled());
        } else {
            QVERIFY(!f.w.isVisible());
        }
    }

    // A row the check refuses: one message, nothing stored, the row stays as
    // typed with the focus on it, and the button does nothing (the window
    // stays open); Esc then drops the row and the window closes.
    void refusedTypedRowStaysOnLeaving_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("message");
        const QString taken = "该帐号已经存在，帐号不能重复，请重新输入有效帐号！";
        for (auto [tag, button] : {std::pair{"修改", "BtnModify"}, {"新增", "BtnAdd"}, {"退出", "BtnExit"}, {"closed", ""}}) {
            QTest::addRow("%s, taken", tag) << button << "ZHANG" << taken;
            QTest::addRow("%s, no account", tag) << button << "" << "帐号不能为空!";
        }
    }
    void refusedTypedRowStaysOnLeaving()
    {
        QFETCH(QString, button);
        QFETCH(QString, uid);
        QFETCH(QString, message);
        TestDatabase db;
        addOperator(db, "zhang", "张三", "");
        DialogRecorder dialogs;
        dialogs.takesFocus = true;
        OperatorWindow f;
        f.show();
        f.typeNewRow(uid, "Zhang");
        QVERIFY(editorOpen(f.grid));
        f.leaveBy(button);
        QTRY_VERIFY(f.grid->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(dialogs.texts(), QStringList{message});
        QCOMPARE(db.scalar("select count(*) from usr").toInt(), 2);
        QVERIFY(f.w.isVisible());
        QVERIFY(optor_mode.isEmpty());
        QVERIFY(f.boxesLocked());
        const int typed = f.grid->rowCount();
        QCOMPARE(f.grid->currentRow(), typed);
        QCOMPARE(f.model()->rowCount(), typed + 1);
        QCOMPARE(f.model()->data(f.model()->index(typed, 0)).toString(), uid);
        QCOMPARE(f.model()->data(f.model()->index(typed, 1)).toString(), QString("Zhang"));
        QCOMPARE(f.model()->data(f.model()->index(typed, 2)).toString(), QString()); // no password typed

        // Leaving the grid again asks once more, once.
        dialogs.clear();
        f.leaveBy(button);
        QTRY_VERIFY(f.grid->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(dialogs.texts(), QStringList{message});
        QVERIFY(f.w.isVisible());

        UserInput::key(Qt::Key_Escape);
        QCOMPARE(f.model()->rowCount(), typed);
        dialogs.clear();
        QTest::mouseClick(f.exit, Qt::LeftButton);
        QVERIFY(!f.w.isVisible());
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.scalar("select count(*) from usr").toInt(), 2);
    }

    // A stored row changed in its cell box, refused as the clerk clicks 退出:
    // one message, the window stays and the box offers the text as typed.
    // Held: the message comes while the button is still down (as a hand
    // clicks) and leaves it up. Quick: press and release come together, so
    // the button's own work runs first. The window runs modally, as the main
    // window opens it, so the message box's loop runs inside its loop.
    void refusedCellChangeKeepsTheWindowOpen_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("held") << true;
        QTest::newRow("quick") << false;
    }
    void refusedCellChangeKeepsTheWindowOpen()
    {
        QFETCH(bool, held);
        TestDatabase db;
        addOperator(db, "zhang", "张三", "");
        addOperator(db, "li", "李四", "");
        DialogRecorder dialogs;
        dialogs.takesFocus = true;
        OperatorWindow f;
        bool ran = false;
        QTimer::singleShot(0, &f.w, [&] {
            ran = true;
            // Whatever the steps leave, the window's loop ends after them.
            const auto close = qScopeGuard([&] { f.w.QDialog::done(QDialog::Rejected); });
            QVERIFY(QTest::qWaitForWindowActive(&f.w));
            f.clickCell(f.rowOf("li"), 0);
            UserInput::type("ZHANG");
            QVERIFY(editorOpen(f.grid));
            // The cell box must stay while the store that reads it runs, its
            // message included.
            bool goneUnderMessage = false;
            EventWatch watch(QApplication::focusWidget(), QEvent::Hide, [&] {
                goneUnderMessage = goneUnderMessage || QApplication::activeModalWidget() != &f.w;
            });
            if (held) {
                QTest::mousePress(f.exit, Qt::LeftButton);
                QVERIFY(dialogs.shown.isEmpty());
                QTRY_COMPARE(dialogs.shown.size(), 1);
                QVERIFY(!f.exit->isDown());
                QTest::mouseRelease(f.exit, Qt::LeftButton);
            } else {
                QTest::mouseClick(f.exit, Qt::LeftButton);
            }
            QTRY_VERIFY(editorOpen(f.grid));
            QCOMPARE(dialogs.texts(), QStringList{"该帐号已经存在，帐号不能重复，请重新输入有效帐号！"});
            QVERIFY(f.w.isVisible());
            QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), QString("ZHANG"));
            QCOMPARE(db.scalar("select count(*) from usr where uid='li'").toInt(), 1);
            QVERIFY(!goneUnderMessage);
        });
        f.w.exec();
        QVERIFY(ran);
    }

    // Leaving a refused row within the grid shows its reason once, though
    // the message box takes the focus from the grid, and goes back to it.
    void refusedRowLeftInTheGridSaysSoOnce_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("message");
        QTest::newRow("taken") << "ZHANG" << "该帐号已经存在，帐号不能重复，请重新输入有效帐号！";
        QTest::newRow("no account") << "" << "帐号不能为空!";
    }
    void refusedRowLeftInTheGridSaysSoOnce()
    {
        QFETCH(QString, uid);
        QFETCH(QString, message);
        TestDatabase db;
        addOperator(db, "zhang", "张三", "");
        DialogRecorder dialogs;
        dialogs.takesFocus = true;
        OperatorWindow f;
        f.show();
        f.typeNewRow(uid, "Zhang");
        UserInput::key(Qt::Key_Return);
        QCoreApplication::processEvents();
        UserInput::key(Qt::Key_Up);
        QCoreApplication::processEvents();
        QTRY_COMPARE(dialogs.shown.size(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), f.grid->view());
        QTest::qWait(50);
        QCOMPARE(dialogs.texts(), QStringList{message});
        QCOMPARE(db.scalar("select count(*) from usr").toInt(), 2);
        const int typed = f.grid->rowCount();
        QCOMPARE(f.grid->currentRow(), typed);
        QCOMPARE(f.model()->data(f.model()->index(typed, 0)).toString(), uid);
    }

    void enterChainAndEsc()
    {
        TestDatabase db;
        OperatorWindow f;
        f.show();
        QCOMPARE(QApplication::focusWidget(), f.grid->view());
        f.add->click();
        const QList<QWidget *> chain{f.code, f.name, f.pass, f.ime, f.save};
        for (int i = 0; i + 1 < chain.size(); ++i) {
            QTest::keyClick(chain[i], Qt::Key_Return, i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
            QCOMPARE(QApplication::focusWidget(), chain[i + 1]);
        }
        // From the choice nowhere while "保存" is disabled.
        f.save->setEnabled(false);
        f.ime->setFocus();
        QTest::keyClick(f.ime, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.ime);

        QTest::keyClick(f.grid->view(), Qt::Key_Escape);
        QVERIFY(!f.w.isVisible());
        QVERIFY(!f.w.Query1->active());
    }

    // ------------------------------------------------------ own password

    void ownPasswordWarningsOnOpening_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("ime");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("none installed") << QStringList() << "拼音" << "系统未安装任何输入法，请先安装输入法!" << "";
        QTest::newRow("not installed") << QStringList{"拼音"} << "仓颉" << "系统未安装用户设置输入法(仓颉),请确认!" << "";
        QTest::newRow("other letter case") << QStringList{"Pinyin"} << "PINYIN" << "" << "Pinyin";
        QTest::newRow("none chosen") << QStringList{"拼音"} << "--无--" << "" << "--无--";
        QTest::newRow("empty") << QStringList{"拼音"} << "" << "" << "";
    }
    void ownPasswordWarningsOnOpening()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, ime);
        QFETCH(QString, warning);
        QFETCH(QString, chosen);
        TestDatabase db;
        installImes(installed);
        cur_uid = "admin";
        cur_pwd = "mine";
        cur_ime = ime;
        DialogRecorder dialogs;
        TUserParamFrm w;
        QCOMPARE(w.windowTitle(), QString("修改口令"));
        QCOMPARE(w.size(), QSize(330, 211));
        QCOMPARE(dialogs.texts(), warning.isEmpty() ? QStringList() : QStringList{warning});
        if (!warning.isEmpty())
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Information);
        auto *box = child<QComboBox>(&w, "CmbIme");
        QCOMPARE(box->itemText(0), QString("--无--"));
        QCOMPARE(box->currentText(), chosen);
        auto *newpass = child<QLineEdit>(&w, "EdtNewpass");
        auto *okpass = child<QLineEdit>(&w, "EdtOkpass");
        for (const char *name : {"EdtOldpass", "EdtNewpass", "EdtOkpass"})
            QCOMPARE(child<QLineEdit>(&w, name)->echoMode(), QLineEdit::Password);
        QVERIFY(child<QLineEdit>(&w, "EdtOldpass")->text().isEmpty());
        // With none installed the new password boxes hold the current one, so
        // the old password alone saves without changing it.
        const bool none = installed.isEmpty();
        QCOMPARE(newpass->text(), none ? QString("mine") : QString());
        QCOMPARE(okpass->text(), newpass->text());
    }

    void ownPasswordRefusalsAndSuccess()
    {
        TestDatabase db(false, "first");
        installImes({"五笔", "拼音"});
        cur_uid = "admin";
        cur_pwd = "first";
        cur_ime = "--无--";
        DialogRecorder dialogs;
        TUserParamFrm w;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *box = child<QComboBox>(&w, "CmbIme");
        auto *oldpass = child<QLineEdit>(&w, "EdtOldpass");
        auto *newpass = child<QLineEdit>(&w, "EdtNewpass");
        auto *okpass = child<QLineEdit>(&w, "EdtOkpass");
        auto *save = child<QPushButton>(&w, "BtnSave");
        QCOMPARE(QApplication::focusWidget(), box);
        const QString storedBefore = db.scalar("select pwd from usr where uid='admin'").toString();

        // Enter moves along the boxes to "保存".
        const QList<QWidget *> chain{box, oldpass, newpass, okpass, save};
        for (int i = 0; i + 1 < chain.size(); ++i) {
            QTest::keyClick(chain[i], Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(QApplication::focusWidget(), chain[i + 1]);
        }

        const struct {
            QString oldText, newText, okText, message;
            QLineEdit *focus;
        } refused[] = {
            {"First", "a", "a", "原口令错误!", oldpass},
            {"first", "abc", "abd", "新口令与确认新口令不一致!", newpass},
        };
        for (const auto &r : refused) {
            dialogs.clear();
            oldpass->setText(r.oldText);
            newpass->setText(r.newText);
            okpass->setText(r.okText);
            save->click();
            QCOMPARE(dialogs.texts(), QStringList{r.message});
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Information);
            QCOMPARE(QApplication::focusWidget(), r.focus);
            QVERIFY(w.isVisible());
            QCOMPARE(db.scalar("select pwd from usr where uid='admin'").toString(), storedBefore);
            QCOMPARE(cur_pwd, QString("first"));
        }

        dialogs.clear();
        oldpass->setText("first");
        newpass->setText("second");
        okpass->setText("second");
        box->setCurrentIndex(box->findText("拼音"));
        save->click();
        QCOMPARE(dialogs.texts(), QStringList{"个人参数设置成功!"});
        QVERIFY(!w.isVisible());
        QCOMPARE(cur_pwd, QString("second"));
        QCOMPARE(cur_ime, QString("拼音"));
        QCOMPARE(db.scalar("select ime from usr where uid='admin'").toString(), QString("拼音"));
        QCOMPARE(db.scalar("select count(*) from usr where pwd like '%second%'").toInt(), 0);
        QVERIFY(signsIn("admin", "second"));
        QVERIFY(!signsIn("admin", "first"));

        // The next window asks for the new password as the old one.
        TUserParamFrm again;
        child<QLineEdit>(&again, "EdtOldpass")->setText("first");
        dialogs.clear();
        child<QPushButton>(&again, "BtnSave")->click();
        QCOMPARE(dialogs.lastText(), QString("原口令错误!"));
    }

    void ownPasswordWithoutRowOrClosedByEsc()
    {
        TestDatabase db(false, "pw");
        installImes({"拼音"});
        cur_uid = "ghost"; // its row has gone since the sign-in
        cur_pwd = "pw";
        cur_ime = "拼音";
        DialogRecorder dialogs;
        {
            TUserParamFrm w;
            child<QLineEdit>(&w, "EdtOldpass")->setText("pw");
            child<QComboBox>(&w, "CmbIme")->setCurrentIndex(0);
            child<QPushButton>(&w, "BtnSave")->click();
            QCOMPARE(dialogs.shown.size(), 1);
            QVERIFY(dialogs.lastText() != QString("个人参数设置成功!"));
            QVERIFY(dialogs.lastText().contains("ghost"));
            QCOMPARE(cur_pwd, QString("pw"));
            QCOMPARE(cur_ime, QString("拼音"));
        }

        // Esc closes without storing anything.
        cur_uid = "admin";
        TUserParamFrm w;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        child<QLineEdit>(&w, "EdtOldpass")->setText("pw");
        child<QLineEdit>(&w, "EdtNewpass")->setText("x");
        child<QLineEdit>(&w, "EdtOkpass")->setText("x");
        QTest::keyClick(child<QLineEdit>(&w, "EdtNewpass"), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QVERIFY(signsIn("admin", "pw"));
        QCOMPARE(cur_pwd, QString("pw"));
    }

    // ------------------------------------------------------ the main menu

    void mainMenuOpensBothWindows()
    {
        TestDatabase db;
        cur_uid = "admin";
        DialogRecorder dialogs;
        Tfrmmain main;
        for (QAction *action : {main.A11, main.N13}) {
            QString opened;
            QTimer::singleShot(0, [&] {
                QWidget *w = QApplication::activeModalWidget();
                opened = w ? w->objectName() : QString();
                if (w)
                    w->close();
            });
            action->trigger();
            QCOMPARE(opened, action == main.A11 ? QString("OperatorFrm") : QString("UserParamFrm"));
        }
    }
};

PERMIT_TEST_MAIN(OperatorsTest)
#include "test_operators.moc"
