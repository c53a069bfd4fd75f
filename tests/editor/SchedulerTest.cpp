/*
 * Tests the two schedulers and the timer built on top of them. The virtual scheduler runs
 * callbacks inside advance(), so order and times can be checked exactly, while the Qt one needs a
 * running event loop and is polled with qWaitFor. ScheduledTimer holds at most one pending run and
 * ties it to its own lifetime.
 */
#include "editor/QtScheduler.h"
#include "editor/ScheduledTimer.h"
#include "support/VirtualScheduler.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(VirtualSchedulerTest, RunsInDueOrderAndHonoursCancel)
{
    VirtualScheduler clock;
    QStringList log;
    clock.schedule(20, [&]() { log << QStringLiteral("b"); });
    const auto dropped = clock.schedule(10, [&]() { log << QStringLiteral("x"); });
    clock.schedule(10, [&]() {
        log << QStringLiteral("a");
        // Scheduled from inside a callback at 10 and due at 15, so it still runs within the same
        // advance(19), and now() reads 15 there rather than 19.
        clock.schedule(5, [&]() { log << QStringLiteral("a+5@") + QString::number(clock.now()); });
    });
    clock.schedule(20, [&]() { log << QStringLiteral("c"); });
    clock.cancel(dropped);
    clock.advance(19);
    EXPECT_EQ(log, QStringList({QStringLiteral("a"), QStringLiteral("a+5@15")}));
    clock.advance(1);
    EXPECT_EQ(log.size(), 4);
    // Both are due at 20; equal times run in the order they were scheduled.
    EXPECT_EQ(log.mid(2), QStringList({QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(clock.now(), 20);
}

TEST(ScheduledTimerTest, RestartReplacesThePendingRun)
{
    VirtualScheduler clock;
    int fired = 0;
    {
        ScheduledTimer timer(clock);
        timer.start(100, [&]() { ++fired; });
        clock.advance(50);
        timer.start(100, [&]() { ++fired; });
        // The restart at 50 moves the run from 100 to 150. This reaches 149, past the first due
        // time, without a call.
        clock.advance(99);
        EXPECT_EQ(fired, 0);
        clock.advance(1);
        EXPECT_EQ(fired, 1);
        EXPECT_FALSE(timer.isPending());
        // Left pending on purpose when the scope ends; it would be due at 160.
        timer.start(10, [&]() { ++fired; });
    }
    // Destroying the timer cancels its run.
    clock.advance(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(QtSchedulerTest, FiresOnTheEventLoopAndCancels)
{
    QtScheduler scheduler;
    int fired = 0;
    bool second = false;
    // Adds 100 so that a failed cancel shows up as 101 instead of 1 in the check below.
    const auto cancelled = scheduler.schedule(0, [&]() { fired += 100; });
    scheduler.schedule(1, [&]() {
        ++fired;
        // A callback may schedule again.
        scheduler.schedule(0, [&]() { second = true; });
    });
    scheduler.cancel(cancelled);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return second; }));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // A throwing callback is contained.
    bool after = false;
    scheduler.schedule(0, []() { throw std::runtime_error("boom"); });
    scheduler.schedule(0, [&]() { after = true; });
    EXPECT_TRUE(QTest::qWaitFor([&]() { return after; }));
}

} // namespace
