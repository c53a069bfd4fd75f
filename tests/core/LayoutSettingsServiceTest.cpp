/*
 * Checks that layout settings are read from the "layout" section of cfg.json, corrected where out
 * of range, held in memory and written back. The fixture gives a test its own temporary directory
 * and registry; configWith() seeds the file and registers a ConfigService, and
 * LayoutSettingsService::load() then builds the service on top of it. Memory is read through the
 * observable fields and the file through layoutOnDisk(), so the two can be compared separately.
 */
#include "CfgTestSupport.h"

#include "core/ConfigService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Json = ConfigService::Json;

class LayoutSettingsTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test builds
    // paths on an invalid directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString cfgPath() const { return dir.filePath(QStringLiteral("cfg.json")); }
    // Parses the file again on each call, so it shows what was written and not what the services
    // hold. A missing key reads as null, because operator[] works here on a non-const temporary.
    Json layoutOnDisk() const { return Json::parse(readBytes(cfgPath()).toStdString())["layout"]; }

    // A registry holding a loaded ConfigService over cfg.json with the given content.
    ConfigService &configWith(const QByteArray &content)
    {
        // Empty content, as from configWith({}), writes no file, so the config service starts
        // without a cfg.json from the test.
        if (!content.isEmpty())
            writeBytes(cfgPath(), content);
        return registry.put(createConfigService(dir.path(), nullptr));
    }

    // Declared before the registry so that it is destroyed after it: the services go first, then
    // the directory holding their file.
    QTemporaryDir dir;
    ServiceRegistry registry;
};

// A width of 900 comes back as 600 and a ratio of 0.95 as 0.8; home_right_width is not in the file
// and gets its default of 320.
TEST_F(LayoutSettingsTest, LoadReadsClampsAndRegisters)
{
    configWith(R"({"layout": {"home_left_width": 900, "edit_show_edit": false, "edit_show_preview": false,
        "edit_preview_ratio": 0.95, "edit_show_tools": "no", "last_notebook_id": "__ALL__"}})");
    LayoutSettingsService &layout = LayoutSettingsService::load(registry);
    EXPECT_EQ(&layout, registry.tryFind<LayoutSettingsService>());
    EXPECT_EQ(&LayoutSettingsService::instance(), &layout);
    EXPECT_TRUE(layout.isInitialized());
    EXPECT_EQ(layout.homeLeftWidth.get(), 600) << "widths from the file are clamped as the setters clamp";
    EXPECT_EQ(layout.homeRightWidth.get(), 320);
    EXPECT_EQ(layout.editPreviewRatio.get(), 0.8);
    // The file turns both panes off. Loading switches the edit pane back on and leaves the preview
    // off, so one of the two stays visible.
    EXPECT_TRUE(layout.editShowEdit.get());
    EXPECT_FALSE(layout.editShowPreview.get());
    // The string "no" is not a boolean, so the flag falls back to true.
    EXPECT_TRUE(layout.editShowTools.get());
    // "__ALL__" counts as a remembered choice that has no notebook id, which is why the flag is
    // true while the id is nullopt.
    EXPECT_TRUE(layout.hasLastNotebook());
    EXPECT_EQ(layout.lastNotebookId(), std::nullopt);
    EXPECT_EQ(layoutOnDisk()["edit_show_edit"], false) << "the file keeps its value until that key is written";
    // A second load() on the same registry returns the registered service instead of building
    // another.
    EXPECT_EQ(&LayoutSettingsService::load(registry), &layout);
}

TEST_F(LayoutSettingsTest, MissingLastNotebookIsUnremembered)
{
    configWith({});
    LayoutSettingsService &layout = LayoutSettingsService::load(registry);
    EXPECT_FALSE(layout.hasLastNotebook());
    layout.setLastNotebookId(QStringLiteral("00000000000000ab"));
    EXPECT_TRUE(layout.hasLastNotebook());
    EXPECT_EQ(layoutOnDisk()["last_notebook_id"], "00000000000000ab");
    // Setting nullopt stores the marker "__ALL__" rather than dropping the key, so the choice
    // still differs from never having chosen.
    layout.setLastNotebookId(std::nullopt);
    EXPECT_EQ(layoutOnDisk()["last_notebook_id"], "__ALL__");
}

