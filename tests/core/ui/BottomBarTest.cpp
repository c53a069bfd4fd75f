/*
 * Builds bars from lists of item values, shows them, and drives the resulting child widgets with
 * simulated mouse input. Callbacks count taps and long presses in local variables, which shows
 * which action a press led to. Layout checks read widget geometry, so a bar has to be shown before
 * its items are looked up. Two things outlive a single bar, the safe area source and the
 * application theme, and the tests that change them set them back.
 */
#include "UiTestSupport.h"

#include "core/ui/AppStyle.h"
#include "core/ui/BottomBar.h"
#include "core/ui/BottomBarLongPressItem.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The icon is always set, so whether one appears depends only on labelOnly and the bar's style.
// holdDuration is left at its default, which the long-press tests rely on.
BottomBarItem item(const QString &label, std::function<void()> onTap = {}, bool enabled = true,
                   std::function<void()> onLongPress = {}, bool labelOnly = false)
{
    BottomBarItem i;
    i.icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    i.label = label;
    i.onTap = std::move(onTap);
    i.enabled = enabled;
    i.onLongPress = std::move(onLongPress);
    i.labelOnly = labelOnly;
    return i;
}

// The input widgets of the bar, left to right.
QList<QWidget *> itemWidgets(BottomBar &bar)
{
    QList<QWidget *> result;
    // Direct children only: a widget nested inside a long-press wrapper must not be counted as an
    // item of its own.
    for (QWidget *w : bar.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isVisibleTo(&bar) && (w->objectName() == QLatin1String("BottomBarItem") ||
                                     w->objectName() == QLatin1String("BottomBarLongPressItem")))
            result.append(w);
    }
    // Child order is creation order, not position. Sorting by x lets callers treat the index as
    // the place in the bar, provided the layout has already run.
    std::sort(result.begin(), result.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    return result;
}

// Changes the width only, so the height stays the one the bar chose. ASSERT_TRUE needs a function
// returning void, and a failure leaves just this helper, not the calling test.
void showBar(BottomBar &bar, int width = 600)
{
    bar.resize(width, bar.height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
}

TEST(BottomBar, EffectiveHeight)
{
    struct Case
    {
        bool iconOnly;
        double height;
        int expected;
    };
    // Icon-only turns a height of 80 into 48 but keeps 52, so 48 is not a plain upper limit. With
    // labels the given height is used as it is.
    for (const Case c : {Case{true, 80, 48}, Case{true, 52, 52}, Case{false, 80, 80}, Case{false, 48, 48}}) {
        BottomBarStyle style;
        style.iconOnly = c.iconOnly;
        style.height = c.height;
        BottomBar bar({}, style);
        showBar(bar);
        EXPECT_EQ(bar.effectiveHeight(), c.expected) << c.iconOnly << " " << c.height;
        EXPECT_EQ(bar.height(), c.expected) << "an empty bar still has its height";
    }
}

TEST(BottomBar, IconsAndLabelsShown)
{
    struct Case
    {
        bool iconOnly;
        bool labelOnly;
        bool icon;
        bool label;
    };
    // labelOnly on the item wins over iconOnly on the bar: the first case shows the label and no
    // icon.
    for (const Case c : {Case{true, true, false, true}, Case{true, false, true, false}, Case{false, false, true, true},
                         Case{false, true, false, true}}) {
        SCOPED_TRACE(::testing::Message() << "iconOnly " << c.iconOnly << " labelOnly " << c.labelOnly);
        BottomBarStyle style;
        style.iconOnly = c.iconOnly;
        BottomBar bar({item(QStringLiteral("接受"), {}, true, {}, c.labelOnly)}, style);
        showBar(bar);
        auto *icon = bar.findChild<QLabel *>(QStringLiteral("BottomBarItemIcon"));
        auto *label = bar.findChild<QLabel *>(QStringLiteral("BottomBarItemLabel"));
        // A part that is not shown must not exist at all; a merely hidden label would still be
        // found here.
        EXPECT_EQ(icon != nullptr, c.icon);
        EXPECT_EQ(label != nullptr, c.label);
        if (icon && label) {
            EXPECT_EQ(label->y() - (icon->y() + icon->height()), BottomBar::iconLabelGap);
        }
        if (label) {
            EXPECT_EQ(label->text(), QStringLiteral("接受"));
        }
    }
}

TEST(BottomBar, SpacingGapsAndEqualWidths)
{
    QList<BottomBarItem> five;
    for (const char *name : {"a", "一个很长很长的标签", "c", "d", "e"})
        five.append(item(QString::fromUtf8(name)));
    {
        BottomBarStyle style;
        style.itemSpacing = 6;
        BottomBar bar(five, style);
        // Five items have six gaps of 6, counting both edges: 536 - 36 = 500, or 100 for each
        // item.
        showBar(bar, 536);
        const QList<QWidget *> items = itemWidgets(bar);
        ASSERT_EQ(items.size(), 5);
        EXPECT_EQ(items.front()->x(), 6);
        EXPECT_EQ(bar.width() - (items.back()->x() + items.back()->width()), 6);
        for (int i = 1; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->x() - (items[i - 1]->x() + items[i - 1]->width()), 6) << i;
            EXPECT_NEAR(items[i]->width(), items[0]->width(), 1) << "equal shares whatever the label";
        }
    }
    {
        // The default style has no spacing, so the items touch each other and fill the bar from
        // edge to edge.
        BottomBar bar(five, {});
        showBar(bar, 500);
        const QList<QWidget *> items = itemWidgets(bar);
        ASSERT_EQ(items.size(), 5);
        EXPECT_EQ(items.front()->x(), 0);
        EXPECT_EQ(items.back()->x() + items.back()->width(), 500);
        EXPECT_EQ(items[1]->x(), items[0]->x() + items[0]->width());
    }
}

