#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <optional>

// The fifteen text styles, largest first.
enum class TextRole {
    DisplayLarge,
    DisplayMedium,
    DisplaySmall,
    HeadlineLarge,
    HeadlineMedium,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
};
inline constexpr int textRoleCount = 15;

// The size of a text style at the standard font size 16.
double standardTextSize(TextRole role);

struct AppTextStyle
{
    double size = 14;                  // logical pixels
    std::optional<QString> family;     // none: the platform's default font
    QColor color = Qt::black;

    bool operator==(const AppTextStyle &) const = default;
};

// Extra compactness of controls; each step takes 4 logical pixels off a control's minimum size.
struct VisualDensity
{
    int horizontal = 0;
    int vertical = 0;

    bool operator==(const VisualDensity &) const = default;
};

// The one light theme: derived colours, text styles and density.
struct AppTheme
{
    QColor primary;          // the button colour, opaque
    QColor background;       // the background colour, opaque
    QColor bar;              // background darkened by 20 per channel
    QColor subtle;           // background under 6 % black
    QColor outline;          // background under 18 % black; borders and dividers
    QColor primaryTint;      // primary at 14 % over the background; selections
    QColor error{QColor::fromRgba(0xFFB42318u)};
    QColor errorContainer{QColor::fromRgba(0xFFF9E3E1u)};
    QColor onPrimary{Qt::white};
    QColor onSurface{Qt::black};
    QColor disabledOnSurface{QColor(0, 0, 0, 97)};
    QColor dialogBackground; // background at 80 %
    std::optional<QColor> bottomBar;

    std::optional<QString> fontFamily;
    double fontSize = 16;
    std::array<AppTextStyle, textRoleCount> textStyles{};
    VisualDensity density;

    const AppTextStyle &style(TextRole role) const { return textStyles[static_cast<int>(role)]; }
};

// Black at the given opacity (0..1) laid over the colour.
QColor darkenColor(const QColor &color, double amount);
// The colour made opaque with red, green and blue each lowered by 20, not below 0.
QColor darkenBy20(const QColor &color);
// Foreground laid over background by its alpha ("over" compositing on 8-bit channels).
QColor blendOver(const QColor &foreground, const QColor &background);
// Compact (-2, -2) on Android and iOS, standard elsewhere.
VisualDensity appVisualDensity();

// The theme for the start-up colours and the current font family (none: platform font) and size.
AppTheme buildAppTheme(const QColor &background, const std::optional<QString> &fontFamily, double fontSize,
                       const QColor &buttonColor);

// The font of a text style: its family (else the platform's default) at its size in logical pixels.
QFont appFont(const AppTextStyle &style);
