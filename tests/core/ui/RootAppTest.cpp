/*
 * Exercises RootApp, the window that keeps a stack of named pages, builds the theme from the font
 * settings and runs the controller registrations at its start. The fixture supplies the services
 * and ends the root before the registry it works on. Route tests push and pop pages and compare
 * the stack and the page pointers; binding tests let small controllers write their names into a
 * log to show the order. Editor arguments travel between pages as a QVariantMap, so their
 * conversion is tested on its own.
 */
#include "UiTestSupport.h"

#include "core/Os.h"
#include "store/AppException.h"
#include "core/ui/AppStyle.h"
#include "core/ui/RootApp.h"
#include "core/Routes.h"

#include "support/FakePlatform.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A controller that writes its name into the log when it is started. The log is held by reference,
// so it must live at least until the start has run.
struct Marker : Controller
{
    Marker(QStringList &log, QString name) : log(log), name(std::move(name)) {}
    void onStart() override { log.append(name); }
    QStringList &log;
    QString name;
};
// Each marker is a type of its own because the registry is asked by type, as in
// isRegistered<ShareMarker>().
struct HomeMarker : Marker { using Marker::Marker; };
struct SearchMarker : Marker { using Marker::Marker; };
struct SettingsMarker : Marker { using Marker::Marker; };
struct ShareMarker : Marker { using Marker::Marker; };

EditRouteArgs argsFor(std::optional<QString> id, std::optional<Note> note = std::nullopt, bool isNew = false,
                      std::optional<int> lineIndex = std::nullopt, std::optional<QString> query = std::nullopt,
                      bool fromHomeSearch = false)
{
    EditRouteArgs args;
    args.id = std::move(id);
    args.initialDiary = std::move(note);
    args.isNew = isNew;
    args.lineIndex = lineIndex;
    args.query = std::move(query);
    args.fromHomeSearch = fromHomeSearch;
    return args;
}

// Building the binding logs nothing. The names are appended by Marker::onStart, so the log shows
// the controllers that were started and not the lambdas that were set.
InitialBinding bindingLogging(QStringList &log)
{
    InitialBinding binding;
    binding.registerHomeController = [&log](ServiceRegistry &r) { r.put(std::make_unique<HomeMarker>(log, "home")); };
    binding.registerSearchController = [&log](ServiceRegistry &r) { r.put(std::make_unique<SearchMarker>(log, "search")); };
    binding.registerSettingsController = [&log](ServiceRegistry &r) { r.put(std::make_unique<SettingsMarker>(log, "settings")); };
    binding.registerShareIntentController = [&log](ServiceRegistry &r) { r.put(std::make_unique<ShareMarker>(log, "share")); };
    return binding;
}

class RootAppTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The theme reaches the application's font and palette, so after the root is gone a fixed
        // theme is applied for the tests that follow in the same process.
        root.reset();
        applyAppTheme(buildAppTheme(QColor::fromRgba(0xFFF8F8F8), std::nullopt, 16, QColor::fromRgba(0xFF084298)));
    }

    // The reference points into root, so it ends with TearDown or with another call.
    RootApp &startRoot(InitialBinding binding = {})
    {
        root = std::make_unique<RootApp>(services.registry, std::move(binding));
        root->start();
        return *root;
    }

    UiServices services;
    std::unique_ptr<RootApp> root;
};

