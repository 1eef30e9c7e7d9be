// Long work: the wait cursor, the progress dialog once work runs long, and a
// cancel that stops a running statement without an error box.
#include "tests/support/testsupport.h"

#include "platform/database.h"
#include "platform/progress.h"

#include <QProgressDialog>
#include <QPushButton>
#include <chrono>
#include <thread>

namespace {
// A statement that runs for many seconds unless it is stopped.
const char *kEndless = "with recursive n(i) as (select 1 union all select i+1 from n where i<2000000000) "
                       "select count(*) from n";
} // namespace

class ProgressTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { LongWork::setShowDelay(1000); }

    void quickWorkShowsOnlyTheCursor()
    {
        QWidget owner;
        owner.show();
        {
            LongWork work(&owner, QStringLiteral("正在导出……"));
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            work.setTotal(10);
            for (int i = 0; i < 10; ++i)
                QVERIFY(work.advance(i));
            QVERIFY(!work.shown());
            QVERIFY(!visibleProgress());
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    void longWorkShowsWhatAndHowFar()
    {
        LongWork::setShowDelay(0);
        QWidget owner;
        owner.show();
        {
            LongWork work(&owner, QStringLiteral("正在备份……"));
            work.setTotal(200);
            QVERIFY(work.advance(50));
            QProgressDialog *d = visibleProgress();
            QVERIFY(d);
            QCOMPARE(d->labelText(), QStringLiteral("正在备份……"));
            QCOMPARE(d->value(), d->maximum() / 4);
            QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("progressCancel")));
            QCOMPARE(QApplication::activeModalWidget(), d);
            work.setLabel(QStringLiteral("正在写入……"));
            QCOMPARE(d->labelText(), QStringLiteral("正在写入……"));
        }
        QVERIFY(!visibleProgress());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Work that counts by itself (bytes the engine has written) is asked
    // how far it is whenever the dialog is brought up to date.
    void meterShowsHowFar()
    {
        LongWork::setShowDelay(0);
        QWidget owner;
        owner.show();
        qint64 written = 30;
        LongWork work(&owner, QStringLiteral("正在备份……"));
        work.setTotal(120);
        work.setMeter([&] { return written; });
        QVERIFY(work.pump());
        QProgressDialog *d = visibleProgress();
        QVERIFY(d);
        QCOMPARE(d->value(), d->maximum() / 4);
        written = 60;
        QTest::qWait(60);
        QVERIFY(work.pump());
        QCOMPARE(d->value(), d->maximum() / 2);
    }

    // A new step is shown at the next look, also within the beat at which
    // events are otherwise handled.
    void newStepShowsAtTheNextLook()
    {
        LongWork::setShowDelay(0);
        QWidget owner;
        owner.show();
        LongWork work(&owner, QStringLiteral("正在检查……"));
        QVERIFY(work.pump());
        int handled = 0;
        QTimer::singleShot(0, [&] { ++handled; });
        work.setLabel(QStringLiteral("正在读取……"));
        QVERIFY(work.pump());
        QCOMPARE(handled, 1);
        QCOMPARE(visibleProgress()->labelText(), QStringLiteral("正在读取……"));
    }

    // The clerk's 取消 stops a statement that is running on the connection;
    // the handler ends without an error box and the connection goes on.
    // A call that cannot count runs apart: the windows are handled
    // meanwhile and its dialog shows; what it throws comes back. 取消 is
    // read afterwards, and is not offered once the work says so (Esc
    // included).
    void callApartKeepsTheWindowsHandled()
    {
        LongWork::setShowDelay(0);
        QWidget owner;
        owner.show();
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(0);
        bool cancelOffered = true;
        {
            LongWork work(&owner, QStringLiteral("正在写入……"), true);
            work.runApart([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
            QVERIFY(ticks > 0);
            QVERIFY(work.shown());
            QVERIFY(!work.cancelled());
            QVERIFY_THROWS_EXCEPTION(AppError, work.runApart([] { throw AppError("磁盘已满"); }));

            work.setCancellable(false);
            QProgressDialog *d = visibleProgress();
            QVERIFY(d);
            auto *cancel = child<QPushButton>(d, QStringLiteral("progressCancel"));
            cancelOffered = cancel->isEnabled();
            QTest::keyClick(d, Qt::Key_Escape);
            work.runApart([] {});
            QVERIFY(!work.cancelled());
            QVERIFY(d->isVisible());
            work.setCancellable(true);
            UserInput::click(cancel);
            QVERIFY(work.cancelled());
        }
        QVERIFY(!cancelOffered);
        QVERIFY(!visibleProgress());
    }

    void cancelStopsARunningStatement()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        LongWork::setShowDelay(0);
        QWidget owner;
        owner.show();
        bool clicked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QProgressDialog *d = visibleProgress(); d && !clicked) {
                clicked = true;
                UserInput::click(child<QPushButton>(d, QStringLiteral("progressCancel")));
            }
        });
        poll.start(20);
        Query q(db.module()->kvxDB);
        bool finished = false;
        const bool ok = guarded([&] {
            LongWork work(&owner, QStringLiteral("正在查找……"), true);
            work.watch(db.module()->kvxDB);
            q.sql().add(QString::fromLatin1(kEndless));
            q.open();
            finished = true;
        });
        poll.stop();
        QVERIFY(clicked);
        QVERIFY(!ok);
        QVERIFY(!finished);
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(!visibleProgress());

        // The handler is gone with the work: the connection runs as before.
        q.close();
        q.sql().clear();
        q.sql().add("select count(*) as n from usr");
        q.open();
        QCOMPARE(q.fieldByName("n").asInteger(), db.scalar("select count(*) from usr").toLongLong());
    }
};

PERMIT_TEST_MAIN(ProgressTest)
#include "test_progress.moc"
