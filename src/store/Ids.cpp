/*
 * Makes and checks note store ids, drawing digits from the system source unless a test has set a
 * seeded generator, which the mutex guards.
 */
#include "store/Ids.h"

#include <QRandomGenerator>

#include <mutex>

namespace {

std::mutex g_seededMutex;
std::optional<QRandomGenerator> g_seeded;

} // namespace

void setIdSeedForTesting(std::optional<quint64> seed)
{
    const std::lock_guard<std::mutex> lock(g_seededMutex);
    // Folds the upper half into the lower, so seed 0x100000000 becomes 1 rather than 0.
    if (seed)
        g_seeded.emplace(quint32(*seed ^ (*seed >> 32)));
    else
        g_seeded.reset();
}

QString newId()
{
    static const char digits[] = "0123456789abcdef";
    QString id(16, QLatin1Char('0'));
    std::unique_lock<std::mutex> lock(g_seededMutex);
    QRandomGenerator *rng = g_seeded ? &*g_seeded : nullptr;
    // The seeded generator changes with each draw, so its lock is held to the end; the system
    // generator is thread-safe and needs none.
    if (!rng) {
        lock.unlock();
        rng = QRandomGenerator::system();
    }
    for (int i = 0; i < 16; ++i)
        id[i] = QLatin1Char(digits[rng->bounded(16)]);
    return id;
}

bool isValidId(const QString &id)
{
    if (id.size() != 16)
        return false;
    for (QChar c : id) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}
