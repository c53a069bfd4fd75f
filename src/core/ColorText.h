#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A colour as 0xAARRGGBB; UI code turns it into a QColor.
using Argb = quint32;

// "#" and the red, green and blue bytes as six upper-case hexadecimal digits; alpha dropped.
QString colorToHex(Argb color);
// The opaque colour of three channel bytes.
Argb rgbToColor(int red, int green, int blue);
// Trimmed text, one leading "#" dropped: six hexadecimal digits are opaque, eight are alpha,
// red, green, blue; anything else gives none.
std::optional<Argb> parseHexColor(const QString &text);