TEST(BottomBar, SafeAreaPadsSidesAndBottomOnly)
{
    // QMargins takes left, top, right, bottom. The top inset of 30 must have no effect, which is
    // why the item is expected at y 0.
    BottomBar::setSafeAreaInsetsSource([] { return QMargins(10, 30, 12, 20); });
    BottomBarStyle style;
    style.safeArea = true;
    BottomBar bar({item(QStringLiteral("a"))}, style);
    showBar(bar, 400);
    // The source is static and serves every bar, so it is cleared before the checks, where a
    // failing ASSERT could skip the cleanup. The bar keeps the insets it has already laid out.
    BottomBar::setSafeAreaInsetsSource({});
    EXPECT_EQ(bar.height(), 80 + 20);
    const QList<QWidget *> items = itemWidgets(bar);
    ASSERT_EQ(items.size(), 1);
    // The bottom inset makes the bar taller, 80 + 20 = 100, and leaves the item its full 80. The
    // sides take from the width: 400 - 22 = 378.
    EXPECT_EQ(items[0]->geometry(), QRect(10, 0, 400 - 10 - 12, 80));
}

TEST(BottomBar, DisabledItemsAreDimmedAndIgnoreInput)
{
    int taps = 0;
    int longPresses = 0;
    BottomBar bar({item(QStringLiteral("off"), [&] { ++taps; }, false, [&] { ++longPresses; })}, {});
    showBar(bar);
    ASSERT_EQ(bar.findChild<BottomBarLongPressItem *>(), nullptr) << "a disabled item has no long-press wrapper";
    auto *label = bar.findChild<QLabel *>(QStringLiteral("BottomBarItemLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).alpha(), 97);
    QWidget *widget = itemWidgets(bar).value(0);
    ASSERT_NE(widget, nullptr);
    {
        FakeClock clock;
        QTest::mousePress(widget, Qt::LeftButton);
        // Longer than the default hold of two seconds, so an enabled item would have run its long
        // press.
        clock.advance(2500);
        QTest::mouseRelease(widget, Qt::LeftButton);
    }
    QTest::mouseClick(widget, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(longPresses, 0);

    // The counterpart: an enabled item sharing the same counter, so the single tap can only come
    // from this bar.
    BottomBar enabled({item(QStringLiteral("on"), [&] { ++taps; })}, {});
    showBar(enabled);
    QTest::mouseClick(itemWidgets(enabled).value(0), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(enabled.findChild<QLabel *>(QStringLiteral("BottomBarItemLabel"))->palette().color(QPalette::WindowText).alpha(),
              255);
}

TEST(BottomBar, LongPressByHoldTime)
{
    struct Case
    {
        qint64 heldMs;
        int taps;
        int longPresses;
    };
    // The limit is inclusive: 1900 ms is still a tap, while exactly 2000 ms is a long press. Each
    // press leads to one action, never both.
    for (const Case c : {Case{1900, 1, 0}, Case{2000, 0, 1}, Case{0, 1, 0}, Case{5000, 0, 1}}) {
        SCOPED_TRACE(c.heldMs);
        int taps = 0;
        int longPresses = 0;
        BottomBar bar({item(QStringLiteral("回忆"), [&] { ++taps; }, true, [&] { ++longPresses; })}, {});
        showBar(bar);
        auto *wrapper = bar.findChild<BottomBarLongPressItem *>();
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->holdDuration(), std::chrono::seconds(2));
        FakeClock clock;
        QTest::mousePress(wrapper, Qt::LeftButton);
        clock.advance(c.heldMs);
        QTest::mouseRelease(wrapper, Qt::LeftButton);
        EXPECT_EQ(taps, c.taps);
        EXPECT_EQ(longPresses, c.longPresses);
    }
}

TEST(BottomBar, LongPressFiresWhileHeld)
{
    int taps = 0;
    int longPresses = 0;
    BottomBarItem held = item(QStringLiteral("回忆"), [&] { ++taps; }, true, [&] { ++longPresses; });
    // Short enough to wait for in real time. No FakeClock here, because the action has to run from
    // the event loop while the button is still down.
    held.holdDuration = std::chrono::milliseconds(20);
    BottomBar bar({held}, {});
    showBar(bar);
    auto *wrapper = bar.findChild<BottomBarLongPressItem *>();
    ASSERT_NE(wrapper, nullptr);
    QTest::mousePress(wrapper, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return longPresses == 1; })) << "runs before the release";
    // The release after a long press must neither repeat it nor count as a tap.
    QTest::mouseRelease(wrapper, Qt::LeftButton);
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(taps, 0);
}

TEST(BottomBar, AnActionMayRebuildTheBar)
{
    int taps = 0;
    BottomBar bar;
    // Declared as std::function and not auto, so that the lambda can name itself. It replaces the
    // items from inside a click on one of them, so the clicked widget and its callback must
    // survive until the click has been handled.
    std::function<void()> tap = [&] {
        ++taps;
        bar.setItems({item(QStringLiteral("again"), tap), item(QStringLiteral("more"), tap, true, [] {})});
    };
    bar.setItems({item(QStringLiteral("first"), tap)});
    showBar(bar);
    QTest::mouseClick(itemWidgets(bar).value(0), Qt::LeftButton);
    QTest::qWait(0);
    // Carries out deletions that the rebuild postponed, so that only the new widgets are left when
    // the items are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget *> items = itemWidgets(bar);
    ASSERT_EQ(items.size(), 2);
    // The second item has a long-press action, so this click repeats the rebuild through the
    // wrapper. A press without a hold counts as a tap.
    QTest::mouseClick(items[1], Qt::LeftButton);
    EXPECT_EQ(taps, 2);
}

TEST(BottomBar, BackgroundFromTheTheme)
{
    BottomBar bar;
    EXPECT_EQ(bar.backgroundColor(), currentAppTheme().bar);
    AppTheme plain = currentAppTheme();
    plain.bottomBar.reset();
    // Copied by value before the theme changes, so the restore at the end does not depend on what
    // currentAppTheme() returns by then.
    const AppTheme saved = currentAppTheme();
    applyAppTheme(plain);
    // The same bar object follows the new theme, so the colour is looked up on request and not
    // fixed at construction. Without a bottomBar colour it falls back to the darkened background.
    EXPECT_EQ(bar.backgroundColor(), darkenBy20(plain.background));
    applyAppTheme(saved);
}

} // namespace
