#pragma once

#include "core/Async.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <coroutine>
#include <exception>
#include <stdexcept>
#include <utility>

// Coroutines over QFuture: a function returning QFuture<T> may use co_await and co_return. It
// starts at once; awaiting a future suspends until that future is done and resumes on the thread
// that awaited it, through its event loop. A future's error is rethrown at the co_await; an error
// leaving the coroutine fails its own future.

template <typename T>
struct QFutureAwaiter
{
    QFuture<T> future;

    bool await_ready() const { return future.isFinished(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto *watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handle]() {
            watcher->deleteLater();
            handle.resume();
        });
        watcher->setFuture(future);
    }

    T await_resume()
    {
        // Rethrows the future's error, if any.
        future.waitForFinished();
        if constexpr (std::is_void_v<T>) {
            if (future.isCanceled())
                throw std::runtime_error("operation cancelled");
        } else {
            if (future.resultCount() == 0)
                throw std::runtime_error("operation cancelled");
            return future.result();
        }
    }
};

template <typename T>
QFutureAwaiter<T> operator co_await(QFuture<T> future)
{
    return QFutureAwaiter<T>{std::move(future)};
}

// A future that is done with the value.
template <typename T>
QFuture<T> doneFuture(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

inline QFuture<void> doneFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}
