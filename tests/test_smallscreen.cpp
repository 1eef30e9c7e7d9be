// Windows on an 800 × 600 screen with window frames: a window larger than
// the screen keeps its layout and scrolls, so that every box and button can
// be reached with the mouse; the preview and the designer fit, frame and all.

#include "support/testsupport.h"

#include "platform/reportdesigner.h"
#include "platform/reportpreview.h"
#include "platform/reports.h"
#include "records/unitPaperAppend.h"
#include "records/unitpaperfind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Whether the mouse reaches w: the middle of w lies on the screen, in its
// window, and is the place of w itself (or of a part of it), not of a scroll
// bar or something over it.
bool underTheMouse(QWidget *w)
{
    QWidget *window = w->window();
    const QPoint middle = w->mapTo(window, w->rect().center());
    if (!window->rect().contains(middle) || !screenArea().contains(window->mapToGlobal(middle)))
        return false;
    QWidget *hit = UserInput::widgetAt(window, middle);
    return hit == w || w->isAncestorOf(hit);
}

// Scrolls as a user does, with clicks on the arrows of the scroll bars, until
// w lies wholly in view. False when it never does.
bool scrollTo(QScrollArea *area, QWidget *w)
{
    for (int i = 0; i < 400; ++i) {
        const QRect r(w->mapTo(area->viewport(), QPoint()), w->size());
        const QRect view = area->viewport()->rect();
        if (view.contains(r))
            return true;
        QScrollBar *bar = r.right() > view.right() || r.left() < view.left() ? area->horizontalScrollBar()
                                                                              : area->verticalScrollBar();
        if (!bar->isVisible())
            return false;
        const bool forward = bar == area->horizontalScrollBar() ? r.right() > view.right() : r.bottom() > view.bottom();
        const int across = bar->orientation() == Qt::Horizontal ? bar->height() / 2 : bar->width() / 2;
        const int along = forward ? (bar->orientation() == Qt::Horizontal ? bar->width() : bar->height()) - 4 : 4;
        UserInput::click(bar, bar->orientation() == Qt::Horizontal ? QPoint(along, across) : QPoint(across, along));
    }
    return false;
}

} // namespace

class SmallScreenTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_reports;

