/*
 * Runs coroutines that return a QFuture and co_await other futures through inContext or
 * attemptInContext, each wait bound to a QObject. Values and exceptions have to reach the
 * coroutine's own future. When the context is destroyed during a wait, the code after the await
 * must not run, the locals must be destroyed and the future must end as cancelled. The tests wait
 * by running the event loop, because resumption is handed over through it. A table at the end
 * combines the moment the context goes with the way the awaited future ends.
 */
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
        // The flag may be null, for a test that does not look at the locals.
        if (gone)
            *gone = true;
    }
};

// The sleep on a pool thread makes it likely that the co_await meets an unfinished future and
// really suspends.
QFuture<int> later(int value, int ms = 20)
{
    return QtConcurrent::run([value, ms]() {
        QThread::msleep(ms);
        return value;
    });
}

// The counter is passed by value, so the coroutine frame shares ownership of it across both
// suspensions.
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

// Processes events while waiting; blocking this thread instead would keep the continuation from
// being delivered. Gives false after 5000 ms.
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
    // A promise held by the test, so the awaited future can be finished by hand after the context
    // is gone.
    QPromise<int> gate;
    gate.start();
    QFuture<void> f;
    {
        QObject context;
        f = guarded(&context, localGone, resumed, gate.future());
        // The call ran the coroutine up to its first co_await, where it is suspended on the open
        // gate.
        EXPECT_FALSE(f.isFinished());
    }
    // The result arrives after the context has gone, so it must not wake the coroutine.
    gate.addResult(1);
    gate.finish();
    ASSERT_TRUE(waitDone(f));
    EXPECT_FALSE(*resumed);
    EXPECT_TRUE(*localGone);
    EXPECT_TRUE(f.isCanceled());
    EXPECT_THROW(futureValue(f), OperationCancelled);
}

// Here the context stays alive and the awaited future is the one that ends early: destroying a
// started, unfinished QPromise cancels its future. The co_await then throws, so the line that sets
// resumed is skipped and the exception ends up in f.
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

