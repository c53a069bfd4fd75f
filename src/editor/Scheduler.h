#pragma once

#include <QtGlobal>

#include <functional>

// Delayed callbacks on the UI event loop. The editor's timers go through this so that tests can
// run them on a virtual clock.
class Scheduler
{
public:
    // 0 is never a live handle.
    using Handle = quint64;

    virtual ~Scheduler() = default;

    // Runs callback once, delayMs milliseconds from now (a negative delay counts as 0).
    virtual Handle schedule(int delayMs, std::function<void()> callback) = 0;

    // Drops a pending callback; unknown, fired and 0 handles are ignored.
    virtual void cancel(Handle handle) = 0;
};
