#pragma once

#include <QFuture>
#include <QList>
#include <QThreadPool>

#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Hands the heap's free pages back to the system (the allocator keeps them otherwise, in every
// thread's arena, long after a large result was freed).
inline void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Freeing a list of many thousand records is a noticeable pause; a large one is freed on a pool
// thread instead (its elements must be safe to destroy there, as implicitly shared Qt values are).
template <typename T>
void freeOffThread(QList<T> &&list, qsizetype threshold = 1000)
{
    if (list.size() <= threshold)
        return;
    QThreadPool::globalInstance()->start([old = std::move(list)]() mutable { old = {}; });
}

// A future holds every result it was given until its last copy goes; the copy given here goes on
// a pool thread, so that a large stream of results is not freed on the caller's.
template <typename T>
void freeOffThread(QFuture<T> &&future)
{
    QThreadPool::globalInstance()->start([old = std::move(future)]() mutable { old = QFuture<T>(); });
}

// The same, then the freed memory goes back to the system, on the same pool thread.
template <typename T>
void freeOffThreadAndTrim(QFuture<T> &&future)
{
    QThreadPool::globalInstance()->start([old = std::move(future)]() mutable {
        old = QFuture<T>();
        returnFreedMemory();
    });
}
