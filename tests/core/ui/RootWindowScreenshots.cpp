/*
 * Renders the root window in three states to PNG files: the start page, a toast with a countdown
 * dialog, and the settings page at a larger font. All pictures come from one window, so the steps
 * depend on their order and each must clear what the next should not show.
 */
#include "UiTestSupport.h"

#include "core/ui/AppStyle.h"
#include "core/ui/CountdownConfirmDialog.h"
#include "core/ui/DraggableDialog.h"
#include "core/ui/RootApp.h"
#include "core/ui/Toast.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A tool, not a test (ctest label "tool", run by the "screenshots" test preset): writes screenshots
// of the root window to $ZELVO_SCREENSHOT_DIR for a look by eye; skipped without it.
TEST(ScreenshotTool, RootWindow)
{
    const QString dir = qEnvironmentVariable("ZELVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set ZELVO_SCREENSHOT_DIR to write screenshots";
    QDir().mkpath(dir);
    UiServices services;
    RootApp app(services.registry);
    app.start();
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    QTest::qWait(200);
    EXPECT_TRUE(app.grab().save(dir + QStringLiteral("/root-home.png")));

    showToast(&app, QStringLiteral("已保存"), QStringLiteral("背景色已写入配置，重启应用后生效"));
    auto *countdown = new CountdownConfirmDialog(QStringLiteral("存储目录提醒"),
                                                 QStringLiteral("当前数据保存在应用私有目录。卸载程序后该目录会被删除。"),
                                                 QStringLiteral("确认"), 5, {});
    showAppDialog(&app, countdown, false);
    // Gives the toast time to slide in and the dialog time to appear before the picture.
    QTest::qWait(1200);
    EXPECT_TRUE(app.grab().save(dir + QStringLiteral("/root-dialog.png")));
    closeAppDialog(countdown);
    // Carries out a deferred deletion of the closed dialog now, before the next page is shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    app.pushRoute(Routes::settings);
    services.fonts->setFontSize(22);
    QTest::qWait(200);
    EXPECT_TRUE(app.grab().save(dir + QStringLiteral("/root-settings-22.png")));
    // Size 22 was applied to the whole application, so a fixed theme is set again for later tests
    // in this process.
    applyAppTheme(buildAppTheme(QColor::fromRgba(0xFFF8F8F8), std::nullopt, 16, QColor::fromRgba(0xFF084298)));
}

} // namespace