TEST_F(RootAppTest, RoutesPushPopAndCurrentIsNotReopened)
{
    RootApp &app = startRoot();
    EXPECT_EQ(app.windowTitle(), QStringLiteral("Zelvo Notes"));
    EXPECT_EQ(app.objectName(), QStringLiteral("RootApp"));
    EXPECT_EQ(app.routeStack(), QStringList{Routes::home});
    QWidget *home = app.currentPage();
    ASSERT_NE(home, nullptr);

    EXPECT_FALSE(app.pushRoute(Routes::home)) << "home is current";
    EXPECT_TRUE(app.pushRoute(Routes::settings));
    QWidget *settings = app.currentPage();
    EXPECT_FALSE(app.pushRoute(Routes::settings));
    EXPECT_EQ(app.currentPage(), settings) << "the current page is not opened again";
    EXPECT_TRUE(app.pushRoute(Routes::diaryEdit, argsFor(QStringLiteral("00000000000000aa")).toMap()));
    // Whether a page is current is decided by the route name alone: a different id opens no second
    // editor, and the open one keeps its arguments.
    EXPECT_FALSE(app.pushRoute(Routes::diaryEdit, argsFor(QStringLiteral("00000000000000bb")).toMap()));
    EXPECT_EQ(EditRouteArgs::fromMap(app.currentArguments()).id, QStringLiteral("00000000000000aa"));
    EXPECT_EQ(app.routeStack(), (QStringList{Routes::home, Routes::settings, Routes::diaryEdit}));
    // An unknown name adds nothing to the stack, so the pop below still lands on settings.
    EXPECT_FALSE(app.pushRoute(QStringLiteral("/nowhere")));

    // The page may outlive the call to popRoute(), so its end is awaited through a QPointer, which
    // turns null when the widget is deleted.
    QPointer<QWidget> editor = app.currentPage();
    app.popRoute();
    EXPECT_EQ(app.currentRoute(), Routes::settings);
    EXPECT_EQ(app.currentPage(), settings);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); })) << "a left page is destroyed";
    // The first pop leaves settings; the second finds only the home page and changes nothing.
    app.popRoute();
    app.popRoute();
    EXPECT_EQ(app.routeStack(), QStringList{Routes::home}) << "the first page stays";
    EXPECT_EQ(app.currentPage(), home);
    EXPECT_TRUE(app.pushRoute(Routes::settings)) << "a route can be opened again once left";
}

TEST_F(RootAppTest, RegisteredFactoriesBuildThePagesWithTheirArguments)
{
    // Made here and not by startRoot(), so that the factories are registered before start().
    root = std::make_unique<RootApp>(services.registry);
    QVariantMap seen;
    root->registerPage(Routes::diaryEdit, [&](RootApp &, const QVariantMap &args) {
        seen = args;
        auto *page = new QLabel(QStringLiteral("editor"));
        page->setObjectName(QStringLiteral("EditorPage"));
        return page;
    });
    // The return type must be written out: the body only throws, so the lambda would otherwise
    // return void and not fit a page factory.
    root->registerPage(Routes::settings, [](RootApp &, const QVariantMap &) -> QWidget * {
        throw StorageException(QStringLiteral("无法打开"));
    });
    root->start();
    Note draft;
    draft.title = QStringLiteral("分享");
    draft.content = QStringLiteral("![a](attachment/1_2/ab.png)\n");
    // The note has no id, so the draft itself has to pass through the argument map to the factory.
    ASSERT_TRUE(root->pushEditor(argsFor(std::nullopt, draft, true)));
    EXPECT_EQ(root->currentPage()->objectName(), QStringLiteral("EditorPage"));
    EXPECT_EQ(EditRouteArgs::fromMap(seen).initialDiary, draft);
    EXPECT_TRUE(EditRouteArgs::fromMap(seen).isNew);
    root->popRoute();
    EXPECT_FALSE(root->pushRoute(Routes::settings)) << "a page that fails to build is not pushed";
    EXPECT_EQ(root->currentRoute(), Routes::home);
}