// QtConcurrent wraps an exception that does not derive from QException in a QUnhandledException,
// so the catch of StorageException shows that the original type arrives.
TEST(Async, APoolJobsOwnErrorReachesTheAwaitUnwrapped)
{
    QObject context;
    // The context is a parameter and not a capture: parameters are copied into the coroutine
    // frame, while captures stay in the lambda object.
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

namespace {

// When the awaited context goes, relative to the awaited future.
enum class ContextEnd
{
    never,
    beforeFinish,  // gone while the future runs
    withFinish,    // the future finishes, the context goes before the event loop hands that on
    whileResumed,  // the resumed coroutine lets its context go (deleteLater), then awaits on it again
    afterDone,     // the coroutine finished first
};

enum class Ending
{
    value,
    error,
    cancelled,
};

struct AwaitCase
{
    const char *name;
    ContextEnd end;
    bool nested;      // the awaiting coroutine awaits another one on the same context
    Ending ending;    // how the awaited future ends
    bool resumed;     // the outer coroutine ran on after its first co_await
    bool finished;    // ... and reached its end
    bool cancelled;   // its future is cancelled (the context went)
};

std::ostream &operator<<(std::ostream &out, const AwaitCase &c)
{
    return out << c.name;
}

// State shared by the test and its coroutines. Both hold it by shared_ptr, so the test can still
// read it after the coroutine frames are destroyed.
struct Trace
{
    // Turns null when the context is deleted, which lets the test delete whatever is left without
    // deleting twice.
    QPointer<QObject> context;
    bool resumed = false;
    bool finished = false;
    bool deleteContextOnResume = false;
    std::shared_ptr<bool> localsGone = std::make_shared<bool>(false);
    Attempt<int> outcome;
    QPromise<int> second;
};

// An error thrown at this co_await leaves through the future of inner, where outer picks it up as
// it would pick up the gate's own error.
QFuture<int> inner(QObject *context, QFuture<int> gate, std::shared_ptr<Trace> trace)
{
    Sentinel sentinel{trace->localsGone};
    const int value = co_await inContext(context, std::move(gate));
    co_return value;
}

QFuture<void> outer(QObject *context, QFuture<int> gate, bool nested, std::shared_ptr<Trace> trace)
{
    // In the nested case inner has a Sentinel on the same flag, so the first of the two to be
    // destroyed sets it.
    Sentinel sentinel{trace->localsGone};
    QFuture<int> awaited = nested ? inner(context, std::move(gate), trace) : std::move(gate);
    // Delivers an error or a cancellation as part of the Attempt instead of throwing it, so outer
    // runs on in those cases and resumed becomes true.
    trace->outcome = co_await attemptInContext(context, std::move(awaited));
    trace->resumed = true;
    if (trace->deleteContextOnResume) {
        // The deletion is deferred, so the context still exists when the await below attaches to
        // it, and it goes once the event loop handles the deletion.
        context->deleteLater();
        trace->second.start();
        // Held by the trace, never finished: only the context's end can end this wait.
        co_await inContext(context, trace->second.future());
    }
    trace->finished = true;
}

class AwaiterTable : public ::testing::TestWithParam<AwaitCase>
{
};

TEST_P(AwaiterTable, ResumesOnlyWhileTheContextLives)
{
    const AwaitCase &c = GetParam();
    auto trace = std::make_shared<Trace>();
    auto *context = new QObject;
    trace->context = context;
    trace->deleteContextOnResume = c.end == ContextEnd::whileResumed;
    QFuture<void> f;
    {
        QPromise<int> gate;
        gate.start();
        f = outer(context, gate.future(), c.nested, trace);
        // Gives the event loop a chance to resume the coroutine too early; with the gate still
        // open, the future has to be unfinished afterwards.
        QTest::qWait(5);
        ASSERT_FALSE(f.isFinished());
        if (c.end == ContextEnd::beforeFinish)
            delete context;
        switch (c.ending) {
        case Ending::value:
            gate.addResult(7);
            break;
        case Ending::error:
            gate.setException(std::make_exception_ptr(StorageException(QStringLiteral("磁盘已满"))));
            break;
        case Ending::cancelled:
            break; // the promise goes without a result
        }
        // Also runs for the cancelled ending, whose future then finishes with neither result nor
        // exception; the table expects OperationCancelled for it.
        gate.finish();
        // No events are processed between finish and this delete, so the hand-over to the context
        // is still pending when the context goes.
        if (c.end == ContextEnd::withFinish)
            delete context;
    }
    ASSERT_TRUE(waitDone(f));
    // Deferred deletions are requested by type, because a plain sendPostedEvents can hold them
    // back until control returns to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    if (c.end == ContextEnd::afterDone)
        delete context;
    QCoreApplication::sendPostedEvents();
    // Frees the context in the rows where it is still alive; elsewhere the pointer is null and the
    // delete does nothing.
    delete trace->context.data();

    EXPECT_EQ(trace->resumed, c.resumed);
    EXPECT_EQ(trace->finished, c.finished);
    EXPECT_EQ(f.isCanceled(), c.cancelled);
    EXPECT_TRUE(*trace->localsGone);
    // Without a resumption the outcome was not assigned, so there is nothing to compare.
    if (c.resumed) {
        switch (c.ending) {
        case Ending::value:
            EXPECT_FALSE(trace->outcome.error);
            EXPECT_EQ(trace->outcome.value, 7);
            break;
        case Ending::error:
            EXPECT_FALSE(trace->outcome.value);
            EXPECT_THROW(std::rethrow_exception(trace->outcome.error), StorageException);
            break;
        case Ending::cancelled:
            EXPECT_FALSE(trace->outcome.value);
            EXPECT_THROW(std::rethrow_exception(trace->outcome.error), OperationCancelled);
            break;
        }
    }
}

// The last three values are resumed, finished and cancelled. ContextGoneWhileResumed has true,
// false, true: the first await returned 7, then the context went during the second wait, so the
// end of outer was not reached and its future was cancelled.
INSTANTIATE_TEST_SUITE_P(
    Async, AwaiterTable,
    ::testing::Values(
        AwaitCase{"Value", ContextEnd::never, false, Ending::value, true, true, false},
        AwaitCase{"ErrorCaptured", ContextEnd::never, false, Ending::error, true, true, false},
        AwaitCase{"CancelledCaptured", ContextEnd::never, false, Ending::cancelled, true, true, false},
        AwaitCase{"ContextGoneBeforeFinish", ContextEnd::beforeFinish, false, Ending::value, false, false, true},
        AwaitCase{"ContextGoneWithFinish", ContextEnd::withFinish, false, Ending::value, false, false, true},
        AwaitCase{"ContextGoneWhileResumed", ContextEnd::whileResumed, false, Ending::value, true, false, true},
        AwaitCase{"ContextGoneAfterDone", ContextEnd::afterDone, false, Ending::value, true, true, false},
        AwaitCase{"NestedValue", ContextEnd::never, true, Ending::value, true, true, false},
        AwaitCase{"NestedError", ContextEnd::never, true, Ending::error, true, true, false},
        AwaitCase{"NestedCancelled", ContextEnd::never, true, Ending::cancelled, true, true, false},
        AwaitCase{"NestedContextGoneBeforeFinish", ContextEnd::beforeFinish, true, Ending::value, false, false, true},
        AwaitCase{"NestedContextGoneWithFinish", ContextEnd::withFinish, true, Ending::value, false, false, true},
        AwaitCase{"NestedContextGoneWhileResumed", ContextEnd::whileResumed, true, Ending::value, true, false, true}),
    [](const ::testing::TestParamInfo<AwaitCase> &info) { return std::string(info.param.name); });

} // namespace
