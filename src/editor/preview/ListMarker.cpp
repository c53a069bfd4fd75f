/*
 * Sizes and fills in a list item's marker from its paragraph style and position, and gives the
 * width of the marker column.
 */
#include "editor/preview/ListMarker.h"

#include <algorithm>

ListMarker buildListMarker(bool ordered, int depth, int index, std::optional<double> fontSize,
                           std::optional<double> lineHeightFactor, std::optional<QColor> color)
{
    const double s = fontSize.value_or(16.0);
    const double h = lineHeightFactor.value_or(1.6);
    ListMarker marker;
    marker.ordered = ordered;
    marker.spaceRight = s * 0.35;
    marker.lineHeight = s * h;
    if (ordered) {
        // Widened to 64 bits before adding 1, so the largest int index does not overflow; index 4
        // gives "5.".
        marker.text = QString::number(qint64(index) + 1) + u'.';
    } else {
        marker.diameter = s * 0.32;
        marker.circleBoxWidth = s * 1.15;
        marker.filled = depth % 2 == 0;
        marker.color = color.value_or(QColor::fromRgbF(0, 0, 0, 0.87f));
    }
    return marker;
}

double listMarkerWidth(double fontSize)
{
    return std::clamp(fontSize * 2.4, 28.0, 72.0);
}
