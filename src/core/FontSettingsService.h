#pragma once

#include "core/ColorText.h"
#include "core/Observable.h"

#include <QList>
#include <QString>

#include <optional>

class ConfigService;

// An entry of the font catalogue.
struct FontOption
{
    QString key;
    QString label;
    std::optional<QString> family;
    bool builtin = false;
};

// An entry of the button colour palette.
struct ButtonColorOption
{
    QString id;
    QString label;
    Argb color = 0;
};

inline constexpr const char *builtinFontFamily = "YaHeiConsolasHybrid";
inline constexpr Argb defaultBackgroundColor = 0xFFF8F8F8u;

// The font catalogue and the palette, in display order.
const QList<FontOption> &fontOptions();
const QList<ButtonColorOption> &buttonColorOptions();

// The entry with the key, else the built-in font entry.
const FontOption &findFontOption(const QString &key);
// The family to use for the entry; none means the platform's default font.
std::optional<QString> resolveFontFamily(const FontOption &entry);
// The entry with the id, else blue_700.
const ButtonColorOption &buttonColorOptionById(const QString &id);

// Appearance settings of the font section. Setters write cfg.json at once and throw
// StorageException when that fails (the observable keeps the new value).
class FontSettingsService
{
public:
    explicit FontSettingsService(ConfigService &config);

    void load();

    void setFontFamily(const QString &key);
    void setFontSize(double size);  // clamped to 8..48; non-finite becomes 16
    void setBackgroundColor(Argb color);
    void setButtonColor(const QString &id);

    // The colours the theme was built from at start-up; they stay for the run.
    Argb startupBackgroundColor() const { return m_startupBackground; }
    Argb startupButtonColor() const { return m_startupButtonColor; }
    QString startupButtonColorId() const { return m_startupButtonColorId; }

    Observable<QString> fontFamilyId{QStringLiteral("yahei_consolas")};
    Observable<double> fontSize{16.0};
    Observable<Argb> backgroundColor{defaultBackgroundColor};
    Observable<QString> buttonColorId{QStringLiteral("blue_700")};

private:
    ConfigService &m_config;
    Argb m_startupBackground = defaultBackgroundColor;
    Argb m_startupButtonColor = 0xFF084298u;
    QString m_startupButtonColorId = QStringLiteral("blue_700");
};
