/*
 * Fills in the preview's styles and builds the key that tells one configuration from another.
 */
#include "editor/preview/PreviewConfig.h"

#include <cmath>

PreviewTextStyle previewTextStyle(const QString &fontFamily, double fontSize)
{
    PreviewTextStyle style;
    style.fontFamily = fontFamily;
    style.fontSize = fontSize;
    style.color = QColor(Qt::black);
    style.lineHeight = 1.6;
    return style;
}

PreviewRenderConfig buildPreviewConfig(const PreviewTextStyle &paragraph)
{
    PreviewRenderConfig config;
    config.paragraph = paragraph;
    return config;
}

QString previewConfigKey(const QString &fontFamilyId, double fontSize, const QString &themeValue1,
                         const QString &themeValue2, double windowWidth)
{
    // Near widths share a key: 800 gives 12.5 and 850 about 13.3, both rounded to 13. A non-finite
    // width becomes 0, as it has no qint64 value to cast to.
    const double bucket = std::isfinite(windowWidth) ? std::round(windowWidth / 64.0) : 0.0;
    return QStringList{fontFamilyId, QString::number(fontSize), themeValue1, themeValue2,
                       QString::number(qint64(bucket))}
        .join(u'|');
}
