#include "core/ui/AppTheme.h"

#include "core/Os.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace {

QColor opaque(const QColor &color)
{
    QColor result = color;
    result.setAlpha(255);
    return result;
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor result = color;
    result.setAlpha(std::clamp(static_cast<int>(std::lround(opacity * 255.0)), 0, 255));
    return result;
}

} // namespace

double standardTextSize(TextRole role)
{
    static constexpr std::array<double, textRoleCount> sizes = {57, 45, 36, 32, 28, 24, 22, 16, 14, 16, 14, 12, 14, 12, 11};
    return sizes[static_cast<int>(role)];
}

QColor blendOver(const QColor &foreground, const QColor &background)
{
    const int fa = foreground.alpha();
    if (fa == 0)
        return background;
    const int inv = 255 - fa;
    const int ba = background.alpha();
    if (ba == 255) {
        return QColor((fa * foreground.red() + inv * background.red()) / 255,
                      (fa * foreground.green() + inv * background.green()) / 255,
                      (fa * foreground.blue() + inv * background.blue()) / 255, 255);
    }
    const int backShare = ba * inv / 255;
    const int outAlpha = fa + backShare;
    if (outAlpha == 0)
        return QColor(0, 0, 0, 0);
    return QColor((foreground.red() * fa + background.red() * backShare) / outAlpha,
                  (foreground.green() * fa + background.green() * backShare) / outAlpha,
                  (foreground.blue() * fa + background.blue() * backShare) / outAlpha, outAlpha);
}

QColor darkenColor(const QColor &color, double amount)
{
    return blendOver(withOpacity(Qt::black, amount), color);
}

QColor darkenBy20(const QColor &color)
{
    return QColor(std::max(color.red() - 20, 0), std::max(color.green() - 20, 0), std::max(color.blue() - 20, 0), 255);
}

VisualDensity appVisualDensity()
{
    const Os os = currentOs();
    if (os == Os::Android || os == Os::iOS)
        return {-2, -2};
    return {0, 0};
}

AppTheme buildAppTheme(const QColor &background, const std::optional<QString> &fontFamily, double fontSize,
                       const QColor &buttonColor)
{
    if (!std::isfinite(fontSize) || fontSize <= 0)
        fontSize = 16;
    AppTheme theme;
    theme.primary = opaque(buttonColor);
    theme.background = opaque(background);
    theme.bar = darkenBy20(theme.background);
    theme.subtle = darkenColor(theme.background, 0.06);
    theme.outline = darkenColor(theme.background, 0.18);
    theme.primaryTint = blendOver(withOpacity(theme.primary, 0.14), theme.background);
    theme.dialogBackground = withOpacity(theme.background, 0.8);
    theme.bottomBar = theme.bar;
    theme.fontFamily = fontFamily;
    theme.fontSize = fontSize;
    theme.density = appVisualDensity();
    const double scale = fontSize / 16.0;
    for (int i = 0; i < textRoleCount; ++i) {
        AppTextStyle &style = theme.textStyles[i];
        style.size = standardTextSize(static_cast<TextRole>(i)) * scale;
        style.family = fontFamily;
        style.color = Qt::black;
    }
    return theme;
}

QFont appFont(const AppTextStyle &style)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (style.family && !style.family->isEmpty())
        font.setFamilies({*style.family, font.family()});
    // Sizes are logical pixels; a point is 4/3 of a logical pixel at the standard 96 dpi.
    font.setPointSizeF(style.size * 0.75);
    return font;
}
