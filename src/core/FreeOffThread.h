#pragma once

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
