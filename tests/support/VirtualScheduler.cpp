/*
 * Runs callbacks from a map sorted by due time, on a clock that moves only inside these methods.
 */
#include "support/VirtualScheduler.h"

Scheduler::Handle VirtualScheduler::schedule(int delayMs, std::function<void()> callback)
{
    const Handle handle = ++m_next;
    // A negative delay counts as 0, so a callback never falls due before the current time.
    m_queue.emplace(std::make_pair(m_now + qMax(0, delayMs), handle), std::move(callback));
    return handle;
}

void VirtualScheduler::cancel(Handle handle)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->first.second == handle) {
            m_queue.erase(it);
            return;
        }
    }
}

void VirtualScheduler::advance(qint64 ms)
{
    const qint64 until = m_now + qMax<qint64>(0, ms);
    while (runNextDue(until)) {
    }
    m_now = until;
}

void VirtualScheduler::runAll(int maxSteps)
{
    for (int i = 0; i < maxSteps && !m_queue.empty(); ++i)
        runNextDue(m_queue.begin()->first.first);
}

qint64 VirtualScheduler::nextDelay() const
{
    return m_queue.empty() ? -1 : m_queue.begin()->first.first - m_now;
}

bool VirtualScheduler::runNextDue(qint64 until)
{
    if (m_queue.empty() || m_queue.begin()->first.first > until)
        return false;
    // The entry leaves the map and the clock is set before the call, so delays the callback
    // schedules count from its own due time.
    auto node = m_queue.extract(m_queue.begin());
    m_now = node.key().first;
    node.mapped()();
    return true;
}
