/*
 * Checks colour text parsing, the font and button colour catalogues, and the font and editor
 * settings services against a real cfg.json in a temporary directory. A settings test writes the
 * file, builds a ConfigService on that directory and gives it to a settings service. Setters are
 * then checked through the service's property, which shows the live value, and by parsing the file
 * again, which shows what was saved. The config is created before the service that refers to it,
 * so it is also destroyed after it.
 */
#include "CfgTestSupport.h"

#include "core/ColorText.h"
#include "core/ConfigService.h"
#include "core/EditorSettingsService.h"
#include "core/FontSettingsService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Json = ConfigService::Json;

// Six digits get an opaque alpha, so F8F8F8 becomes 0xFFF8F8F8; eight digits carry their own alpha
// in front, so 00112233 stays at alpha 0. The texts +12345 and 0x1234 are six characters long and
// a general number conversion could take them as hex, so they show that each character has to be a
// hex digit.
TEST(ColorText, ParseHexColor)
{
    struct Case
    {
        const char *text;
        std::optional<Argb> color;
    };
    const Case cases[] = {
        {"#F8F8F8", 0xFFF8F8F8u},
        {"f8f8f8", 0xFFF8F8F8u},
        {"  #0aabff ", 0xFF0AABFFu},
        {"#80112233", 0x80112233u},
        {"00112233", 0x00112233u},
        {"##112233", std::nullopt},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"red", std::nullopt},
        {"#GG0000", std::nullopt},
        {"+12345", std::nullopt},
        {"0x1234", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseHexColor(QString::fromUtf8(c.text)), c.color) << c.text;
}

TEST(ColorText, HexTextAndChannels)
{
    EXPECT_EQ(colorToHex(rgbToColor(10, 171, 255)), QStringLiteral("#0AABFF"));
    // The alpha 0x80 is dropped, so a translucent colour does not survive a round trip through
    // this text.
    EXPECT_EQ(colorToHex(0x80010203u), QStringLiteral("#010203"));
    EXPECT_EQ(rgbToColor(0, 0, 0), 0xFF000000u);
}

TEST(FontCatalogue, LookupsFallBack)
{
    EXPECT_EQ(findFontOption(QStringLiteral("noto_serif")).label, QStringLiteral("Noto Serif 宋体"));
    EXPECT_EQ(findFontOption(QString()).key, QStringLiteral("yahei_consolas"));
    EXPECT_EQ(resolveFontFamily(findFontOption(QString())), QStringLiteral("YaHeiConsolasHybrid"));
    // A known key without a family of its own gives nullopt, unlike an empty key, which falls back
    // to the yahei_consolas entry.
    EXPECT_EQ(resolveFontFamily(findFontOption(QStringLiteral("system"))), std::nullopt);
    EXPECT_EQ(resolveFontFamily(findFontOption(QStringLiteral("zcool_qingke"))), QStringLiteral("ZCOOL QingKe HuangYou"));
    EXPECT_EQ(buttonColorOptionById(QStringLiteral("soft")).color, 0xFF2F5FA8u);
    EXPECT_EQ(buttonColorOptionById(QStringLiteral("purple")).id, QStringLiteral("blue_700"));
    EXPECT_EQ(fontOptions().size(), 8);
    EXPECT_EQ(buttonColorOptions().size(), 5);
}

class AppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString cfgPath() const { return dir.filePath(QStringLiteral("cfg.json")); }
    // Parses the file afresh, so an expectation sees the saved bytes and not the values the config
    // holds in memory.
    Json onDisk() const { return Json::parse(readBytes(cfgPath()).toStdString()); }
    // Replaces any earlier cfg.json before building the config, so a loop can call this repeatedly
    // in one directory.
    std::unique_ptr<ConfigService> configWith(const QByteArray &content)
    {
        writeBytes(cfgPath(), content);
        return createConfigService(dir.path(), nullptr);
    }
    QTemporaryDir dir;
};

