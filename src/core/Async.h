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
#include <optional>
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
// What a coroutine may hold across a co_await: values (its parameters, taken by value, and its
// locals), shared handles (std::shared_ptr), QPointer handles it checks after the co_await, and
// what the awaited context owns (the context's members, `this` when `this` is the context). What
// it may not hold: `this` or a raw pointer or reference to an object that can be destroyed before
// the context, such as a page, host or controller awaited in the application's context. Copy what
// is needed before the first co_await, or take the object's QPointer and check it after:
//
//     QFuture<bool> Controller::leaveAfterSave(QPointer<Controller> self, QFuture<bool> saving)
//     {
//         const bool saved = co_await inContext(qApp, std::move(saving)); // outlives the page
//         if (self)
//             self->m_leaving = false;
//     }
//
// Coroutine parameters are taken by value (a reference may dangle once the coroutine waits).
// GCC 12 miscompiles some co_await expressions, so two forms are never written:
// - a lambda or an aggregate built in place (Struct{...}, {.field = ...}) inside a co_await
//   expression: such a temporary is destroyed twice, so a copy it holds frees data still shared
//   elsewhere. Make the future first:
//
//       QFuture<int> job = m_db.run([id](SQLite::Database &db) { ... });
//       const int n = co_await inContext(this, std::move(job));
//
// - a co_await in a condition (if, while, for, switch, ?:, && and ||): the awaiter is handed a
//   handle 8 bytes before the frame, and resuming it jumps through garbage. Name the value first:
//
//       const bool leave = co_await inContext(this, handleBack());
//       if (leave) ...
//
// co_await cannot stand in a catch handler. A coroutine that reports an error after awaiting
// more takes the error with the value instead of catching it:
//
//     const Attempt<QString> created = co_await attemptInContext(this, m_db.createNote(note));
//     if (created.error) {
//         co_await inContext(this, report(created.error));
//         co_return;
//     }
//     use(*created.value);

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

// The error of a finished future, rethrown as futureValue does; a cancelled future without an
// error is not one.
template <typename T>
void futureValueOrNothing(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

template <typename T>
class ContextAwaiter
{
public:
    ContextAwaiter(QObject *context, QFuture<T> future) : m_context(context), m_future(std::move(future)) {}

    // A context already on its way out never lets the coroutine run on.
    bool await_ready() const { return m_context && m_future.isFinished(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        if (!m_context) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle]() { handle.destroy(); }, Qt::QueuedConnection);
            return;
        }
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

// What an awaited future ended with: its value, or its error (OperationCancelled for a future
// cancelled without one). A context destroyed meanwhile still ends the coroutine.
template <typename T>
struct Attempt
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct Attempt<void>
{
    std::exception_ptr error;
};

template <typename T>
class AttemptAwaiter : public ContextAwaiter<T>
{
public:
    using ContextAwaiter<T>::ContextAwaiter;

    Attempt<T> await_resume()
    {
        Attempt<T> outcome;
        try {
            if constexpr (std::is_void_v<T>)
                ContextAwaiter<T>::await_resume();
            else
                outcome.value.emplace(ContextAwaiter<T>::await_resume());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    }
};

// Awaits future on behalf of context as inContext does, giving its error with the value instead
// of throwing it.
template <typename T>
AttemptAwaiter<T> attemptInContext(QObject *context, QFuture<T> future)
{
    Q_ASSERT(context);
    return AttemptAwaiter<T>(context, std::move(future));
}

// Calls onResult(const T &) on context's thread for each result of future (one made of several
// results, added as they come) in the order they were added, as soon as each arrives. The
// returned future finishes once future has finished and every result was handed on; it fails
// with future's error. A context destroyed meanwhile stops the calls and cancels it.
template <typename T, typename F>
QFuture<void> forEachResult(QObject *context, QFuture<T> future, F onResult)
{
    Q_ASSERT(context);
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    auto *watcher = new QFutureWatcher<T>(context);
    auto handed = std::make_shared<int>(0);
    auto failure = std::make_shared<std::exception_ptr>();
    // An error of onResult stops the calls and becomes the error of the returned future.
    auto handOn = [watcher, handed, failure, onResult = std::move(onResult)]() mutable {
        try {
            const int ready = watcher->future().resultCount();
            while (!*failure && *handed < ready)
                onResult(watcher->future().resultAt((*handed)++));
        } catch (...) {
            *failure = std::current_exception();
        }
    };
    auto shared = std::make_shared<decltype(handOn)>(std::move(handOn));
    QObject::connect(watcher, &QFutureWatcherBase::resultsReadyAt, watcher, [shared](int, int) { (*shared)(); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise, shared, failure]() {
        watcher->disconnect();
        watcher->deleteLater();
        (*shared)();
        try {
            if (*failure)
                std::rethrow_exception(*failure);
            futureValueOrNothing(watcher->future());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    watcher->setFuture(future);
    return done;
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
