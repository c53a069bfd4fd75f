#pragma once

#include <QFuture>
#include <QList>
#include <QThreadPool>

#include <utility>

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