TEST(EditRouteArgs, MapRoundTrip)
{
    Note note;
    note.title = QStringLiteral("标题");
    note.content = QStringLiteral("# 标题\n正文");
    note.notebookId = QStringLiteral("0000000000000001");
    note.createdAt = 1700000000000;
    note.tagNames = {QStringLiteral("a"), QStringLiteral("b")};
    const EditRouteArgs cases[] = {
        argsFor(std::nullopt),
        argsFor(QStringLiteral("00000000000000ab"), std::nullopt, true),
        argsFor(std::nullopt, note, true),
        argsFor(QStringLiteral("00000000000000ab"), std::nullopt, false, 0, QString(), true),
        argsFor(QStringLiteral("00000000000000ab"), std::nullopt, false, 41, QStringLiteral("关键 词")),
    };
    for (const EditRouteArgs &args : cases)
        EXPECT_EQ(EditRouteArgs::fromMap(args.toMap()), args);

    EXPECT_FALSE(EditRouteArgs{}.hasNote());
    EXPECT_TRUE(argsFor(std::nullopt, note).hasNote());

    // Maps built by hand, as other pages pass them.
    const EditRouteArgs fromKeys = EditRouteArgs::fromMap(
        {{"id", QStringLiteral("00000000000000cd")}, {"isNew", true}, {"lineIndex", qint64(3)}});
    EXPECT_EQ(fromKeys.id, QStringLiteral("00000000000000cd"));
    EXPECT_TRUE(fromKeys.isNew);
    // Given as a qint64 and still read as a line number, whereas the string "2" below is not.
    EXPECT_EQ(fromKeys.lineIndex, 3);
    EXPECT_FALSE(fromKeys.fromHomeSearch);
    // Values of the wrong type read as absent.
    const EditRouteArgs wrong = EditRouteArgs::fromMap({{"id", 5}, {"isNew", QStringLiteral("true")}, {"lineIndex", "2"}});
    // QVariant would convert 5 to "5" and "true" to true by itself, so these checks hold only if
    // fromMap() looks at the stored type first.
    EXPECT_FALSE(wrong.id.has_value());
    EXPECT_FALSE(wrong.isNew);
    EXPECT_FALSE(wrong.lineIndex.has_value());
}

TEST_F(RootAppTest, InitialBindingRunsOnceInOrder)
{
    for (Os os : {Os::Linux, Os::Android, Os::iOS}) {
        SCOPED_TRACE(osName(os));
        ScopedCurrentOs scoped(os);
        // A fresh registry for each system; controllers stay registered after their root, so a
        // shared one would carry them into the next round.
        UiServices local;
        QStringList log;
        {
            // The inner block ends the root while the registry lives on, so the checks after it
            // can tell what each of them keeps.
            RootApp app(local.registry, bindingLogging(log));
            app.start();
            // The second start must leave the log as it is: one entry for each controller.
            app.start();
            const QStringList expected = os == Os::Android ? QStringList{"home", "search", "settings", "share"}
                                                           : QStringList{"home", "search", "settings"};
            EXPECT_EQ(log, expected);
            EXPECT_EQ(local.registry.isRegistered<ShareMarker>(), os == Os::Android);
            ASSERT_TRUE(local.registry.isRegistered<Navigator>());
            // This reference is valid only inside the block, since the navigator is unregistered
            // with the root.
            Navigator &nav = local.registry.find<Navigator>();
            EXPECT_TRUE(nav.pushNamed(Routes::settings));
            EXPECT_EQ(app.currentRoute(), Routes::settings);
            nav.pop();
            EXPECT_EQ(nav.currentRoute(), Routes::home);
        }
        EXPECT_FALSE(local.registry.isRegistered<Navigator>()) << "the navigator goes with its root";
        EXPECT_TRUE(local.registry.isRegistered<HomeMarker>()) << "controllers stay for the run";
    }
}

TEST(InitialBinding, NeedsLoadedLayoutSettings)
{
    // Left empty on purpose: UiServices would load the layout settings, and the check under test
    // would pass.
    ServiceRegistry registry;
    QStringList log;
    try {
        bindingLogging(log).registerControllers(registry);
        // FAIL() returns from the test and throws nothing, so it cannot end up in the catch below.
        // An exception of another type also fails the test, through gtest.
        FAIL() << "expected the layout settings error";
    } catch (const LayoutSettingsNotInitialized &e) {
        EXPECT_STREQ(e.what(),
                     "LayoutSettingsService is not initialized. Ensure initAppServices() runs before opening HomePage.");
    }
    EXPECT_TRUE(log.isEmpty()) << "no controller is made before the check";
}

