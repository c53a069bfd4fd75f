/*
 * Converts colours between 0xAARRGGBB values, channel bytes and hexadecimal text.
 */
#include "core/ColorText.h"

QString colorToHex(Argb color)
{
    return QLatin1Char('#') + QStringLiteral("%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

Argb rgbToColor(int red, int green, int blue)
{
    // Each channel keeps its low byte and is not clamped: 256 becomes 0.
    return 0xFF000000u | (Argb(red & 0xFF) << 16) | (Argb(green & 0xFF) << 8) | Argb(blue & 0xFF);
}

std::optional<Argb> parseHexColor(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    for (QChar c : digits) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return std::nullopt;
    }
    // At most eight checked digits are left, which fit 32 bits, so the conversion cannot fail:
    // "#FF0000" gives 0xFFFF0000.
    const Argb value = digits.toUInt(nullptr, 16);
    return digits.size() == 6 ? (0xFF000000u | value) : value;
}
