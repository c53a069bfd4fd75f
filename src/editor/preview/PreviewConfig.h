#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// The paragraph style of the preview.
struct PreviewTextStyle
{
    QString fontFamily;  // empty: the platform's default font
    std::optional<double> fontSize;
    QColor color;
    std::optional<double> lineHeight;  // factor of the font size

    double fontSizeOr16() const { return fontSize.value_or(16.0); }
    double lineHeightOr16() const { return lineHeight.value_or(1.6); }
};

// Font family and size of the font settings, black, line height 1.6.
PreviewTextStyle previewTextStyle(const QString &fontFamily, double fontSize);

// How code blocks are drawn.
struct CodeBlockConfig
{
    double padding = 16;
    QRgb background = 0xFFEFF1F3;
    double radius = 8;
    double marginVertical = 8;
    double textSize = 16;
    QString defaultLanguage = QStringLiteral("plaintext");
    // Line numbers: right-aligned in a box this wide, then a gap.
    double lineNumberWidth = 24;
    double lineNumberGap = 12;
    double lineNumberSize = 14;
    QRgb lineNumberColor = 0xFF9E9E9E;
    double lineNumberOpacity = 0.6;
    // The copy button overlaps the block's top right corner.
    double copyButtonOverlap = 8;
    double copyIconSize = 18;
};

// Images: 8 above and below, decoded at no more than the window's physical width.
struct ImageConfig
{
    double marginVertical = 8;
};

struct PreviewRenderConfig
{
    PreviewTextStyle paragraph;
    CodeBlockConfig codeBlock;
    ImageConfig image;
};

PreviewRenderConfig buildPreviewConfig(const PreviewTextStyle &paragraph);

// The texts of the font family id, the font size, two theme values and the window width divided
// by 64 (nearest integer), joined by "|". A change of any of them empties the render cache.
QString previewConfigKey(const QString &fontFamilyId, double fontSize, const QString &themeValue1,
                         const QString &themeValue2, double windowWidth);

// Copy button texts.
inline constexpr const char16_t *copyCodeTooltip = u"复制代码";
inline constexpr const char16_t *copyCodeToastTitle = u"已复制";
inline constexpr const char16_t *copyCodeToastMessage = u"代码已复制";
inline constexpr int copyCodeToastMs = 1000;
