#pragma once

#include <QColor>
#include <QString>

#include <optional>

// What the marker of a list item shows and where, in logical pixels.
struct ListMarker
{
    bool ordered = false;
    QString text;             // ordered: "5." (index + 1 and "."), one line, right-aligned
    double diameter = 0;      // unordered: the circle
    bool filled = false;      // unordered: filled at even depth, outlined at odd depth
    QColor color;             // circle colour: the style's, else black at 87 %
    double circleBoxWidth = 0;  // unordered: the circle is centred in a box this wide
    double spaceRight = 0;    // space between the marker and the item's content
    double lineHeight = 0;    // the marker is centred vertically in a box one line high
};

// fontSize and lineHeightFactor are those of the paragraph style (16 and 1.6 when it has none);
// depth is the number of enclosing lists minus one, index the item's number from 0.
ListMarker buildListMarker(bool ordered, int depth, int index, std::optional<double> fontSize = std::nullopt,
                           std::optional<double> lineHeightFactor = std::nullopt,
                           std::optional<QColor> color = std::nullopt);

// Width of the marker column: the font size x 2.4, held between 28 and 72.
double listMarkerWidth(double fontSize);
