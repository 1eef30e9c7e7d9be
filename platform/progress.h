#pragma once
// Long work on the interface thread (the program has no worker threads): the
// wait cursor at once, a progress dialog once the work has run for about a
// second, the windows repainted while it runs, and a cancel where the work
// can be undone. Quick work shows nothing but the cursor, which the screen
// never gets to show when no events are handled meanwhile.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QProgressDialog;
class Connection;
struct sqlite3;

// The wait cursor while the object lives; nests.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// One piece of long work. The dialog, modal over the whole program, names
// `what` and shows how far the work is (a moving bar while the total is not
// known); with `cancellable` it has 取消, after which advance() and pump()
// return false and watched statements stop with Cancelled. The work itself
// decides what a cancel leaves: nothing behind is the rule.
class LongWork {
public:
    LongWork(QWidget *owner, const QString &what, bool cancellable = false);
    ~LongWork();
    LongWork(const LongWork &) = delete;
    LongWork &operator=(const LongWork &) = delete;

    void setLabel(const QString &what);
    void setTotal(qint64 total); // 0: not known
    // How far the work is (of setTotal()); shows the dialog once it is due
    // and lets the windows repaint now and then. False once cancelled.
    bool advance(qint64 done);
    // The same without a new count, for work that cannot count.
    bool pump();
    bool cancelled() const { return m_cancelled; }
    // Whether the dialog has been shown (tests, and work that wants to
    // know whether the clerk has seen it).
    bool shown() const;

    // While this object lives, a long statement on the connection keeps the
    // windows painted and, once cancelled, stops (Query throws Cancelled;
    // a raw handle's step returns SQLITE_INTERRUPT). One watcher per handle.
    void watch(Connection *connection);
    void watch(sqlite3 *db);
    // Before a watched handle is closed while this object lives.
    void unwatch(sqlite3 *db);
    // For work that counts by itself while a watched statement runs (bytes
    // written by the engine): asked how far the work is whenever the
    // dialog is brought up to date, instead of advance().
    void setMeter(std::function<qint64()> done);

    // One long call that cannot tell how far it is (packing a file) runs on
    // a thread of its own while this one waits for it, the windows painted
    // and the dialog due as with pump(). It must touch no widget, no
    // connection and nothing else this thread may use meanwhile. A cancel
    // cannot stop it: cancelled() tells afterwards. Its exception is
    // rethrown here.
    void runApart(const std::function<void()> &call);
    // Whether 取消 is offered from now on, for work that has a last step it
    // cannot undo (replacing the old file); only with `cancellable`.
    void setCancellable(bool on);

    // How long work runs before its dialog shows (1000 ms); tests set 0.
    static void setShowDelay(int ms);
    static int showDelay();

private:
    static int onEngineProgress(void *self);
    void showDialog();
    void handleEvents();

    QPointer<QWidget> m_owner;
    QString m_what;
    bool m_cancellable;
    bool m_cancelOpen = true; // setCancellable()
    bool m_cancelled = false;
    qint64 m_total = 0;
    qint64 m_done = 0;
    QElapsedTimer m_clock;
    qint64 m_lastEvents = 0;
    bool m_newStep = false;
    std::unique_ptr<QProgressDialog> m_dialog;
    WaitCursor m_cursor;
    std::vector<sqlite3 *> m_watched;
    std::function<qint64()> m_meter;
};