// Needs a process with no live instance, so a test that left a registry alive before this one
// would break it.
TEST(LayoutSettingsInstance, FailsWithItsMessageWhenNeverLoaded)
{
    try {
        LayoutSettingsService::instance();
        FAIL() << "no instance expected";
    } catch (const LayoutSettingsNotInitialized &e) {
        EXPECT_STREQ(e.what(),
                     "LayoutSettingsService is not initialized. Ensure initAppServices() runs before opening HomePage.");
    }
}

TEST_F(LayoutSettingsTest, InstanceIsGoneWithItsRegistry)
{
    {
        // The inner block ends the registry's life before the last check; instance() must then
        // throw rather than hand out the destroyed service.
        ServiceRegistry scoped;
        scoped.put(createConfigService(dir.path(), nullptr));
        LayoutSettingsService::load(scoped);
        EXPECT_NO_THROW(LayoutSettingsService::instance());
    }
    EXPECT_THROW(LayoutSettingsService::instance(), LayoutSettingsNotInitialized);
}

TEST_F(LayoutSettingsTest, ClampsAndPersistFlag)
{
    // Pairs a setter with the field it changes through member pointers, so one loop can drive all
    // the rows.
    struct Case
    {
        const char *key;
        void (LayoutSettingsService::*set)(double, bool);
        Observable<double> LayoutSettingsService::*field;
        double value;
        double expected;
    };
    const Case cases[] = {
        {"home_left_width", &LayoutSettingsService::setHomeLeftWidth, &LayoutSettingsService::homeLeftWidth, 900, 600},
        {"home_right_width", &LayoutSettingsService::setHomeRightWidth, &LayoutSettingsService::homeRightWidth, 100, 180},
        {"edit_left_width", &LayoutSettingsService::setEditLeftWidth, &LayoutSettingsService::editLeftWidth, 333, 333},
        {"edit_right_width", &LayoutSettingsService::setEditRightWidth, &LayoutSettingsService::editRightWidth, -1, 180},
        {"edit_preview_ratio", &LayoutSettingsService::setPreviewRatio, &LayoutSettingsService::editPreviewRatio, 0.1, 0.2},
        {"edit_preview_ratio", &LayoutSettingsService::setPreviewRatio, &LayoutSettingsService::editPreviewRatio, 0.95, 0.8},
    };
    // One service serves all rows, so state carries over: when the 0.95 row starts, the file
    // already holds the 0.2 written by the row before it.
    configWith({});
    LayoutSettingsService &layout = LayoutSettingsService::load(registry);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        const Json before = layoutOnDisk()[c.key];
        (layout.*c.set)(c.value, false);
        EXPECT_EQ((layout.*c.field).get(), c.expected);
        // With persist false the field already has the clamped value, while the file still has the
        // old one.
        EXPECT_EQ(layoutOnDisk()[c.key], before) << "persist false writes nothing";
        (layout.*c.set)(c.value, true);
        EXPECT_EQ(layoutOnDisk()[c.key].get<double>(), c.expected);
    }
}

