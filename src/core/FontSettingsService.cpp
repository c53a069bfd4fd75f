/*
 * Holds the font catalogue and the button palette, and keeps four appearance settings in step
 * between the config and observables. Text from the config is turned into usable values on the way
 * in: a colour that does not parse and an unknown button id fall back to defaults. load() also
 * records the start-up colours, which the setters leave untouched, so a colour changed later shows
 * in the observables but not in the startup getters.
 */
#include "core/FontSettingsService.h"

#include "core/ConfigService.h"

#include <algorithm>
#include <cmath>

const QList<FontOption> &fontOptions()
{
    // Built on the first call and kept for the run, so references to entries stay valid. The first
    // entry doubles as the fallback of findFontOption, so the order is more than display order.
    static const QList<FontOption> options = {
        {QStringLiteral("yahei_consolas"), QStringLiteral("内置字体（默认）"), QString::fromLatin1(builtinFontFamily), true},
        {QStringLiteral("noto_sans"), QStringLiteral("Noto Sans"), std::nullopt, false},
        {QStringLiteral("noto_serif"), QStringLiteral("Noto Serif 宋体"), std::nullopt, false},
        {QStringLiteral("zcool_xiaowei"), QStringLiteral("站酷小薇"), std::nullopt, false},
        {QStringLiteral("zcool_qingke"), QStringLiteral("站酷庆科黄油"), std::nullopt, false},
        {QStringLiteral("ma_shan_zheng"), QStringLiteral("马善政楷体"), std::nullopt, false},
        {QStringLiteral("long_cang"), QStringLiteral("龙藏体"), std::nullopt, false},
        {QStringLiteral("system"), QStringLiteral("系统默认"), QStringLiteral("system"), false},
    };
    return options;
}

const QList<ButtonColorOption> &buttonColorOptions()
{
    static const QList<ButtonColorOption> options = {
        {QStringLiteral("blue_400"), QStringLiteral("blue-400"), 0xFF3D8BFDu},
        {QStringLiteral("blue_500"), QStringLiteral("blue-500（Bootstrap primary）"), 0xFF0D6EFDu},
        {QStringLiteral("blue_600"), QStringLiteral("blue-600"), 0xFF0A58CAu},
        {QStringLiteral("blue_700"), QStringLiteral("blue-700"), 0xFF084298u},
        {QStringLiteral("soft"), QStringLiteral("soft（后台同款）"), 0xFF2F5FA8u},
    };
    return options;
}

const FontOption &findFontOption(const QString &key)
{
    const QList<FontOption> &options = fontOptions();
    auto it = std::find_if(options.begin(), options.end(), [&](const FontOption &o) { return o.key == key; });
    return it != options.end() ? *it : options.front();
}

std::optional<QString> resolveFontFamily(const FontOption &entry)
{
    // Order matters here: the built-in entry carries a real family name, while the system entry's
    // family is only the marker text "system", which must not reach a caller as a font name.
    if (entry.builtin && entry.family)
        return entry.family;
    if (entry.key == QLatin1String("system"))
        return std::nullopt;
    // Family names of the downloadable fonts as the system font catalogue lists them.
    static const QList<std::pair<QString, QString>> downloadable = {
        {QStringLiteral("noto_sans"), QStringLiteral("Noto Sans")},
        {QStringLiteral("noto_serif"), QStringLiteral("Noto Serif")},
        {QStringLiteral("zcool_xiaowei"), QStringLiteral("ZCOOL XiaoWei")},
        {QStringLiteral("zcool_qingke"), QStringLiteral("ZCOOL QingKe HuangYou")},
        {QStringLiteral("ma_shan_zheng"), QStringLiteral("Ma Shan Zheng")},
        {QStringLiteral("long_cang"), QStringLiteral("Long Cang")},
    };
    for (const auto &[key, family] : downloadable) {
        if (key == entry.key)
            return family;
    }
    // Reached by an entry that is neither built in, nor system, nor in the table. A font added to
    // fontOptions() without a row above would therefore show in the built-in family.
    return QString::fromLatin1(builtinFontFamily);
}

const ButtonColorOption &buttonColorOptionById(const QString &id)
{
    const QList<ButtonColorOption> &options = buttonColorOptions();
    auto it = std::find_if(options.begin(), options.end(), [&](const ButtonColorOption &o) { return o.id == id; });
    if (it != options.end())
        return *it;
    // Dereferenced without a test for the end, so blue_700 must stay in the palette.
    return *std::find_if(options.begin(), options.end(),
                         [](const ButtonColorOption &o) { return o.id == QLatin1String("blue_700"); });
}

FontSettingsService::FontSettingsService(ConfigService &config) : m_config(config) {}

void FontSettingsService::load()
{
    // The family id is taken over as stored, even when the catalogue lacks it; findFontOption and
    // its fallback are left to the user of the value.
    fontFamilyId.set(m_config.readFontFamilySetting());
    fontSize.set(m_config.readFontSizeSetting());
    const Argb background = parseHexColor(m_config.readBackgroundColorSetting()).value_or(defaultBackgroundColor);
    m_startupBackground = background;
    backgroundColor.set(background);
    const ButtonColorOption &entry = buttonColorOptionById(m_config.readButtonColorSetting());
    m_startupButtonColorId = entry.id;
    m_startupButtonColor = entry.color;
    // Takes the id of the entry found, not the text of the file, so the observable holds a palette
    // id even when the file names an unknown one.
    buttonColorId.set(entry.id);
}

void FontSettingsService::setFontFamily(const QString &key)
{
    fontFamilyId.set(key);
    m_config.setFontFamilyId(key);
}

void FontSettingsService::setFontSize(double size)
{
    // Non-finite sizes are sorted out before the clamp because NaN would pass through std::clamp
    // unchanged. So 100 gives 48, 2 gives 8 and NaN gives 16.
    const double sane = std::isfinite(size) ? std::clamp(size, 8.0, 48.0) : 16.0;
    fontSize.set(sane);
    m_config.setFontSize(sane);
}

void FontSettingsService::setBackgroundColor(Argb color)
{
    // Forces the alpha byte to full: 0x00112233 becomes 0xFF112233.
    const Argb opaque = color | 0xFF000000u;
    // The config is written first, so the observable changes only once the write has returned.
    m_config.setBackgroundColor(colorToHex(opaque));
    backgroundColor.set(opaque);
}

void FontSettingsService::setButtonColor(const QString &id)
{
    const ButtonColorOption &entry = buttonColorOptionById(id);
    m_config.setButtonColorId(entry.id);
    buttonColorId.set(entry.id);
}
