/*
 * Works out the rectangle of a drawer panel that slides in over its host from either side.
 */
#include "core/ui/DrawerGeometry.h"

#include <algorithm>
#include <cmath>

QRect drawerPanelRect(const QRect &host, double progress, bool startEdge)
{
    const int w = int(std::lround(host.width() * drawerWidthShare));
    // For a host 1000 wide, w is 800; progress 0.25 leaves 600 hidden, so a start panel lies 600
    // left of its open place.
    const int hidden = int(std::lround((1 - std::clamp(progress, 0.0, 1.0)) * w));
    const int x = startEdge ? host.left() - hidden : host.left() + host.width() - w + hidden;
    return QRect(x, host.top(), w, host.height());
}