private slots:
    void initTestCase()
    {
        QCOMPARE(screenArea(), QRect(0, 0, 800, 600));
        Report::Layouts::setUserFolderOverride(m_reports.path());
    }

    // The entry window (1104 × 658) keeps its layout on a page that scrolls
    // in a window that fits the screen; every box and button is reached by
    // scrolling with the mouse, and a click there does what it does.
    void entryWindowScrollsToEveryBoxAndButton()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        cur_uid = "admin";
        appendmode = "add";
        TfrmPaperAppend w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY2(screenArea().contains(w.frameGeometry()),
                 qPrintable(QString("%1,%2 %3x%4").arg(w.frameGeometry().x()).arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width()).arg(w.frameGeometry().height())));
        QCOMPARE(formSize(&w), QSize(1104, 658));
        QCOMPARE(w.btnclose->geometry(), QRect(416, 624, 75, 25)); // the layout as it was
        QCOMPARE(w.edt_zjbh->geometry(), QRect(920, 632, 169, 23));
        auto *area = w.findChild<QScrollArea *>();
        QVERIFY(area);
        QVERIFY(area->horizontalScrollBar()->isVisible() && area->verticalScrollBar()->isVisible());

        // Buttons and boxes off the first view, far right and bottom first.
        QList<QWidget *> targets{w.edt_zjbh, w.cbox_disppreview, w.dtp_fzrq, w.btnadd, w.btnsave, w.btnprint,
                                 w.btneditattach, w.btndesign, w.btnclose};
        for (QWidget *box : w.findChildren<QLineEdit *>())
            if (!box->objectName().startsWith("qt_"))
                targets << box;
        for (QWidget *box : w.findChildren<QComboBox *>())
            targets << box;
        targets << w.mem_bz << w.edt_bh;
        for (QWidget *target : targets) {
            QVERIFY2(scrollTo(area, target), qPrintable(target->objectName()));
            QVERIFY2(underTheMouse(target), qPrintable(target->objectName()));
        }

        // A click in the document number, at the bottom right, types there.
        QVERIFY(scrollTo(area, w.edt_zjbh));
        UserInput::click(w.edt_zjbh);
        QCOMPARE(QApplication::focusWidget(), w.edt_zjbh);
        UserInput::type("ZJ-1");
        QCOMPARE(w.edt_zjbh->text(), QString("ZJ-1"));

        // Enter along the chain brings each box it reaches into view.
        QVERIFY(scrollTo(area, w.edt_bh));
        UserInput::click(w.edt_bh);
        for (int i = 0; i < 17; ++i)
            UserInput::key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.mem_bz);
        QVERIFY(underTheMouse(w.mem_bz));

        // 退出, clicked where it shows, closes the window.
        QVERIFY(scrollTo(area, w.btnclose));
        UserInput::click(w.btnclose);
        QVERIFY(!w.isVisible());
        QVERIFY(dialogs.shown.isEmpty());
    }

    // The query window (903 × 589) scrolls to its 退出 and its print menu.
    void searchWindowScrollsToItsButtons()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        Tfrmpaperfind w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(screenArea().contains(w.frameGeometry()));
        QCOMPARE(formSize(&w), QSize(903, 589));
        auto *area = w.findChild<QScrollArea *>();
        QVERIFY(area);
        for (const char *name : {"btnclose", "btnprint", "btnfind", "edt_gcmc"}) {
            auto *b = child<QWidget>(&w, name);
            QVERIFY2(scrollTo(area, b), name);
            QVERIFY2(underTheMouse(b), name);
        }
        UserInput::click(child<QPushButton>(&w, "btnclose"));
        QVERIFY(!w.isVisible());
    }

    // A button partly in view, clicked where it shows, does its work: the page
    // does not scroll it away from under the pointer between the press and
    // the release, which come back to back through the window as a quick click
    // arrives. The query window opens showing the left edge of its 退出.
    void partlyShownButtonTakesTheClick()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        Tfrmpaperfind w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *area = w.findChild<QScrollArea *>();
        QVERIFY(area);
        auto *close = child<QPushButton>(&w, "btnclose");
        const QRect shown =
            QRect(close->mapTo(area->viewport(), QPoint()), close->size()).intersected(area->viewport()->rect());
        QVERIFY2(!shown.isEmpty() && shown.width() < close->width(), "退出 is partly in view");
        const QPoint at = area->viewport()->mapTo(&w, shown.center());
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(!w.isVisible());
    }

    // The preview and the designer open within the screen, their frame's
    // bottom border included, with their buttons in view.
    void previewAndDesignerFitTheScreen()
    {
        DialogRecorder dialogs;
        QWidget opener;
        opener.resize(400, 300);
        opener.show();
        QVERIFY(QTest::qWaitForWindowExposed(&opener));
        for (const QString &layout : {Reports::kCertificate, Reports::kAnnex}) {
            Report::DesignerDialog designer(layout, &opener);
            designer.show();
            QVERIFY(QTest::qWaitForWindowExposed(&designer));
            QVERIFY2(screenArea().contains(designer.frameGeometry()), qPrintable(layout));
            for (const char *name : {"btnSave", "btnClose"})
                QVERIFY2(underTheMouse(child<QPushButton>(&designer, name)), name);

            Report::PreviewDialog preview(Report::Layouts::load(layout), {}, &opener);
            preview.show();
            QVERIFY(QTest::qWaitForWindowExposed(&preview));
            QVERIFY2(screenArea().contains(preview.frameGeometry()), qPrintable(layout));
        }
    }
};

int main(int argc, char **argv)
{
    // One 800 × 600 screen with window frames.
    SmallScreenTest tc;
    return runTestsOnScreen(argc, argv, &tc, QSize(800, 600));
}
#include "test_smallscreen.moc"
