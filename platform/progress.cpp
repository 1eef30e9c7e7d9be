#include "platform/progress.h"

#include "platform/database.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <sqlite3.h>

namespace {
int g_showDelay = 1000;
// Events are handled at most this often; more often only costs time.
constexpr qint64 kEventsEveryMs = 50;
// Engine steps between two looks at the clock during a statement.
constexpr int kEngineSteps = 2000;
constexpr int kBarSteps = 1000;
} // namespace

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

void LongWork::setShowDelay(int ms) { g_showDelay = std::max(0, ms); }
int LongWork::showDelay() { return g_showDelay; }

LongWork::LongWork(QWidget *owner, const QString &what, bool cancellable)
    : m_owner(owner), m_what(what), m_cancellable(cancellable)
{
    m_clock.start();
}

LongWork::~LongWork()
{
    for (sqlite3 *db : m_watched)
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (m_dialog)
        m_dialog->hide();
}

bool LongWork::shown() const { return m_dialog && m_dialog->isVisible(); }

void LongWork::setLabel(const QString &what)
{
    m_what = what;
    // A new step shows its name at the next look, not up to a beat later.
    m_newStep = true;
    if (m_dialog)
        m_dialog->setLabelText(what);
}

void LongWork::setTotal(qint64 total)
{
    m_total = std::max<qint64>(0, total);
    if (m_dialog)
        m_dialog->setRange(0, m_total > 0 ? kBarSteps : 0);
}

bool LongWork::advance(qint64 done)
{
    m_done = done;
    return pump();
}

bool LongWork::pump()
{
    const qint64 now = m_clock.elapsed();
    const bool due = !m_dialog && now >= g_showDelay;
    if (!due && !m_newStep && now - m_lastEvents < kEventsEveryMs)
        return !m_cancelled;
    m_lastEvents = now;
    m_newStep = false;
    if (due)
        showDialog();
    if (m_dialog && m_meter)
        m_done = m_meter();
    if (m_dialog && m_total > 0)
        m_dialog->setValue(int(std::min<qint64>(m_done, m_total) * kBarSteps / m_total));
    handleEvents();
    return !m_cancelled;
}

void LongWork::showDialog()
{
    m_dialog = std::make_unique<QProgressDialog>(m_owner);
    m_dialog->setObjectName(QStringLiteral("progressDialog"));
    m_dialog->setWindowTitle(QStringLiteral("请稍候"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    // No close box: the dialog goes when the work ends, or by 取消.
    m_dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    m_dialog->setLabelText(m_what);
    m_dialog->setRange(0, m_total > 0 ? kBarSteps : 0);
    m_dialog->setMinimumWidth(360);
    if (m_cancellable) {
        auto *cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("progressCancel"));
        m_dialog->setCancelButton(cancel);
        cancel->setEnabled(m_cancelOpen);
        // Esc cancels too, so the flag decides, not the button.
        QObject::connect(m_dialog.get(), &QProgressDialog::canceled, [this] { m_cancelled = m_cancelled || m_cancelOpen; });
    } else {
        m_dialog->setCancelButton(nullptr);
    }
    m_dialog->show();
}

void LongWork::setCancellable(bool on)
{
    m_cancelOpen = on;
    if (m_dialog)
        if (auto *cancel = m_dialog->findChild<QPushButton *>(QStringLiteral("progressCancel")))
            cancel->setEnabled(on);
}

void LongWork::runApart(const std::function<void()> &call)
{
    std::exception_ptr failure;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    try {
        while (!done) {
            pump(); // a cancel is read from cancelled() afterwards
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void LongWork::handleEvents()
{
    // Until the dialog shows, the clerk's clicks and keys wait for the end of
    // the work; once it shows, its modality keeps them off other windows.
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void LongWork::watch(Connection *connection)
{
    if (sqlite3 *db = engineHandle(connection))
        watch(db);
}

void LongWork::watch(sqlite3 *db)
{
    if (!db || std::find(m_watched.begin(), m_watched.end(), db) != m_watched.end())
        return;
    m_watched.push_back(db);
    sqlite3_progress_handler(db, kEngineSteps, &LongWork::onEngineProgress, this);
}

void LongWork::unwatch(sqlite3 *db)
{
    const auto it = std::find(m_watched.begin(), m_watched.end(), db);
    if (it == m_watched.end())
        return;
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    m_watched.erase(it);
}

void LongWork::setMeter(std::function<qint64()> done)
{
    m_meter = std::move(done);
}

// Called by the engine during a statement: the handlers that run here must
// not use the connection, which is why user input waits until the dialog
// is up and modal.
int LongWork::onEngineProgress(void *self)
{
    auto *work = static_cast<LongWork *>(self);
    return work->pump() ? 0 : 1;
}
