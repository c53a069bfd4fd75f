#pragma once

#include <QFuture>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

// Runs the event loop until the future is done, then gives its result (rethrowing its error).
template <typename T>
T awaitFuture(QFuture<T> future, int timeoutMs = 20000)
{
    const bool finished = QTest::qWaitFor([&]() { return future.isFinished(); }, timeoutMs);
    if (!finished)
        throw std::runtime_error("future did not finish");
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// The message of the error of type E the future ends with; none when it succeeds or ends otherwise.
template <typename E, typename T>
std::optional<QString> awaitError(QFuture<T> future, int timeoutMs = 20000)
{
    try {
        awaitFuture(std::move(future), timeoutMs);
    } catch (const E &e) {
        return e.message();
    } catch (...) {
        return std::nullopt;
    }
    return std::nullopt;
}
