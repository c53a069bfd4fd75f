#include "EditorUiFixture.h"

#include "core/ui/BottomBar.h"
#include "editor/ui/EditorDrawer.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorTextField.h"
#include "editor/ui/PreviewPageParts.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

// The bottom bar's item widget for a label (the item widgets carry it as accessible name).
QWidget *barButton(EditorPage &page, const QString &label)
{
    for (QWidget *w : page.bottomBar()->findChildren<QWidget *>()) {
        if (w->accessibleName() == label && w->isVisible())
            return w;
    }
    QStringList seen;
    for (QWidget *w : page.bottomBar()->findChildren<QWidget *>())
        seen.append(w->accessibleName() + QLatin1Char(':') + QString::number(w->isVisible()));
    ADD_FAILURE() << "no bar item " << label.toStdString() << " in " << seen.join(u' ').toStdString();
    return nullptr;
}

void click(QWidget *widget, QPoint at = {})
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

struct DrawerCase
{
    const char *name;
    const char *button;
    bool outline;
    bool keepInputMethod;
};

class EditorPageDrawerTest : public ::testing::TestWithParam<DrawerCase>
{
protected:
    // A narrow page over a stored note, with the parts main gives it, showing the editor.
    std::unique_ptr<EditorPage> openNarrow(int width = 600)
    {
        env.editorSettings->setKeepImeOnDrawer(GetParam().keepInputMethod);
        EditRouteArgs args;
        args.id = env.storeNote(QStringLiteral("# 一\n正文\n## 二\n更多"));
        EditorPageParts parts;
        addPreviewPageParts(parts, env.registry);
        auto page = env.openPage(args, QSize(width, 800), std::move(parts));
        page->controller()->previewMode.set(false);
        page->activateWindow();
        page->editorField()->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->editorField()->hasFocus(); }, 2000));
        settle(); // the bar's new item widgets are shown from the event loop
        return page;
    }

    EditorDrawer *drawerOf(EditorPage &page) const
    {
        return GetParam().outline ? page.outlineDrawer() : page.toolsDrawer();
    }

    EditorUiEnv env;
};

// Each bar button opens its drawer at 0.8 of the page's width against its own edge, also after
// the page is resized; a tap on the scrim closes it.
TEST_P(EditorPageDrawerTest, BarButtonOpensADrawerOfFourFifthsOfTheWidth)
{
    auto page = openNarrow();
    EditorDrawer *drawer = drawerOf(*page);
    click(barButton(*page, QString::fromUtf8(GetParam().button)));
    ASSERT_TRUE(drawer->isOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->progress() >= 1.0; }, 3000));

    const auto expectPlaced = [&] {
        const QRect panel = drawer->panel()->geometry();
        EXPECT_EQ(drawer->geometry(), page->rect());
        EXPECT_EQ(panel.width(), qRound(page->width() * 0.8));
        EXPECT_EQ(panel.height(), page->height());
        if (GetParam().outline)
            EXPECT_EQ(panel.left(), 0);
        else
            EXPECT_EQ(panel.right(), page->width() - 1);
    };
    expectPlaced();
    page->resize(820, 700);
    settle();
    expectPlaced();

    // The scrim is the part of the page the panel leaves free.
    const QPoint scrim = GetParam().outline ? QPoint(page->width() - 20, 300) : QPoint(20, 300);
    click(drawer, scrim);
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !drawer->isVisible(); }, 3000));
    EXPECT_EQ(page->openDrawerKind(), OverlayDrawer::none);
}

// Escape closes the open drawer and nothing else: the page stays, the search stays on, the text
// and (with keep-input-method) the field's focus stay; a second Escape changes nothing.
TEST_P(EditorPageDrawerTest, EscapeClosesOnlyTheDrawer)
{
    auto page = openNarrow();
    EditorController &c = *page->controller();
    c.searchOn.set(true);
    EditorDrawer *drawer = drawerOf(*page);
    page->openDrawer(GetParam().outline ? OverlayDrawer::outline : OverlayDrawer::tools);
    ASSERT_TRUE(drawer->isOpen());
    settle(EditorDrawer::animationMs + 50);

    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    if (GetParam().keepInputMethod) {
        EXPECT_EQ(focused, page->editorField());
    }
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_EQ(page->openDrawerKind(), OverlayDrawer::none);
    EXPECT_TRUE(c.searchOn.get());
    EXPECT_EQ(c.text(), QStringLiteral("# 一\n正文\n## 二\n更多"));
    EXPECT_EQ(env.leaves, 0);
    if (GetParam().keepInputMethod) {
        EXPECT_TRUE(page->editorField()->hasFocus());
    }

    settle(EditorDrawer::animationMs + 50);
    QWidget *after = QApplication::focusWidget();
    if (after)
        QTest::keyClick(after, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(c.searchOn.get());
    EXPECT_EQ(env.leaves, 0);
    EXPECT_TRUE(page->isVisible());
}

const DrawerCase drawerCases[] = {
    {"Outline", "大纲", true, false},
    {"Tools", "工具", false, false},
    {"OutlineKeepingTheInputMethod", "大纲", true, true},
    {"ToolsKeepingTheInputMethod", "工具", false, true},
};

INSTANTIATE_TEST_SUITE_P(Drawers, EditorPageDrawerTest, ::testing::ValuesIn(drawerCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
