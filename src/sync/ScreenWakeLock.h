#pragma once

#include <memory>

// Keeps the screen on while a sync run works (the platform's wake lock).
class ScreenWakeLock
{
public:
    virtual ~ScreenWakeLock() = default;
    virtual void keepAwake() = 0;
    virtual void allowSleep() = 0;
};

// For systems where a run needs no wake lock (desktops).
class NoScreenWakeLock : public ScreenWakeLock
{
public:
    void keepAwake() override {}
    void allowSleep() override {}
};

// The wake lock of the current platform. Desktops need none.
std::shared_ptr<ScreenWakeLock> createScreenWakeLock();
