#pragma once

#include "store/Records.h"

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

class DatabaseService;
class StorageService;

// What the import and export runs use. The services live as long as the process; the two
// functions stand for the home screen's notebook list and its reload, and run on the UI thread.
struct ExchangeServices
{
    StorageService *storage = nullptr;
    DatabaseService *database = nullptr;
    std::function<QList<Notebook>()> notebooks;
    std::function<QFuture<void>()> reloadHomeLists;
};

// A line of a run's log; called on the UI thread.
using ExchangeLog = std::function<void(const QString &line)>;

namespace ExchangeThreads {

// The value of a finished future; the job's error is rethrown, a cancelled one reported.
template <typename T>
T awaitFuture(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (std::is_void_v<T>) {
        if (future.isCanceled())
            throw std::runtime_error("operation cancelled");
    } else {
        if (future.isCanceled() || future.resultCount() == 0)
            throw std::runtime_error("operation cancelled");
        return future.result();
    }
}

// Runs f on the UI thread and gives its result there; from a worker it waits for the UI thread
// (which must not wait for that worker meanwhile). f's error is rethrown to the caller.
template <typename F>
auto onUiThread(F &&f) -> std::invoke_result_t<F &>
{
    using R = std::invoke_result_t<F &>;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return f();
    std::exception_ptr error;
    bool ran = false;
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            app,
            [&]() {
                ran = true;
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        if (!ran)
            throw std::runtime_error("UI thread unavailable");
    } else {
        std::optional<R> result;
        QMetaObject::invokeMethod(
            app,
            [&]() {
                ran = true;
                try {
                    result.emplace(f());
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        if (!ran || !result)
            throw std::runtime_error("UI thread unavailable");
        return std::move(*result);
    }
}

// Runs job() on a pool thread; its result or error comes back through the future.
template <typename F>
auto runInBackground(F &&job) -> QFuture<std::invoke_result_t<std::decay_t<F> &>>
{
    using R = std::invoke_result_t<std::decay_t<F> &>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, job = std::forward<F>(job)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                job();
            } else {
                promise->addResult(job());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// The log line goes to the UI thread when a log is given. A worker posts it and goes on: lines
// keep their order, and the run's end, posted after them, comes after its last line.
inline void writeLog(const ExchangeLog &log, const QString &line)
{
    if (!log)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        log(line);
        return;
    }
    QMetaObject::invokeMethod(app, [log, line]() { log(line); }, Qt::QueuedConnection);
}

} // namespace ExchangeThreads
