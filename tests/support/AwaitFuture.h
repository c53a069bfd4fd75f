#pragma once

#include "core/Async.h"

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <utility>

// How long a test waits for a future by default.
inline constexpr int kAwaitDeadlineMs = 20000;

// Thrown when a future is not done by its deadline; the test has failed already.
class AwaitDeadlineExceeded : public std::runtime_error
{
public:
    AwaitDeadlineExceeded() : std::runtime_error("future not finished by its deadline") {}
};

// Runs the event loop until the future is done and gives its value: its error is rethrown, a
// future cancelled without one throws OperationCancelled. When the deadline passes first, the
// test fails and AwaitDeadlineExceeded ends it, instead of a wait that never returns.
template <typename T>
T awaitFuture(QFuture<T> future, int deadlineMs = kAwaitDeadlineMs)
{
    if (!QTest::qWaitFor([&]() { return future.isFinished(); }, deadlineMs)) {
        ADD_FAILURE() << "a future did not finish within " << deadlineMs << " ms";
        throw AwaitDeadlineExceeded();
    }
    return futureValue(std::move(future));
}

// The same, waiting in an event loop that ends as soon as the future is done (awaitFuture looks
// every few milliseconds): for tests that wait for very many futures.
template <typename T>
T awaitFutureInLoop(QFuture<T> future, int deadlineMs = kAwaitDeadlineMs)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        deadline.start(deadlineMs);
        if (!future.isFinished())
            loop.exec();
        if (!future.isFinished()) {
            ADD_FAILURE() << "a future did not finish within " << deadlineMs << " ms";
            throw AwaitDeadlineExceeded();
        }
    }
    return futureValue(std::move(future));
}

// The message of the error of type E the future ends with; none when it succeeds or fails
// otherwise.
template <typename E, typename T>
std::optional<QString> awaitError(QFuture<T> future, int deadlineMs = kAwaitDeadlineMs)
{
    try {
        awaitFuture(std::move(future), deadlineMs);
    } catch (const AwaitDeadlineExceeded &) {
        throw;
    } catch (const E &e) {
        return e.message();
    } catch (...) {
        return std::nullopt;
    }
    return std::nullopt;
}
