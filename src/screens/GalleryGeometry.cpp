/*
 * Derives the gallery's column count, cell width and image decode size from the available width,
 * and remembers which files exist.
 */
#include "screens/GalleryGeometry.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace GalleryGeometry {

int columnCount(double availableWidth)
{
    const double n = std::round(availableWidth / targetCellWidth);
    return static_cast<int>(std::clamp(n, 3.0, 6.0));
}

double cellWidth(double availableWidth)
{
    // For a width of 800: 800 / 140 rounds to 6 columns, (800 - 12 - 30) / 6 gives about 126.3,
    // and at a pixel ratio of 2 the decode width is 253.
    const int n = columnCount(availableWidth);
    return (availableWidth - 2 * outerSpacing - cellSpacing * (n - 1)) / n;
}

int decodeWidth(double availableWidth, double devicePixelRatio)
{
    const double px = std::round(cellWidth(availableWidth) * devicePixelRatio);
    // A NaN would pass through std::clamp and make the cast undefined.
    if (!std::isfinite(px))
        return 1;
    return static_cast<int>(std::clamp(px, 1.0, 4096.0));
}

} // namespace GalleryGeometry

bool cachedFileExists(const QString &absolutePath)
{
    static QMutex mutex;
    static QHash<QString, bool> cache;
    QMutexLocker lock(&mutex);
    const auto it = cache.constFind(absolutePath);
    if (it != cache.constEnd())
        return *it;
    // Tested under the lock, so two threads never test the same path twice; a negative answer is
    // stored too.
    const bool exists = QFileInfo(absolutePath).isFile();
    cache.insert(absolutePath, exists);
    return exists;
}
