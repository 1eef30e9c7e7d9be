// The sign-in window: account list, names, password check, sign-in state,
// the main window run from the sign-in handler and the "last_uid" key.
#include "platform/inifile.h"
#include "platform/passwords.h"
#include "shell/unitlogin.h"
#include "shell/unitmain.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <functional>

namespace {

QString lastUid(const TestDatabase &db)
{
    return IniFile(db.folder() + "/kvxcfg.ini").readString("runparams", "last_uid", "<none>");
}

void addOperator(const TestDatabase &db, const QString &uid, const QString &xm, const QString &pwd,
                 const QString &ime = "--无--", const QString &qx = QString())
{
    // The pwd column gets Passwords::hash(pwd), never pwd itself.
    db.exec("insert into usr(uid,xm,pwd,ime,qx) values(?,?,?,?,?)", {uid, xm, Passwords::hash(pwd), ime, qx});
}

// Runs `whileOpen` inside the modal main window the sign-in handler shows,
// then closes it (the exit question is answered by the recorder).
struct MainWindowProbe {
    // Set only when the queued check found a Tfrmmain as the active modal widget.
    bool seen = false;
    void arm(std::function<void(Tfrmmain *)> whileOpen)
    {
        // A zero-delay timer fires only once an event loop runs, here the main window's modal loop
        // that the click after arm starts; the lambda captures this, so the probe must outlive it.
        QTimer::singleShot(0, [this, whileOpen] {
            auto *main = qobject_cast<Tfrmmain *>(QApplication::activeModalWidget());
            // No modal main window at that moment: nothing runs and seen stays false.
            if (!main)
                return;
            seen = true;
            if (whileOpen)
                whileOpen(main);
            // Closing ends the modal loop, so the click that opened the window returns.
            main->close();
        });
    }
};

} // namespace

class SignInTest : public QObject {
    Q_OBJECT
private slots:
    void accountListAndPreselection_data()
    {
        QTest::addColumn<QString>("lastUid");
        QTest::addColumn<QString>("name");
        // Without a stored key nothing is preselected; an account with no row keeps its text but
        // gets no name, while admin shows the fixed name.
        QTest::newRow("first start") << QString() << QString();
        QTest::newRow("stored account") << "li" << "李四";
        QTest::newRow("removed account") << "gone" << QString();
        QTest::newRow("admin") << "admin" << "管理员";
    }
    void accountListAndPreselection()
    {
        QFETCH(QString, lastUid);
        QFETCH(QString, name);
        TestDatabase db;
        addOperator(db, "zhang", "张三", "1");
        addOperator(db, "li", "李四", "2");
        if (!lastUid.isEmpty())
            IniFile(db.folder() + "/kvxcfg.ini").writeString("runparams", "last_uid", lastUid);
        db.module()->DataModuleCreate(); // a new start reads the file again
        DialogRecorder dialogs;

        Tfrmlogin w;
        QStringList items;
        for (int i = 0; i < w.cmbuid->count(); ++i)
            items << w.cmbuid->itemText(i);
        // The fixed entry first, then every row, the seeded "admin" row included.
        QCOMPARE(items, QStringList({"admin", "admin", "zhang", "li"}));
        // The stored uid is shown as text whether or not a row holds it.
        QCOMPARE(w.cmbuid->currentText(), lastUid);
        QCOMPARE(w.edtxm->text(), name);
        // Not even the removed account raises a dialog.
        QVERIFY(dialogs.shown.isEmpty());
    }

