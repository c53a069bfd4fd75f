/*
 * Reads the time under the mutex that also guards replacing the source, so a source must not call
 * either function.
 */
#include "store/Clock.h"

#include <QDateTime>

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<qint64()> g_source;
} // namespace

qint64 nowMs()
{
    std::lock_guard lock(g_mutex);
    if (g_source)
        return g_source();
    return QDateTime::currentMSecsSinceEpoch();
}

void setNowSourceForTesting(std::function<qint64()> source)
{
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}
