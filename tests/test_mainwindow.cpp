// The main window: status line, menu catalogue, permissions, exit question;
// and the about box's closing rules.
#include "platform/passwords.h"
#include "shell/AboutUnit.h"
#include "shell/unitmain.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// Object names of every menu action in menu order, each top-level entry followed by its items. It
// serves both as the expected catalogue and as the fully granted set.
const QStringList kAllKeys = {"A10", "A11", "A12", "A13", "A14", "A15", "A20", "A21",
                              "A22", "A23", "A30", "A31", "A32", "N13", "N14", "N4"};

// Keeps menuEntries' order, so comparisons check the order as well as the set.
QStringList enabledKeys(const Tfrmmain &w)
{
    QStringList keys;
    for (QAction *a : w.menuEntries())
        if (a->isEnabled())
            keys << a->objectName();
    return keys;
}

// Sets the globals a Tfrmmain reads when it is built, so this must run before the window is
// constructed.
void signedIn(const QString &uid, const QString &xm, const QString &ime, const QString &qx)
{
    cur_uid = uid;
    cur_xm = xm;
    cur_ime = ime;
    cur_qx = qx;
}

// Delivers pending deleteLater requests, so a window closed a moment ago is already destroyed and
// its QPointer reads null.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Stands in as the desktop URL handler. QDesktopServices calls the slot by the name "open", so
// renaming it breaks the redirection.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void statusPanes_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("xm");
        QTest::addColumn<QString>("ime");
        QTest::addColumn<QString>("pane");
        // The pane joins uid, name and input method with " - ", leaving empty parts empty, which
        // gives "nobody -  - " in the second row.
        QTest::newRow("operator") << "zhang" << "张三" << "--无--" << "zhang - 张三 - --无--";
        QTest::newRow("no name, no input method") << "nobody" << QString() << QString() << "nobody -  - ";
    }
    void statusPanes()
    {
        QFETCH(QString, uid);
        QFETCH(QString, xm);
        QFETCH(QString, ime);
        QFETCH(QString, pane);
        TestDatabase db;
        signedIn(uid, xm, ime, QString());
        Tfrmmain w;
        QCOMPARE(w.stpnl_optor->text(), pane);
        cur_ime = "微软拼音"; // a later change does not reach the pane
        QCOMPARE(w.stpnl_optor->text(), pane);
        QCOMPARE(w.RzStatusPane2->text(), QString("当前操作员："));
        QCOMPARE(w.RzStatusPane3->text(), QString("技术支持："));
        QVERIFY(w.RzStatusPane5->text().startsWith("网址："));
        QCOMPARE(w.RzStatusBar1->height(), 19);
        const QList<QLabel *> panes = {w.RzStatusPane1, w.RzStatusPane2, w.stpnl_optor,
                                       w.RzStatusPane3, w.RzStatusPane4, w.RzStatusPane5};
        const QList<int> widths = {177, 80, 304, 67, 294, 144};
        // Panes sit edge to edge from the left: each starts at the sum of the widths before it, so
        // stpnl_optor starts at 177 + 80 = 257.
        int left = 0;
        for (int i = 0; i < panes.size(); ++i) {
            QCOMPARE(panes[i]->geometry(), QRect(left, 0, widths[i], 19));
            left += widths[i];
        }
        QCOMPARE(w.windowTitle(), QString("施工许可证管理系统"));
        QVERIFY(w.windowState() & Qt::WindowMaximized);
    }

    void menuCatalogue()
    {
        // The permission window builds its tree from this walk.
        TestDatabase db;
        signedIn("admin", "管理员", "--无--", QString());
        Tfrmmain w;
        QCOMPARE(frmmain, &w);
        QCOMPARE(w.MainMenu1->objectName(), QString("MainMenu1"));
        QStringList names, captions;
        // Walks top-level actions and one level of submenu items, the order kAllKeys lists.
        for (QAction *top : w.MainMenu1->actions()) {
            names << top->objectName();
            captions << top->text();
            if (top->menu())
                for (QAction *item : top->menu()->actions()) {
                    names << item->objectName();
                    captions << item->text();
                }
        }
        QCOMPARE(names, kAllKeys);
        QCOMPARE(captions, QStringList({"系统设置", "用户设置", "权限设置", "字典设置", "系统初始化", "数据备份还原",
                                        "业务处理", "新增缮证", "修改缮证", "删除缮证", "统计查询", "缮证查询",
                                        "业务统计", "修改口令", "关于软件", "退出系统"}));
        for (const QString &name : names)
            QVERIFY(child<QAction>(&w, name));
    }

    void menuFollowsPermissions_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("qx");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("enabled");
        // qx is a comma-separated key list with a leading comma. An "admin" user with a usr row
        // gets everything, whatever the letter case. With the row deleted, admin falls back to qx.
        // N4 is enabled in every row. A group key alone does not enable its items, and an item
        // does not need its group.
        QTest::newRow("admin row, empty string") << "admin" << QString() << QString() << kAllKeys;
        QTest::newRow("admin row, other case") << "ADMIN" << QString() << QString() << kAllKeys;
        QTest::newRow("admin without row") << "admin" << ",A20,A21" << "delete from usr where uid='admin'"
                                           << QStringList({"A20", "A21", "N4"});
        QTest::newRow("empty string") << "zhang" << QString() << QString() << QStringList({"N4"});
        QTest::newRow("null string") << "zhang" << QString() << "update usr set qx=NULL" << QStringList({"N4"});
        QTest::newRow("one item with group") << "zhang" << ",A20,A21" << QString()
                                             << QStringList({"A20", "A21", "N4"});
        QTest::newRow("group key only") << "zhang" << ",A10" << QString() << QStringList({"A10", "N4"});
        QTest::newRow("item without group") << "zhang" << ",A11" << QString() << QStringList({"A11", "N4"});
        QTest::newRow("menu-bar commands") << "zhang" << ",N13,N14" << QString()
                                           << QStringList({"N13", "N14", "N4"});
        QTest::newRow("keys are case-sensitive") << "zhang" << ",a20,a21" << QString() << QStringList({"N4"});
        QTest::newRow("everything") << "zhang" << ",A10,A11,A12,A13,A14,A15,A20,A21,A22,A23,A30,A31,A32,N13,N14,N4"
                                    << QString() << kAllKeys;
    }
    void menuFollowsPermissions()
    {
        QFETCH(QString, uid);
        QFETCH(QString, qx);
        QFETCH(QString, setup);
        QFETCH(QStringList, enabled);
        TestDatabase db;
        // The qx value is bound as a parameter, and the same value is passed to signedIn. The
        // "null string" row then overwrites the column with NULL, and is expected to behave as the
        // empty string.
        db.exec("insert into usr(uid,xm,pwd,ime,qx) values('zhang','张三',?,'--无--',?)", {Passwords::hash("1"), qx});
        if (!setup.isEmpty())
            db.exec(setup);
        signedIn(uid, "", "", qx);
        Tfrmmain w;
        QCOMPARE(enabledKeys(w), enabled);
        // A menu-bar entry that is not granted cannot be opened at all.
        QCOMPARE(w.A10->menuAction()->isEnabled(), enabled.contains("A10"));
    }

    void everyCommandOpensItsWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<QString>("caption");
        QTest::newRow("A11") << "A11" << "TOperatorFrm" << "用户设置";
        QTest::newRow("A12") << "A12" << "TUserPowMngFrm" << "权限设置";
        QTest::newRow("A13") << "A13" << "Trela_material_SetFrm" << "字典设置";
        QTest::newRow("A14") << "A14" << "Tfrminitia" << "系统初始化";
        QTest::newRow("A15") << "A15" << "Tfrmdatabak" << "数据备份还原";
        QTest::newRow("A21") << "A21" << "TfrmPaperAppend" << "新增缮证";
        QTest::newRow("A22") << "A22" << "Tfrmpaperalter" << "修改缮证";
        QTest::newRow("A23") << "A23" << "Tfrmpaperdelete" << "删除缮证";
        QTest::newRow("A31") << "A31" << "Tfrmpaperfind" << "缮证查询";
        QTest::newRow("A32") << "A32" << "Tfrmpaperaccount" << "业务统计";
        QTest::newRow("N13") << "N13" << "TUserParamFrm" << "修改口令";
        QTest::newRow("N14") << "N14" << "TAboutBox" << "关于软件";
    }
    // A zero-delay timer fires inside the modal window's own event loop: it records the active
    // modal widget, even if null or the main window, and closes it. trigger only returns once that
    // window has closed.
    void everyCommandOpensItsWindow()
    {
        QFETCH(QString, command);
        QFETCH(QString, windowClass);
        QFETCH(QString, caption);
        TestDatabase db(true);
        signedIn("admin", "管理员", "--无--", QString());
        DialogRecorder dialogs;
        Tfrmmain w;
        w.show();
        QAction *action = child<QAction>(&w, command);
        QVERIFY(action && action->isEnabled());
        // Twice: each choice opens a new window, modally, and the main
        // window is usable again once it has closed.
        QList<QPointer<QWidget>> opened;
        QStringList openedClasses, openedCaptions;
        for (int round = 0; round < 2; ++round) {
            QTimer::singleShot(0, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                opened << modal;
                if (modal && modal != &w) {
                    openedClasses << modal->metaObject()->className();
                    openedCaptions << modal->windowTitle();
                    modal->close();
                }
            });
            action->trigger();
            flushDeletes();
        }
        QCOMPARE(opened.size(), 2);
        // Each was taken down once closed, so the second is a new one.
        QVERIFY(opened[0].isNull() && opened[1].isNull());
        QCOMPARE(openedClasses, QStringList({windowClass, windowClass}));
        QCOMPARE(openedCaptions, QStringList({caption, caption}));
        QVERIFY(w.isVisible());
        QVERIFY(QApplication::activeModalWidget() == &w || !QApplication::activeModalWidget());
    }

    // Three different ways of closing each ask once and are cancelled, while Escape asks nothing:
    // the count stays at 3.
    void exitQuestion()
    {
        TestDatabase db;
        signedIn("admin", "管理员", "--无--", QString());
        DialogRecorder dialogs;
        Tfrmmain w;
        w.show();
        // Cancel keeps the window open, whichever way the closing came.
        dialogs.answers = {Dialogs::Answer::Cancel, Dialogs::Answer::Cancel, Dialogs::Answer::Cancel};
        w.close();
        w.N4->trigger();
        w.reject();
        QTest::keyClick(&w, Qt::Key_Escape); // no key of its own
        QVERIFY(w.isVisible());
        QCOMPARE(dialogs.shown.size(), 3);
        for (const auto &s : dialogs.shown) {
            QCOMPARE(s.text, QString("您真的要退出系统吗？"));
            QCOMPARE(s.caption, QString("提示"));
            QCOMPARE(s.icon, Dialogs::Icon::Question);
            QCOMPARE(s.buttons, Dialogs::Buttons::OkCancel);
        }
        // OK closes it.
        w.N4->trigger();
        QVERIFY(!w.isVisible());
        QCOMPARE(dialogs.shown.size(), 4);
    }

    // The timer runs inside exec. The first close is cancelled and leaves the window visible; the
    // second is answered Ok, which must end exec, or the test never returns.
    void exitQuestionEndsModalRun()
    {
        TestDatabase db;
        signedIn("admin", "管理员", "--无--", QString());
        DialogRecorder dialogs;
        dialogs.answers = {Dialogs::Answer::Cancel, Dialogs::Answer::Ok};
        Tfrmmain w;
        bool stillOpenAfterCancel = false;
        QTimer::singleShot(0, [&] {
            w.close();
            stillOpenAfterCancel = w.isVisible();
            w.close();
        });
        w.exec();
        QVERIFY(stillOpenAfterCancel);
        QVERIFY(!w.isVisible());
    }

    // AboutBox points at the box while it is open and is null again afterwards. A click on Image2
    // closes the box, as the closing rules require.
    void aboutCommandOpensFreshBoxEachTime()
    {
        TestDatabase db;
        signedIn("admin", "管理员", "--无--", QString());
        Tfrmmain w;
        w.show();
        QList<QPointer<TAboutBox>> boxes;
        for (int i = 0; i < 2; ++i) {
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<TAboutBox *>(QApplication::activeModalWidget());
                QVERIFY(box);
                QCOMPARE(AboutBox, box);
                boxes << box;
                QTest::mouseClick(box->Image2, Qt::LeftButton, {}, QPoint(200, 100));
            });
            w.N14->trigger();
            flushDeletes();
        }
        QCOMPARE(boxes.size(), 2);
        QVERIFY(!boxes[0] && !boxes[1]); // each destroyed once closed
        QVERIFY(!AboutBox);
        QVERIFY(w.isVisible());
    }

    void aboutBoxClosingRules_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("closes");
        // The first group closes the box when clicked. The second keeps it open, and the link
        // labels among them open their target instead.
        for (const char *name : {"Image2", "ProductName", "Version", "Lbl2", "Lblusercorp", "Label1", "Label2",
                                 "Label3", "Label4", "Label6"})
            QTest::newRow(name) << name << true;
        for (const char *name : {"Lblversion", "Label5", "Bevel1", "Bevel2", "LblHomeLink", "bsSkinLinkLabel1",
                                 "bsSkinLinkLabel2"})
            QTest::newRow(name) << name << false;
    }
    void aboutBoxClosingRules()
    {
        QFETCH(QString, control);
        QFETCH(bool, closes);
        // Redirecting http and mailto to the recorder keeps a click from opening a real browser or
        // mail client. The handlers are global, so they are unset at the end.
        UrlRecorder urls;
        QDesktopServices::setUrlHandler("http", &urls, "open");
        QDesktopServices::setUrlHandler("mailto", &urls, "open");
        QPointer<TAboutBox> box = new TAboutBox;
        box->show();
        QWidget *w = child<QWidget>(box, control);
        QVERIFY(w);
        auto *link = qobject_cast<TLinkLabel *>(w);
        const QString target = link ? link->target() : QString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(1, 1));
        flushDeletes();
        QCOMPARE(box.isNull(), closes);
        if (link) {
            QCOMPARE(urls.opened.size(), 1);
            QCOMPARE(urls.opened[0], QUrl(target));
        } else if (!closes) {
            QVERIFY(urls.opened.isEmpty());
        }
        // A click elsewhere on the box closes it.
        if (box) {
            // A point inside the 370 by 267 box, used to check that the box itself closes on a
            // click.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(365, 262));
            flushDeletes();
            QVERIFY(box.isNull());
        }
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("mailto");
    }

    // Neither Escape nor Return closes or deletes the box. It has no parent, so the test deletes
    // it itself.
    void aboutBoxHandlesNoKeys()
    {
        QPointer<TAboutBox> box = new TAboutBox;
        box->show();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTest::keyClick(box, Qt::Key_Escape);
        QTest::keyClick(box, Qt::Key_Return);
        flushDeletes();
        QVERIFY(box && box->isVisible());
        delete box.data();
    }

    void aboutBoxLayout()
    {
        TAboutBox box;
        QCOMPARE(box.size(), QSize(370, 267));
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(box.Lblversion->text(), QString("V1.0"));
        QCOMPARE(box.Version->text(), QString("版本号："));
        QCOMPARE(box.ProductName->text(), QString("施工许可证管理系统"));
        QCOMPARE(box.LblHomeLink->text(), QString("主页地址"));
        QCOMPARE(box.bsSkinLinkLabel1->text(), QString("联系我们"));
        QCOMPARE(box.bsSkinLinkLabel2->text(), QString("技术支持"));
        QVERIFY(box.bsSkinLinkLabel1->target().startsWith("mailto:"));
        QCOMPARE(box.Bevel1->geometry(), QRect(24, 82, 326, 2));
    }

    // For each row of the grabbed image, counts pixels that differ from the window background
    // across the text's width. A row at least 90% inked counts as the underline: for a text 60
    // pixels wide, 54 pixels must differ.
    void aboutBoxLinksShowTheirUnderline()
    {
        // The underline lies below the glyphs; a label cut to the text's
        // own height would clip it away.
        TAboutBox box;
        box.show();
        for (TLinkLabel *link : {box.LblHomeLink, box.bsSkinLinkLabel1, box.bsSkinLinkLabel2}) {
            const QImage image = link->grab().toImage();
            const QRgb background = box.palette().color(QPalette::Window).rgb();
            const int textWidth = link->fontMetrics().horizontalAdvance(link->text());
            bool underlined = false;
            for (int y = 0; y < image.height() && !underlined; ++y) {
                int inked = 0;
                for (int x = 0; x < textWidth && x < image.width(); ++x)
                    inked += image.pixel(x, y) != background;
                underlined = inked >= textWidth * 9 / 10;
            }
            QVERIFY2(underlined, qPrintable(link->objectName()));
        }
    }
};

PERMIT_TEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
