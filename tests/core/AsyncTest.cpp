#include "core/Async.h"

#include <QObject>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Sets its flag when destroyed: shows that a coroutine's locals went away.
struct Sentinel
{
    std::shared_ptr<bool> gone;
    ~Sentinel()
    {
        if (gone)
            *gone = true;
    }
};

QFuture<int> later(int value, int ms = 20)
{
    return QtConcurrent::run([value, ms]() {
        QThread::msleep(ms);
        return value;
    });
}

QFuture<int> sumOfTwo(QObject *context, std::shared_ptr<int> steps)
{
    const int a = co_await inContext(context, later(2));
    ++*steps;
    const int b = co_await inContext(context, later(3));
    ++*steps;
    co_return a + b;
}

QFuture<void> failing(QObject *context)
{
    co_await inContext(context, later(1));
    throw StorageException(QStringLiteral("磁盘已满"));
}

QFuture<void> guarded(QObject *context, std::shared_ptr<bool> localGone, std::shared_ptr<bool> resumed,
                      QFuture<int> wait)
{
    Sentinel sentinel{std::move(localGone)};
    co_await inContext(context, std::move(wait));
    *resumed = true;
}

bool waitDone(const QFuture<void> &f)
{
    return QTest::qWaitFor([&]() { return f.isFinished(); }, 5000);
}

} // namespace

TEST(Async, ChainsStepsAndGivesTheValueOnTheContextsThread)
{
    QObject context;
    auto steps = std::make_shared<int>(0);
    QFuture<int> sum = sumOfTwo(&context, steps);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return sum.isFinished(); }, 5000));
    EXPECT_EQ(sum.result(), 5);
    EXPECT_EQ(*steps, 2);
}

TEST(Async, ErrorsTravelThroughTheCoroutinesFuture)
{
    QObject context;
    QFuture<void> f = failing(&context);
    ASSERT_TRUE(waitDone(f));
    try {
        futureValue(f);
        FAIL() << "no error";
    } catch (const StorageException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("磁盘已满"));
    }
}

TEST(Async, ADestroyedContextEndsTheCoroutineInsteadOfResumingIt)
{
    auto localGone = std::make_shared<bool>(false);
    auto resumed = std::make_shared<bool>(false);
    QPromise<int> gate;
    gate.start();
    QFuture<void> f;
    {
        QObject context;
        f = guarded(&context, localGone, resumed, gate.future());
        EXPECT_FALSE(f.isFinished());
    }
    gate.addResult(1);
    gate.finish();
    ASSERT_TRUE(waitDone(f));
    EXPECT_FALSE(*resumed);
    EXPECT_TRUE(*localGone);
    EXPECT_TRUE(f.isCanceled());
    EXPECT_THROW(futureValue(f), OperationCancelled);
}

TEST(Async, ACancelledFutureThrowsTheChineseCancellation)
{
    QObject context;
    auto resumed = std::make_shared<bool>(false);
    QFuture<void> f;
    {
        QPromise<int> gone;
        gone.start();
        f = guarded(&context, nullptr, resumed, gone.future());
    } // the promise goes away without a result
    ASSERT_TRUE(waitDone(f));
    EXPECT_FALSE(*resumed);
    try {
        futureValue(f);
        FAIL() << "no error";
    } catch (const OperationCancelled &e) {
        EXPECT_EQ(e.message(), QStringLiteral("操作已取消"));
    }
}

TEST(Async, ReadyAndFailedFutures)
{
    EXPECT_EQ(futureValue(readyFuture(7)), 7);
    EXPECT_NO_THROW(futureValue(readyFuture()));
    EXPECT_THROW(futureValue(failedFuture<int>(std::runtime_error("x"))), std::runtime_error);
}

TEST(Async, APoolJobsOwnErrorReachesTheAwaitUnwrapped)
{
    QObject context;
    auto run = [](QObject *ctx) -> QFuture<int> {
        QFuture<int> job = QtConcurrent::run([]() -> int { throw StorageException(QStringLiteral("目录不存在")); });
        co_return co_await inContext(ctx, std::move(job));
    };
    QFuture<int> f = run(&context);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return f.isFinished(); }, 5000));
    try {
        futureValue(f);
        FAIL() << "no error";
    } catch (const StorageException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("目录不存在"));
    }
}
