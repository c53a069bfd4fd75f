/*
 * Checks the toast, a message strip that slides in at the top of a window and removes itself, and
 * guardUi, which runs an action and turns what it throws into such a toast. The fixture shows a
 * window and shortens the slide, and toast() finds the strip that is up at the moment. Toasts are
 * deleted while events are processed, so the tests hold them by QPointer and either wait or flush
 * the deletions. The last test grabs the window and looks at a pixel to see that the strip covers
 * what is under it.
 */
#include "core/ui/AppStyle.h"
#include "core/ui/AppTheme.h"
#include "core/ui/ErrorGuard.h"
#include "core/ui/Toast.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class ToastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The duration is shared by all toasts of the process, so TearDown puts one second back
        // for other tests.
        setToastAnimationDuration(std::chrono::milliseconds(20));
        window.resize(800, 500);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { setToastAnimationDuration(std::chrono::seconds(1)); }

    // Searches only the window's direct children, and returns null when no toast is up.
    ToastWidget *toast() const { return window.findChild<ToastWidget *>(QString(), Qt::FindDirectChildrenOnly); }

    QWidget window;
};

TEST_F(ToastTest, ShowsAtTheTopThenGoes)
{
    // The context is an inner widget, yet the toast must appear as a child of its window, where
    // toast() looks.
    auto *child = new QLabel(&window);
    showToast(child, QStringLiteral("已保存"), QStringLiteral("背景色已写入配置，重启应用后生效"), std::chrono::milliseconds(200));
    QPointer<ToastWidget> shown = toast();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown->objectName(), QStringLiteral("showToast"));
    EXPECT_EQ(shown->title(), QStringLiteral("已保存"));
    EXPECT_EQ(shown->message(), QStringLiteral("背景色已写入配置，重启应用后生效"));
    EXPECT_EQ(shown->width(), 800 - 2 * ToastWidget::sideMargin);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isNull() && shown->y() == ToastWidget::topMargin; }))
        << "slides in to the top";
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }, 3000)) << "removed after its duration";
}

TEST_F(ToastTest, ANewToastReplacesTheShownOne)
{
    showToast(&window, QStringLiteral("一"), QString());
    QPointer<ToastWidget> first = toast();
    showToast(&window, QStringLiteral("二"), QString());
    // No event loop runs here, so the deletion of the replaced toast is carried out by hand.
    // Otherwise toast() below could still find the first one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(toast(), nullptr);
    EXPECT_EQ(toast()->title(), QStringLiteral("二"));
}

TEST_F(ToastTest, FromAnotherThread)
{
    QThread *thread = QThread::create([this] { showToast(&window, QStringLiteral("后台"), QStringLiteral("完成")); });
    thread->start();
    // This blocks the UI thread until showToast() has returned, so the call must not wait for the
    // UI thread, or both would hang. The toast is made later, when qWaitFor processes events.
    thread->wait();
    delete thread;
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast() != nullptr; }));
    EXPECT_EQ(toast()->title(), QStringLiteral("后台"));
}

TEST(ToastCurve, EasesOut)
{
    const QEasingCurve curve = toastEasingCurve();
    EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(0.2), 0.79, 0.01) << "most of the way early on";
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.97, 0.02);
}

TEST_F(ToastTest, GuardTurnsErrorsIntoToasts)
{
    struct Case
    {
        std::function<void()> action;
        bool ok;
        QString title;
        QString message;
    };
    // The exception's type picks the title: storage errors, the unique conflict among them, get
    // one, and AppException and the unknown kinds get the other. Of the conflict's two texts only
    // the first is shown; the second is the database's own wording.
    const Case cases[] = {
        {[] {}, true, {}, {}},
        {[] { throw StorageException(QStringLiteral("无法写入 cfg.json")); }, false, QStringLiteral("存储错误"),
         QStringLiteral("无法写入 cfg.json")},
        {[] { throw AppException(QStringLiteral("名称已存在")); }, false, QStringLiteral("操作失败"), QStringLiteral("名称已存在")},
        // Text that is not the program's own never reaches the user (it goes to the log).
        {[] { throw std::runtime_error("disk gone"); }, false, QStringLiteral("操作失败"), QStringLiteral("未知错误")},
        {[] { throw UniqueConflictException(QStringLiteral("名称已存在"), "UNIQUE constraint failed: tags.name"); }, false,
         QStringLiteral("存储错误"), QStringLiteral("名称已存在")},
        {[] { throw 42; }, false, QStringLiteral("操作失败"), QStringLiteral("未知错误")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Deleted at once and not with deleteLater(), so that toast() cannot find the strip of the
        // previous case. findChildren() returns a list of its own, so deleting while going through
        // it does not disturb the loop.
        for (ToastWidget *old : window.findChildren<ToastWidget *>())
            delete old;
        EXPECT_EQ(guardUi(&window, c.action), c.ok);
        ToastWidget *shown = toast();
        if (c.ok) {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->title(), c.title);
        EXPECT_EQ(shown->message(), c.message);
    }
}

TEST_F(ToastTest, GuardSurvivesAnActionThatDeletesItsContext)
{
    auto *child = new QLabel(&window);
    // The context is already destroyed when the exception arrives, so guardUi must notice this
    // before it shows a toast for it. The result is still false.
    EXPECT_FALSE(guardUi(child, [child] {
        delete child;
        throw StorageException(QStringLiteral("x"));
    }));
}

} // namespace

namespace {

// What lies under the toast (a dark app bar, its title) must not show through it.
TEST(ToastLook, HidesWhatLiesUnderIt)
{
    const AppTheme theme = buildAppTheme(Qt::white, std::nullopt, 16, Qt::blue);
    QWidget window;
    window.setStyleSheet(appStyleSheet(theme));
    window.resize(600, 300);
    auto *bar = new QWidget(&window);
    bar->setAutoFillBackground(true);
    QPalette dark = bar->palette();
    dark.setColor(QPalette::Window, Qt::black);
    bar->setPalette(dark);
    bar->setGeometry(0, 0, 600, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // With no slide the toast is at its final place at once. The shared duration is put back right
    // after the call, before an ASSERT can leave the test.
    setToastAnimationDuration(std::chrono::milliseconds(0));
    showToast(&window, QStringLiteral("存储错误"), QStringLiteral("存储空间已满"), std::chrono::seconds(5));
    setToastAnimationDuration(std::chrono::seconds(1));
    auto *toast = window.findChild<ToastWidget *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(toast, nullptr);
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    // Right of the text, inside the rounded frame, over the black bar.
    const QPoint inside(toast->geometry().right() - 20, toast->geometry().center().y());
    // The sampled point must lie over the 120 pixel high black bar; below it a light pixel would
    // prove nothing.
    ASSERT_LT(inside.y(), 120);
    // The grabbed image is in device pixels and the point in logical ones: at a ratio of 2, (100,
    // 40) is the pixel (200, 80).
    const QColor seen = shot.pixelColor(inside * shot.devicePixelRatio());
    // Lightness runs from 0 to 255, and the bar alone would give 0.
    EXPECT_GT(seen.lightness(), 180) << seen.name().toStdString();
    toast->close();
}

} // namespace