    void layoutAndKeys()
    {
        TestDatabase db;
        Tfrmlogin w;
        // A 324x283 frameless window; the picture is 2 pixels shorter and the close image sits at
        // 300,3.
        QCOMPARE(w.size(), QSize(324, 283));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.Image1->pixmap().size(), QSize(324, 281));
        QCOMPARE(w.imgclose->geometry(), QRect(300, 3, 15, 16));
        QCOMPARE(w.Label4->text(), QString("施工许可证管理系统..."));
        QVERIFY(w.btnlogin->isDefault());
        QVERIFY(w.edtxm->isReadOnly());
        QCOMPARE(w.edtpwd->echoMode(), QLineEdit::Password);

        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The account box takes the focus when the window opens.
        QCOMPARE(QApplication::focusWidget(), w.cmbuid);
        // Tab: name, password, sign-in, exit, account, and round again.
        const QList<QWidget *> chain = {w.edtxm, w.edtpwd, w.btnlogin, w.btnclose, w.cmbuid, w.edtxm};
        // Each Tab moves on from wherever the focus is; the read-only name box is still in the
        // chain, and the last step shows the order wrapping from cmbuid back to edtxm.
        for (QWidget *expected : chain) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
    }

    void nameFollowsAccount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("adminRow");
        QTest::addColumn<QString>("name");
        // Plain "admin" shows the fixed name, though its row was renamed and whether or not the
        // row exists; any other spelling, such as "Admin", is looked up ignoring case and gets the
        // row's name, or none when there is no row.
        QTest::newRow("admin") << "admin" << true << "管理员";
        QTest::newRow("admin without row") << "admin" << false << "管理员";
        QTest::newRow("Admin looked up") << "Admin" << true << "超级管理员";
        QTest::newRow("ADMIN without row") << "ADMIN" << false << QString();
        QTest::newRow("stored") << "zhang" << true << "张三";
        QTest::newRow("other case") << "ZHANG" << true << "张三";
        QTest::newRow("unknown") << "nobody" << true << QString();
        // The quote inside the account must not break the lookup.
        QTest::newRow("apostrophe") << "o'brien" << true << "奥布莱恩";
        QTest::newRow("empty") << QString() << true << QString();
    }
    void nameFollowsAccount()
    {
        QFETCH(QString, typed);
        QFETCH(bool, adminRow);
        QFETCH(QString, name);
        TestDatabase db;
        // Renamed so that a looked-up admin name differs from the fixed one.
        db.exec("update usr set xm='超级管理员' where uid='admin'");
        if (!adminRow)
            db.exec("delete from usr");
        addOperator(db, "zhang", "张三", "1");
        addOperator(db, "o'brien", "奥布莱恩", "1");
        DialogRecorder dialogs;
        Tfrmlogin w;
        // A stale name and stale text are set first so that the clearing can be seen.
        w.edtxm->setText("old");
        w.cmbuid->setEditText("x");
        QTest::keyClick(w.cmbuid, Qt::Key_Backspace); // typing runs the change handler
        // Emptying the box clears the old name.
        QCOMPARE(w.edtxm->text(), QString());
        if (!typed.isEmpty())
            QTest::keyClicks(w.cmbuid, typed);
        QCOMPARE(w.cmbuid->currentText(), typed);
        QCOMPARE(w.edtxm->text(), name);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void choosingFromListShowsName()
    {
        TestDatabase db;
        addOperator(db, "zhang", "张三", "1");
        Tfrmlogin w;
        // Index 2, because the fixed entry and the seeded admin row come first.
        w.cmbuid->setCurrentIndex(2);
        QCOMPARE(w.cmbuid->currentText(), QString("zhang"));
        QCOMPARE(w.edtxm->text(), QString("张三"));
        w.cmbuid->setCurrentIndex(0);
        QCOMPARE(w.edtxm->text(), QString("管理员"));
    }

    void wrongPasswordMessageAndFocus()
    {
        TestDatabase db;
        addOperator(db, "zhang", "张三", "Secret");
        DialogRecorder dialogs;
        Tfrmlogin w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.cmbuid->setEditText("zhang");
        // Armed only before the correct attempt, so none of the wrong ones may open a window.
        MainWindowProbe probe;
        // Wrong by letter case, by a trailing space, and empty.
        for (const QString &wrong : {QString("secret"), QString("Secret "), QString()}) {
            dialogs.clear();
            w.edtpwd->setText(wrong);
            // The focus is put elsewhere so that its move to the password box can be checked.
            w.cmbuid->setFocus();
            w.btnlogin->click();
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(dialogs.shown[0].text, QString("登陆口令不正确！"));
            QCOMPARE(dialogs.shown[0].caption, QString("提示"));
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
            QCOMPARE(QApplication::focusWidget(), w.edtpwd);
            QCOMPARE(w.edtpwd->text(), wrong); // the typed text stays
            QVERIFY(w.isVisible());
            QCOMPARE(cur_pwd, QString());
            QVERIFY(!frmmain);
        }
        // A second, correct attempt signs in.
        w.edtpwd->setText("Secret");
        // The queued check runs inside the main window that this click opens.
        probe.arm(nullptr);
        w.btnlogin->click();
        QVERIFY(probe.seen);
    }

    void enterAndEscape()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        Tfrmlogin w;
        QSignalSpy ends(&w, &Tfrmlogin::programEnds);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.cmbuid->setEditText("nobody");
        // Return in each of the three boxes tries to sign in; nobody has no row, so each attempt
        // gives the one error.
        for (QWidget *box : {static_cast<QWidget *>(w.cmbuid), static_cast<QWidget *>(w.edtxm),
                             static_cast<QWidget *>(w.edtpwd)}) {
            dialogs.clear();
            box->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(dialogs.texts(), QStringList({"登陆口令不正确！"}));
        }
        // Two items: the fixed entry and the seeded admin row.
        QCOMPARE(w.cmbuid->count(), 2); // Enter adds nothing to the list
        QCOMPARE(ends.count(), 0);
        w.cmbuid->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(ends.count(), 1);
    }

    void enterOnAFocusedButtonPressesThatButton()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        Tfrmlogin w;
        QSignalSpy ends(&w, &Tfrmlogin::programEnds);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.cmbuid->setEditText("nobody");
        // Enter in a box after "退出&X" had the focus still signs in.
        for (QWidget *focus : {static_cast<QWidget *>(w.btnlogin), static_cast<QWidget *>(w.btnclose)}) {
            dialogs.clear();
            // Focusing a button and then the password box shows that Enter in a box signs in
            // rather than pressing the button focused last.
            focus->setFocus();
            w.edtpwd->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(dialogs.texts(), QStringList({"登陆口令不正确！"}));
        }
        dialogs.clear();
        w.btnlogin->setFocus();
        // Enter on the focused sign-in button also tries to sign in.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialogs.texts(), QStringList({"登陆口令不正确！"}));
        QCOMPARE(ends.count(), 0);
        // Tabbed to "退出&X", Enter exits; it does not try to sign in.
        dialogs.clear();
        w.btnclose->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(ends.count(), 1);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void successfulSignInFillsState()
    {
        TestDatabase db;
        addOperator(db, "zhang", "张三", "pw 1", "搜狗拼音", ",A20,A21");
        DialogRecorder dialogs;
        Tfrmlogin w;
        QSignalSpy ends(&w, &Tfrmlogin::programEnds);
        w.show();
        w.cmbuid->setEditText("ZHANG"); // recorded as typed
        w.edtpwd->setText("pw 1");
        MainWindowProbe probe;
        // Captures w, db and ends by reference; all of them live through the click that runs this
        // check.
        probe.arm([&](Tfrmmain *main) {
            QCOMPARE(frmmain, main);
            QVERIFY(!w.isVisible());
            QVERIFY(main->windowState() & Qt::WindowMaximized);
            // The status text joins the typed uid, the row's name and its ime with " - ".
            QCOMPARE(main->stpnl_optor->text(), QString("ZHANG - 张三 - 搜狗拼音"));
            QCOMPARE(lastUid(db), QString("<none>")); // not yet written
            QCOMPARE(ends.count(), 0);
        });
        w.btnlogin->click();
        QVERIFY(probe.seen);
        QCOMPARE(cur_uid, QString("ZHANG"));
        QCOMPARE(cur_xm, QString("张三"));
        // cur_pwd holds the typed password, not the stored hash.
        QCOMPARE(cur_pwd, QString("pw 1"));
        QCOMPARE(cur_ime, QString("搜狗拼音"));
        QCOMPARE(cur_qx, QString(",A20,A21"));
        // last_uid is written as typed, only after the main window has closed, and the exit
        // question was asked once.
        QCOMPARE(lastUid(db), QString("ZHANG"));
        QCOMPARE(dialogs.texts(), QStringList({"您真的要退出系统吗？"}));
        QCOMPARE(ends.count(), 1);
        // frmmain is cleared again once the main window is gone, and the sign-in window stays
        // hidden.
        QVERIFY(!frmmain);
        QVERIFY(!w.isVisible());
    }

    void accountWithoutRowRefused_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("setup");
        // Each case makes the empty password fail: nobody has no row, admin has none once the
        // table is emptied, and zhang's pwd becomes NULL or an empty text that is not a hash.
        QTest::newRow("unknown account") << "nobody" << QString();
        QTest::newRow("admin without row") << "admin" << "delete from usr";
        QTest::newRow("row without password") << "zhang" << "update usr set pwd=NULL";
        QTest::newRow("password kept as text") << "zhang" << "update usr set pwd=''";
    }
    void accountWithoutRowRefused()
    {
        QFETCH(QString, account);
        QFETCH(QString, setup);
        TestDatabase db;
        // zhang's hash is of the empty password, so with it intact and the box cleared zhang would
        // sign in; each setup removes that.
        addOperator(db, "zhang", "张三", "");
        if (!setup.isEmpty())
            db.exec(setup);
        DialogRecorder dialogs;
        Tfrmlogin w;
        w.show();
        w.cmbuid->setEditText(account);
        w.edtpwd->clear();
        MainWindowProbe probe;
        // Armed so that a window opened in error would be caught and closed; seen must stay false.
        probe.arm(nullptr);
        w.btnlogin->click();
        QVERIFY(!probe.seen);
        QCOMPARE(dialogs.texts(), QStringList({"登陆口令不正确！"}));
        QVERIFY(w.isVisible());
        QCOMPARE(cur_pwd, QString());
        QCOMPARE(lastUid(db), QString("<none>"));
        QTest::qWait(0); // let the armed timer run here, not in the next case
    }

    void emptyPasswordHashSignsIn()
    {
        // The database set-up seeds "admin" with a hash of the empty password.
        TestDatabase db;
        DialogRecorder dialogs;
        Tfrmlogin w;
        w.show();
        // The password box stays empty.
        w.cmbuid->setEditText("admin");
        MainWindowProbe probe;
        // The name and ime come from the seeded admin row.
        probe.arm([](Tfrmmain *main) { QCOMPARE(main->stpnl_optor->text(), QString("admin - 管理员 - --无--")); });
        w.btnlogin->click();
        QVERIFY(probe.seen);
        QCOMPARE(lastUid(db), QString("admin"));
    }

    void endingFromSignInLeavesLastUid()
    {
        TestDatabase db;
        // Stored first so that any rewrite on leaving would show.
        IniFile(db.folder() + "/kvxcfg.ini").writeString("runparams", "last_uid", "li");
        // The exit button, Escape, and a left click on the close image.
        const std::function<void(Tfrmlogin &)> ways[] = {
            [](Tfrmlogin &w) { w.btnclose->click(); },
            [](Tfrmlogin &w) { QTest::keyClick(&w, Qt::Key_Escape); },
            [](Tfrmlogin &w) { QTest::mouseClick(w.imgclose, Qt::LeftButton); },
        };
        for (const auto &way : ways) {
            // A new window for each way out.
            Tfrmlogin w;
            QSignalSpy ends(&w, &Tfrmlogin::programEnds);
            w.show();
            way(w);
            QCOMPARE(ends.count(), 1);
            QCOMPARE(lastUid(db), QString("li"));
        }
    }

    void lastUidWriteFailureGoesToErrorBox()
    {
        TestDatabase db;
        // A folder named kvxcfg.ini makes the write of last_uid fail.
        QVERIFY(QDir(db.folder()).mkdir("kvxcfg.ini")); // cannot be written as a file
        DialogRecorder dialogs;
        Tfrmlogin w;
        QSignalSpy ends(&w, &Tfrmlogin::programEnds);
        w.show();
        w.cmbuid->setEditText("admin");
        MainWindowProbe probe;
        probe.arm(nullptr);
        w.btnlogin->click();
        // The failed write does not stop the sign-in.
        QVERIFY(probe.seen);
        QCOMPARE(dialogs.shown.size(), 2);
        // The first dialog is the exit question asked when the main window closes; the error about
        // last_uid comes after it.
        QCOMPARE(dialogs.shown[1].kind, Dialogs::Kind::ErrorBox);
        QCOMPARE(ends.count(), 1); // the program ends all the same
    }

    void databaseMissingStillShowsWindow()
    {
        QTemporaryDir dir;
        // Clears the sign-in globals left by other tests before the module is built.
        resetSignInState();
        // The module looks in the empty folder, where no database exists.
        Tdatam::setProgramFolderOverride(dir.path());
        DialogRecorder dialogs;
        {
            Tdatam module(nullptr, dir.filePath("licensedb.dll"));
            Tfrmlogin w;
            // Only the fixed entry is listed, and nothing is preselected.
            QCOMPARE(w.cmbuid->count(), 1);
            QCOMPARE(w.cmbuid->itemText(0), QString("admin"));
            QCOMPARE(w.cmbuid->currentText(), QString());
            QCOMPARE(w.edtxm->text(), QString());
            // Errors raised while opening are counted so that the click can be shown to add
            // exactly one.
            const int shown = dialogs.shown.size();
            w.cmbuid->setEditText("admin");
            w.btnlogin->click(); // the error again, and no sign-in
            QCOMPARE(dialogs.shown.size(), shown + 1);
            QCOMPARE(dialogs.shown.last().kind, Dialogs::Kind::ErrorBox);
            QVERIFY(!frmmain);
        }
        // Later tests use the normal folder again.
        Tdatam::setProgramFolderOverride(QString());
    }
};

PERMIT_TEST_MAIN(SignInTest)
#include "test_signin.moc"
