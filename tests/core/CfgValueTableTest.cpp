/*
 * Loads the settings services from a generated cfg.json and compares, key by key, the value the
 * program then uses. A table pairs each listed key with a function that reads its effective value
 * as text, so one loop can cover paths, numbers, colours and flags alike. Each comparison writes a
 * file in a fresh temporary directory, loads the services and reads one key. The tests cover
 * values of a wrong type, values out of range, and files in which everything is wrong at once.
 */
#include "core/ConfigService.h"
#include "core/EditorSettingsService.h"
#include "core/FontSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"

#include "core/CfgTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Json = ConfigService::Json;

// The services as start-up loads them from one cfg.json.
struct Loaded
{
    explicit Loaded(const QString &dir, const Json &content)
    {
        // The file has to be in place before the config is created from it. The config then goes
        // into the registry before the layout service, which is loaded through that registry.
        writeBytes(QDir(dir).filePath(QStringLiteral("cfg.json")), QByteArray::fromStdString(content.dump()));
        registry.put(createConfigService(dir, nullptr));
        config = &registry.find<ConfigService>();
        layout = &LayoutSettingsService::load(registry);
        editor = createEditorSettingsService(*config);
        font = std::make_unique<FontSettingsService>(*config);
        font->load();
    }

    // Declared first and so destroyed last: the editor and font services refer to the config held
    // here and have to go before it.
    ServiceRegistry registry;
    ConfigService *config = nullptr;
    LayoutSettingsService *layout = nullptr;
    std::unique_ptr<EditorSettingsService> editor;
    std::unique_ptr<FontSettingsService> font;
};

// Seventeen significant digits tell any two doubles apart. The nearest double to 0.2 therefore
// prints as 0.20000000000000001, while 8.0 prints as 8.
QString number(double value) { return QString::number(value, 'g', 17); }
QString truth(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// What the program uses for one key, as text.
struct Key
{
    const char *section;
    const char *name;
    std::function<QString(const Loaded &)> used;
};

// Built once and kept for the whole run, so references to its entries, such as the one keyNamed
// returns, stay valid.
const QList<Key> &keys()
{
    static const QList<Key> all = {
        {"storage", "base_path", [](const Loaded &l) { return resolveBaseDir(*l.config); }},
        {"storage", "data_dir", [](const Loaded &l) { return resolveDatabaseDir(*l.config); }},
        {"storage", "attachment_dir", [](const Loaded &l) { return resolveAttachmentDir(*l.config); }},
        {"sync", "server_url", [](const Loaded &l) { return l.config->readSyncServerUrlSetting(); }},
        {"sync", "password", [](const Loaded &l) { return l.config->readSyncPasswordSetting(); }},
        {"font", "family_id", [](const Loaded &l) { return l.font->fontFamilyId.get(); }},
        {"font", "size", [](const Loaded &l) { return number(l.font->fontSize.get()); }},
        {"font", "background_color", [](const Loaded &l) { return QString::number(l.font->backgroundColor.get(), 16); }},
        {"font", "button_blue_id", [](const Loaded &l) { return l.font->buttonColorId.get(); }},
        {"layout", "notebook_ratio", [](const Loaded &l) { return number(l.layout->notebookRatio.get()); }},
        {"layout", "home_left_width", [](const Loaded &l) { return number(l.layout->homeLeftWidth.get()); }},
        {"layout", "home_right_width", [](const Loaded &l) { return number(l.layout->homeRightWidth.get()); }},
        {"layout", "edit_left_width", [](const Loaded &l) { return number(l.layout->editLeftWidth.get()); }},
        {"layout", "edit_right_width", [](const Loaded &l) { return number(l.layout->editRightWidth.get()); }},
        {"layout", "edit_show_outline", [](const Loaded &l) { return truth(l.layout->editShowOutline.get()); }},
        {"layout", "edit_show_preview", [](const Loaded &l) { return truth(l.layout->editShowPreview.get()); }},
        {"layout", "edit_show_edit", [](const Loaded &l) { return truth(l.layout->editShowEdit.get()); }},
        {"layout", "edit_show_tools", [](const Loaded &l) { return truth(l.layout->editShowTools.get()); }},
        {"layout", "edit_preview_ratio", [](const Loaded &l) { return number(l.layout->editPreviewRatio.get()); }},
        {"layout", "window_width",
         [](const Loaded &l) { return l.layout->windowSize() ? number(l.layout->windowSize()->width()) : QString(); }},
        {"layout", "window_height",
         [](const Loaded &l) { return l.layout->windowSize() ? number(l.layout->windowSize()->height()) : QString(); }},
        {"layout", "window_x",
         [](const Loaded &l) { return l.layout->windowPosition() ? number(l.layout->windowPosition()->x()) : QString(); }},
        {"layout", "window_y",
         [](const Loaded &l) { return l.layout->windowPosition() ? number(l.layout->windowPosition()->y()) : QString(); }},
        {"layout", "last_notebook_id",
         [](const Loaded &l) { return l.layout->lastNotebookId().value_or(QStringLiteral("(all notes)")); }},
        {"editor", "typewriter_caret_mode", [](const Loaded &l) { return truth(l.editor->typewriterCaretMode.get()); }},
        {"editor", "keep_ime_on_drawer", [](const Loaded &l) { return truth(l.editor->keepImeOnDrawer.get()); }},
    };
    return all;
}

// A file with every default key, the four window keys and a remembered notebook.
Json fullFile()
{
    Json file = ConfigService::defaultConfig();
    file["layout"]["window_width"] = 1000.0;
    file["layout"]["window_height"] = 700.0;
    file["layout"]["window_x"] = 10.0;
    file["layout"]["window_y"] = 20.0;
    file["layout"]["last_notebook_id"] = "00000000000000ab";
    return file;
}

// Covers text, boolean, null, array, object and number. For a given key, the entry of its own type
// is skipped.
const Json kWrongTypes[] = {Json("18"), Json(true), Json(nullptr), Json::array({1}), Json::object({{"a", 1}}), Json(7)};

bool sameType(const Json &a, const Json &b)
{
    // The JSON library keeps integers and floating-point numbers as different types; without the
    // first half, 7 would count as a wrong type for a key holding 1000.0.
    return (a.is_number() && b.is_number()) || a.type() == b.type();
}

// What the program uses for the key when it loads content, with the directory written "<dir>".
QString usedWith(const Key &key, const Json &content)
{
    QTemporaryDir dir;
    // The text is copied out before the temporary Loaded is destroyed at the end of this
    // statement.
    QString used = key.used(Loaded(dir.path(), content));
    // The directory differs from call to call, so the storage paths of two loads can be compared
    // only after it is replaced.
    return used.replace(dir.path(), QStringLiteral("<dir>"));
}

const Key &keyNamed(const char *section, const char *name)
{
    for (const Key &key : keys()) {
        if (QLatin1String(key.section) == QLatin1String(section) && QLatin1String(key.name) == QLatin1String(name))
            return key;
    }
    // A misspelt key in a test table stops the test with an exception instead of comparing
    // nothing.
    throw std::logic_error("no such key");
}

} // namespace

