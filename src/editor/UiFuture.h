#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <stdexcept>
#include <utility>

// A future that finished without a result (its promise went away).
class FutureCancelled : public std::runtime_error
{
public:
    FutureCancelled() : std::runtime_error("operation cancelled") {}
};

// The value of a finished future: the job's exception is rethrown, a cancelled future throws
// FutureCancelled.
template <typename T>
T finishedValue(QFuture<T> future)
{
    future.waitForFinished();
    if (future.isCanceled() || future.resultCount() == 0)
        throw FutureCancelled();
    return future.result();
}

inline void finishedValue(QFuture<void> future)
{
    future.waitForFinished();
    if (future.isCanceled())
        throw FutureCancelled();
}

// Runs next(QFuture<T>) on the UI thread once the future has finished. next must not throw.
// The application object is the context, so the step runs whatever else has gone meanwhile;
// steps that belong to a shorter-lived object check for it themselves.
template <typename T, typename F>
void whenFinished(QFuture<T> future, F &&next)
{
    future.then(QCoreApplication::instance(),
                [next = std::forward<F>(next)](QFuture<T> done) mutable { next(std::move(done)); });
}

// A promise shared by the steps of one operation.
template <typename T>
std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

template <typename T>
void fulfil(QPromise<T> &promise, T value)
{
    promise.addResult(std::move(value));
    promise.finish();
}
