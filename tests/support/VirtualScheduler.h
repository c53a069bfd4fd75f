#pragma once

#include "editor/Scheduler.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <utility>

// A Scheduler on a virtual clock: nothing runs until the test advances the clock. Callbacks due
// at the same moment run in the order they were scheduled; a callback may schedule or cancel.
class VirtualScheduler : public Scheduler
{
public:
    Handle schedule(int delayMs, std::function<void()> callback) override;
    void cancel(Handle handle) override;

    qint64 now() const { return m_now; }
    // Moves the clock forward by ms, running every callback that falls due on the way.
    void advance(qint64 ms);
    // Runs everything pending, including what the callbacks schedule, up to a bound of steps.
    void runAll(int maxSteps = 10000);
    int pendingCount() const { return int(m_queue.size()); }
    // Time until the next callback, -1 when none is pending.
    qint64 nextDelay() const;

private:
    bool runNextDue(qint64 until);

    qint64 m_now = 0;
    Handle m_next = 0;
    // (due time, handle) orders by time, then by scheduling order.
    std::map<std::pair<qint64, Handle>, std::function<void()>> m_queue;
};
