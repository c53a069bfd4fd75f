#pragma once

#include "store/AppException.h"
#include "store/ReadyFuture.h"

#include <QCoreApplication>
#include <QException>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Asynchronous work chains as coroutines over QFuture: a function returning QFuture<T> may use
// co_await and co_return. It starts at once and runs until its first co_await that has to wait.
//
//     QFuture<void> HomeController::loadNotes()
//     {
//         const QList<Note> notes = co_await inContext(this, m_db.getNotes(...));
//         m_notes.set(notes);   // runs only while the controller is alive
//     }
//
// co_await inContext(context, future) resumes on the context's thread once the future is done;
// a context destroyed meanwhile ends the coroutine instead of resuming it (its locals are
// destroyed, its own future is cancelled). The future's error is rethrown at the co_await, a
// future cancelled without an error throws OperationCancelled; an error leaving the coroutine
// fails the coroutine's own future. readyFuture and failedFuture (store/ReadyFuture.h) make
// futures that are done already.
//
// Coroutine parameters are taken by value (a reference may dangle once the coroutine waits), and
// neither a lambda nor an aggregate built in place (Struct{...}, {.field = ...}) is written inside
// a co_await expression: GCC 12 destroys such a temporary twice, so a copy it holds frees data
// still shared elsewhere. Make the future first:
//
//     QFuture<int> job = m_db.run([id](SQLite::Database &db) { ... });
//     const int n = co_await inContext(this, std::move(job));

// The error of an operation whose result will not come (its job or owner went away).
class OperationCancelled : public AppException
{
public:
    OperationCancelled() : AppException(QStringLiteral("操作已取消")) {}
};

// The value of a finished future: its error is rethrown (a job of QtConcurrent::run that threw
// something other than a QException gives back what it threw), a cancelled future throws
// OperationCancelled. Waits when the future is still running.
template <typename T>
T futureValue(QFuture<T> future)
{
    try {
        future.waitForFinished(); // rethrows the job's error
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
    if constexpr (std::is_void_v<T>) {
        if (future.isCanceled())
            throw OperationCancelled();
    } else {
        if (future.resultCount() == 0)
            throw OperationCancelled();
        return future.result();
    }
}

template <typename T>
class ContextAwaiter
{
public:
    ContextAwaiter(QObject *context, QFuture<T> future) : m_context(context), m_future(std::move(future)) {}

    bool await_ready() const { return m_future.isFinished(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // The watcher belongs to the context: when the context goes first, the watcher goes with
        // it and the coroutine is ended from the event loop (never inside the context's
        // destructor).
        auto *watcher = new QFutureWatcher<T>(m_context.data());
        auto resumed = std::make_shared<bool>(false);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handle, resumed]() {
            *resumed = true;
            watcher->disconnect();
            watcher->deleteLater();
            handle.resume();
        });
        QObject::connect(watcher, &QObject::destroyed, [handle, resumed]() {
            if (*resumed)
                return;
            *resumed = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle]() { handle.destroy(); }, Qt::QueuedConnection);
        });
        watcher->setFuture(m_future);
    }

    T await_resume() { return futureValue(std::move(m_future)); }

private:
    QPointer<QObject> m_context;
    QFuture<T> m_future;
};

// Awaits future on behalf of context (not null; the object whose members the coroutine uses).
template <typename T>
ContextAwaiter<T> inContext(QObject *context, QFuture<T> future)
{
    Q_ASSERT(context);
    return ContextAwaiter<T>(context, std::move(future));
}

namespace AsyncDetail {

template <typename T>
struct PromiseBase
{
    QPromise<T> promise;

    PromiseBase() { promise.start(); }
    QFuture<T> get_return_object() { return promise.future(); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception()
    {
        promise.setException(std::current_exception());
        promise.finish();
    }
};

} // namespace AsyncDetail

template <typename T, typename... Args>
struct std::coroutine_traits<QFuture<T>, Args...>
{
    struct promise_type : AsyncDetail::PromiseBase<T>
    {
        void return_value(T value)
        {
            this->promise.addResult(std::move(value));
            this->promise.finish();
        }
    };
};

template <typename... Args>
struct std::coroutine_traits<QFuture<void>, Args...>
{
    struct promise_type : AsyncDetail::PromiseBase<void>
    {
        void return_void() { this->promise.finish(); }
    };
};
