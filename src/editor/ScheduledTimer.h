#pragma once

#include "editor/Scheduler.h"

#include <functional>

// One restartable single-shot timer on a Scheduler: starting it again cancels the pending run.
class ScheduledTimer
{
public:
    explicit ScheduledTimer(Scheduler &scheduler) : m_scheduler(scheduler) {}
    ~ScheduledTimer() { cancel(); }
    ScheduledTimer(const ScheduledTimer &) = delete;
    ScheduledTimer &operator=(const ScheduledTimer &) = delete;

    void start(int delayMs, std::function<void()> callback);
    void cancel();
    bool isPending() const { return m_handle != 0; }

private:
    Scheduler &m_scheduler;
    Scheduler::Handle m_handle = 0;
};