// The rule under test is that edit and preview are never both hidden. A setter that would break it
// must leave the fields, the signal and the file untouched; outline and tools are not bound by it.
TEST_F(LayoutSettingsTest, PaneRefusalMatrix)
{
    enum Op { ShowEdit, ShowPreview, ShowOutline, ShowTools };
    struct Case
    {
        bool edit, preview;  // before
        Op op;
        bool value;
        bool accepted;
    };
    // Accepted rows ask for a value that differs from the starting one, since the check below
    // expects the file's bytes to change.
    const Case cases[] = {
        {true, false, ShowEdit, false, false},   // would hide both
        {false, true, ShowPreview, false, false},
        {true, true, ShowEdit, false, true},
        {true, true, ShowPreview, false, true},
        {false, true, ShowEdit, true, true},
        {true, false, ShowPreview, true, true},
        {false, true, ShowOutline, false, true},
        {true, false, ShowTools, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.edit << c.preview << " op " << c.op << " -> " << c.value);
        // A registry per row makes load() build a new service from that row's JSON; a shared one
        // would return the service of the first row.
        ServiceRegistry local;
        QTemporaryDir caseDir;
        writeBytes(caseDir.filePath(QStringLiteral("cfg.json")),
                   QStringLiteral(R"({"layout": {"edit_show_edit": %1, "edit_show_preview": %2}})")
                       .arg(c.edit ? "true" : "false", c.preview ? "true" : "false")
                       .toUtf8());
        local.put(createConfigService(caseDir.path(), nullptr));
        LayoutSettingsService &layout = LayoutSettingsService::load(local);
        // Taken after load(), so that only a write by the setter can make a difference.
        const QByteArray before = readBytes(caseDir.filePath(QStringLiteral("cfg.json")));
        Observable<bool> *flag = nullptr;
        switch (c.op) {
        case ShowEdit: flag = &layout.editShowEdit; break;
        case ShowPreview: flag = &layout.editShowPreview; break;
        case ShowOutline: flag = &layout.editShowOutline; break;
        case ShowTools: flag = &layout.editShowTools; break;
        }
        // The spy records only signals sent after it is attached, so it has to sit between picking
        // the flag and calling the setter. That is why there are two switches.
        QSignalSpy spy(flag, &ObservableSignal::changed);
        switch (c.op) {
        case ShowEdit: layout.setShowEdit(c.value); break;
        case ShowPreview: layout.setShowPreview(c.value); break;
        case ShowOutline: layout.setShowOutline(c.value); break;
        case ShowTools: layout.setShowTools(c.value); break;
        }
        const QByteArray after = readBytes(caseDir.filePath(QStringLiteral("cfg.json")));
        if (c.accepted) {
            EXPECT_EQ(flag->get(), c.value);
            EXPECT_NE(after, before);
        } else {
            EXPECT_EQ(layout.editShowEdit.get(), c.edit);
            EXPECT_EQ(layout.editShowPreview.get(), c.preview);
            EXPECT_EQ(spy.count(), 0);
            EXPECT_EQ(after, before);
        }
        EXPECT_TRUE(layout.editShowEdit.get() || layout.editShowPreview.get());
    }
}

TEST_F(LayoutSettingsTest, SettersBeforeLoadChangeNothing)
{
    ConfigService &config = configWith({});
    const QByteArray before = readBytes(cfgPath());
    // Built directly and not through load(), so the service is not initialised and its setters are
    // ignored.
    LayoutSettingsService layout(config);
    layout.setHomeLeftWidth(500);
    layout.setShowOutline(false);
    layout.setPreviewRatio(0.3);
    layout.setLastNotebookId(QStringLiteral("00000000000000ab"));
    layout.saveWindowBounds(QSizeF(800, 600), QPointF(1, 2));
    // 280, true and 0.5 are the values the fields hold before any load.
    EXPECT_EQ(layout.homeLeftWidth.get(), 280);
    EXPECT_TRUE(layout.editShowOutline.get());
    EXPECT_EQ(layout.editPreviewRatio.get(), 0.5);
    EXPECT_FALSE(layout.hasLastNotebook());
    EXPECT_EQ(layout.windowSize(), std::nullopt);
    EXPECT_EQ(readBytes(cfgPath()), before);
}

TEST_F(LayoutSettingsTest, WindowBoundsNeedBothValues)
{
    // The width has no height beside it, and window_y is a string instead of a number, so neither
    // pair is complete.
    configWith(R"({"layout": {"window_width": 1000, "window_x": 5, "window_y": "7"}})");
    LayoutSettingsService &layout = LayoutSettingsService::load(registry);
    EXPECT_EQ(layout.windowSize(), std::nullopt);
    EXPECT_EQ(layout.windowPosition(), std::nullopt);
    // A fractional size and a negative position are kept as given, without rounding or clamping.
    layout.saveWindowBounds(QSizeF(1024.5, 700), QPointF(-20, 30));
    EXPECT_EQ(layout.windowSize(), QSizeF(1024.5, 700));
    EXPECT_EQ(layout.windowPosition(), QPointF(-20, 30));
    const Json onDisk = layoutOnDisk();
    EXPECT_EQ(onDisk["window_width"], 1024.5);
    EXPECT_EQ(onDisk["window_y"], 30.0);
}

} // namespace