// Every key of cfg.json with a value of each wrong type: the program uses what it uses when the
// key is missing (its default; none for the window and remembered notebook keys).
TEST(CfgValues, EveryKeyOfAWrongTypeFallsBackToItsDefault)
{
    for (const Key &key : keys()) {
        Json file = fullFile();
        // A copy, so it keeps the proper type after the loop below overwrites the key in file.
        const Json good = file[key.section][key.name];
        Json missing = file;
        missing[key.section].erase(key.name);
        // Taken from a load without the key and not from a fixed text, so the test needs no change
        // when a default changes.
        const QString expected = usedWith(key, missing);
        for (const Json &wrong : kWrongTypes) {
            if (sameType(wrong, good))
                continue;
            SCOPED_TRACE(std::string(key.section) + "." + key.name + " = " + wrong.dump());
            // Overwrites the previous wrong value while all other keys stay valid, so a difference
            // can be traced to this one key.
            file[key.section][key.name] = wrong;
            EXPECT_EQ(usedWith(key, file), expected);
        }
    }
}

// Values of the right type outside the range the program works in are clamped to its limits or,
// where no value of the range is meant, fall back to the default.
TEST(CfgValues, OutOfRangeValuesAreClampedOrFallBack)
{
    struct Case
    {
        const char *section;
        const char *name;
        Json value;
        const char *used;
    };
    // The values around 1e308 are finite doubles but far beyond the range of float or int, so they
    // have to be limited before any narrowing. The values 601 and 179.5 lie just outside 180 to
    // 600 and must come back as 600 and 180. Colours are compared as lower-case hex with the alpha
    // in front.
    const Case cases[] = {
        {"font", "size", -1e308, "8"},
        {"font", "size", 1e308, "48"},
        {"font", "size", 0, "8"},
        {"font", "size", 100, "48"},
        {"font", "background_color", "#GGGGGG", "fff8f8f8"},
        {"font", "background_color", "red", "fff8f8f8"},
        {"font", "button_blue_id", "no_such_colour", "blue_700"},
        {"layout", "home_left_width", -1e308, "180"},
        {"layout", "home_left_width", 1e308, "600"},
        {"layout", "home_right_width", 0, "180"},
        {"layout", "home_right_width", 5000, "600"},
        {"layout", "edit_left_width", -40, "180"},
        {"layout", "edit_left_width", 601, "600"},
        {"layout", "edit_right_width", 179.5, "180"},
        {"layout", "edit_right_width", 1e300, "600"},
        {"layout", "edit_preview_ratio", -1e308, "0.20000000000000001"},
        {"layout", "edit_preview_ratio", 3, "0.80000000000000004"},
        {"layout", "notebook_ratio", -2, "0"},
        {"layout", "notebook_ratio", 1e308, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "." + c.name + " = " + c.value.dump());
        Json file = fullFile();
        file[c.section][c.name] = c.value;
        EXPECT_EQ(usedWith(keyNamed(c.section, c.name), file), QLatin1String(c.used));
    }
}

// Every key wrong at once, and sections that are not objects: everything loads as the defaults.
TEST(CfgValues, AFileOfWrongValuesLoadsAsTheDefaults)
{
    Json everyKeyWrong = fullFile();
    // The bindings refer to the values inside everyKeyWrong, so the assignment below changes the
    // document in place. Texts become a number and everything else becomes a text, which gives
    // each key a type it did not have.
    for (auto &[section, values] : everyKeyWrong.items()) {
        for (auto &[name, value] : values.items())
            value = value.is_string() ? Json(-1e308) : Json("x");
    }
    // The outer list becomes an object because each element is a pair that starts with a text; the
    // inner {1, 2} does not fit that form and becomes an array.
    const Json sectionsWrong = {{"storage", 1}, {"sync", "x"}, {"font", nullptr}, {"layout", {1, 2}}, {"editor", false}};
    for (const Json &file : {everyKeyWrong, sectionsWrong}) {
        SCOPED_TRACE(file.dump());
        for (const Key &key : keys()) {
            Json defaults = ConfigService::defaultConfig();
            // Both sides go through a full load, so the expected value is what the services make
            // of the defaults, including their handling of absent keys.
            EXPECT_EQ(usedWith(key, file), usedWith(key, defaults)) << key.section << "." << key.name;
        }
    }
}
