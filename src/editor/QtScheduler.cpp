/*
 * Runs each callback once from its own QTimer, listed by handle in m_timers until it fires or is
 * cancelled.
 */
#include "editor/QtScheduler.h"

#include "store/AppException.h"

#include <QDebug>
#include <QTimer>

#include <exception>

QtScheduler::QtScheduler(QObject *parent) : QObject(parent) {}

QtScheduler::~QtScheduler()
{
    // Deleting a timer stops it, so no pending callback runs after destruction.
    for (QTimer *timer : std::as_const(m_timers))
        delete timer;
    m_timers.clear();
}

Scheduler::Handle QtScheduler::schedule(int delayMs, std::function<void()> callback)
{
    // Counting starts at 1, which leaves 0 free as ScheduledTimer's mark for no pending run.
    const Handle handle = ++m_next;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, handle, timer, callback = std::move(callback)]() {
        // The timer goes first so that the callback may schedule or cancel freely.
        m_timers.remove(handle);
        // The timer is still emitting timeout, so it must not be deleted on the spot.
        timer->deleteLater();
        try {
            callback();
        } catch (...) {
            qWarning().noquote() << QStringLiteral("Editor timer error: ") + errorDetail(std::current_exception());
        }
    });
    m_timers.insert(handle, timer);
    timer->start(qMax(0, delayMs));
    return handle;
}

void QtScheduler::cancel(Handle handle)
{
    // take() yields null for a handle that already ran or was cancelled.
    if (QTimer *timer = m_timers.take(handle)) {
        timer->stop();
        timer->deleteLater();
    }
}