TEST_F(RootAppTest, FontChangesRebuildTheThemeColoursWaitForTheNextStart)
{
    RootApp &app = startRoot();
    ASSERT_TRUE(app.pushRoute(Routes::settings));
    QWidget *settings = app.currentPage();
    const QColor startBackground = app.theme().background;
    EXPECT_EQ(app.theme().style(TextRole::BodyMedium).size, 14);
    EXPECT_EQ(app.theme().fontFamily, QStringLiteral("YaHeiConsolasHybrid"));

    QSignalSpy rebuilt(&app, &RootApp::themeRebuilt);
    services.fonts->setFontSize(32);
    EXPECT_EQ(rebuilt.count(), 1);
    // Text sizes scale with the font size over 16: BodyMedium is 14 at size 16, so at 32 it is 14
    // * 32 / 16 = 28.
    EXPECT_DOUBLE_EQ(app.theme().style(TextRole::BodyMedium).size, 28);
    // The application font is set in points, at 0.75 point for a pixel, so 28 pixels become 21
    // points.
    EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), 28 * 0.75);
    services.fonts->setFontFamily(QStringLiteral("system"));
    EXPECT_EQ(rebuilt.count(), 2);
    // The family "system" is stored in the theme as no family at all.
    EXPECT_FALSE(app.theme().fontFamily.has_value());
    EXPECT_EQ(app.currentPage(), settings) << "the current page keeps its place";

    services.fonts->setBackgroundColor(0xFF112233u);
    services.fonts->setButtonColor(QStringLiteral("soft"));
    // The size change forces a rebuild after the colours were set. Without it the old colours
    // could just mean that no rebuild took place.
    services.fonts->setFontSize(20);
    EXPECT_EQ(app.theme().background, startBackground) << "colours stay those of the start";
    EXPECT_EQ(app.theme().primary, QColor::fromRgba(0xFF084298u));
}

TEST_F(RootAppTest, StartUpColoursFromTheFileBuildTheTheme)
{
    // Colours count only at the start, so they are in the file before the services load it.
    UiServices local(R"({"font": {"background_color": "#00FFEEDD", "button_blue_id": "blue_400", "size": 20}})");
    RootApp app(local.registry);
    app.start();
    EXPECT_EQ(app.theme().background, QColor::fromRgba(0xFFFFEEDDu)) << "a transparent colour is used opaque";
    EXPECT_EQ(app.theme().primary, QColor::fromRgba(0xFF3D8BFDu));
    // 14 * 20 / 16 = 17.5; the size is not rounded to whole pixels.
    EXPECT_DOUBLE_EQ(app.theme().style(TextRole::BodyMedium).size, 17.5);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor::fromRgba(0xFFFFEEDDu));
}

TEST_F(RootAppTest, PlaceholderBackButtonLeavesThePage)
{
    RootApp &app = startRoot();
    app.show();
    ASSERT_TRUE(app.pushRoute(Routes::diaryEdit, argsFor(QStringLiteral("00000000000000aa")).toMap()));
    // No factory is registered for the editor route here, so this is the placeholder page that
    // RootApp makes itself.
    auto *back = app.currentPage()->findChild<QToolButton *>(QStringLiteral("backButton"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(app.currentRoute(), Routes::home);
}

TEST_F(RootAppTest, PreventCloseReportsTheRequest)
{
    RootApp &app = startRoot();
    app.show();
    QSignalSpy requested(&app, &RootApp::closeRequested);
    app.setPreventClose(true);
    // QWidget::close() returns false when the close event is ignored. The window then stays open
    // and the signal is the only effect.
    EXPECT_FALSE(app.close());
    EXPECT_EQ(requested.count(), 1);
    EXPECT_TRUE(app.isVisible());
    app.setPreventClose(false);
    EXPECT_TRUE(app.close());
}

} // namespace
