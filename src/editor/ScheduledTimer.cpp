#include "editor/ScheduledTimer.h"

#include <memory>

void ScheduledTimer::start(int delayMs, std::function<void()> callback)
{
    cancel();
    // Each run carries its own handle: a stale run that slipped past a cancel does nothing.
    auto handle = std::make_shared<Scheduler::Handle>(0);
    *handle = m_scheduler.schedule(delayMs, [this, handle, callback = std::move(callback)]() {
        if (m_handle != *handle)
            return;
        m_handle = 0;
        callback();
    });
    m_handle = *handle;
}

void ScheduledTimer::cancel()
{
    if (m_handle != 0) {
        m_scheduler.cancel(m_handle);
        m_handle = 0;
    }
}