TEST_F(AppearanceTest, FontLoadReadsColoursAndFallsBack)
{
    struct Case
    {
        const char *background;
        const char *button;
        Argb expectedBackground;
        const char *expectedButton;
    };
    // The last two rows hold colours that parseHexColor refuses and button ids outside the
    // catalogue, so both values come from the defaults.
    const Case cases[] = {
        {"112233", "soft", 0xFF112233u, "soft"},
        {"#80112233", "blue_400", 0x80112233u, "blue_400"},
        {"red", "purple", 0xFFF8F8F8u, "blue_700"},
        {"#12345", "", 0xFFF8F8F8u, "blue_700"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.background);
        auto config = configWith(QStringLiteral(R"({"font": {"background_color": "%1", "button_blue_id": "%2",
            "family_id": "", "size": 21.5}})")
                                     .arg(QLatin1String(c.background), QLatin1String(c.button))
                                     .toUtf8());
        FontSettingsService font(*config);
        font.load();
        // Right after load the start-up colour and the live one agree; they part once a setter
        // runs.
        EXPECT_EQ(font.startupBackgroundColor(), c.expectedBackground);
        EXPECT_EQ(font.backgroundColor.get(), c.expectedBackground);
        EXPECT_EQ(font.buttonColorId.get(), QLatin1String(c.expectedButton));
        EXPECT_EQ(font.startupButtonColor(), buttonColorOptionById(QLatin1String(c.expectedButton)).color);
        // An empty family id stays empty here; findFontOption turns it into the default entry when
        // it is looked up.
        EXPECT_EQ(font.fontFamilyId.get(), QString());
        EXPECT_EQ(font.fontSize.get(), 21.5);
    }
}

TEST_F(AppearanceTest, FontSettersWriteAndKeepStartupColours)
{
    auto config = configWith("{}");
    FontSettingsService font(*config);
    font.load();
    // The alpha is dropped on saving, and the live value becomes opaque too: 0x80123456 is stored
    // as #123456 and read back as 0xFF123456.
    font.setBackgroundColor(0x80123456u);
    EXPECT_EQ(onDisk()["font"]["background_color"], "#123456");
    EXPECT_EQ(font.backgroundColor.get(), 0xFF123456u);
    // Still the value from load, which was the default because the file held no font section.
    EXPECT_EQ(font.startupBackgroundColor(), 0xFFF8F8F8u);

    font.setButtonColor(QStringLiteral("no_such"));
    EXPECT_EQ(onDisk()["font"]["button_blue_id"], "blue_700");
    font.setButtonColor(QStringLiteral("blue_500"));
    EXPECT_EQ(font.buttonColorId.get(), QStringLiteral("blue_500"));
    EXPECT_EQ(font.startupButtonColorId(), QStringLiteral("blue_700"));

    font.setFontFamily(QStringLiteral("system"));
    EXPECT_EQ(onDisk()["font"]["family_id"], "system");
    font.setFontSize(300);
    EXPECT_EQ(font.fontSize.get(), 48);
    EXPECT_EQ(onDisk()["font"]["size"], 48.0);
}

TEST_F(AppearanceTest, EditorFlagsNeedTruthValues)
{
    auto config = configWith(R"({"editor": {"typewriter_caret_mode": "true"}})");
    auto editor = createEditorSettingsService(*config);
    EXPECT_TRUE(editor->typewriterCaretMode.get()) << "a text is not a truth value: the default";
    EXPECT_TRUE(editor->keepImeOnDrawer.get()) << "merged default";
    // The property already reads true, yet the file must end up with a boolean in place of the
    // text.
    editor->setTypewriterCaretMode(true);
    editor->setKeepImeOnDrawer(false);
    EXPECT_EQ(onDisk()["editor"]["typewriter_caret_mode"], true);
    EXPECT_EQ(onDisk()["editor"]["keep_ime_on_drawer"], false);
}

TEST_F(AppearanceTest, EditorSettersBeforeLoadDoNothing)
{
    auto config = configWith("{}");
    // Taken after the config is built, so whatever its construction wrote does not count as a
    // change made by the setter.
    const QByteArray before = readBytes(cfgPath());
    // Constructed directly and not loaded, so the property below reads false although the loaded
    // default is true.
    EditorSettingsService editor(*config);
    editor.setTypewriterCaretMode(true);
    EXPECT_FALSE(editor.typewriterCaretMode.get());
    EXPECT_EQ(readBytes(cfgPath()), before);
}

} // namespace
