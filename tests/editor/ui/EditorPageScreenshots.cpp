/*
 * Opens one stored note on the editor route and saves four grabs of the root window as PNG files:
 * wide, narrow, narrow in merge mode and narrow with the outline drawer open. One window and one
 * page serve all four pictures, so each starts from the size and modes the one before left, and
 * the order of the steps matters.
 */
#include "EditorUiFixture.h"

#include "core/ui/AppStyle.h"
#include "core/ui/RootApp.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorTextField.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

// Read with QString::fromUtf8, so the source has to stay UTF-8. The test looks up "这一段" in it to
// place the caret, so that phrase must stay in the long paragraph.
const char *kNote = R"(# 周计划

本周的目标是把编辑器的页面搭起来，并且检查每一个细节是否到位。这一段故意写得很长，好让它在编辑区里折成好几行，看看段落的底色和左边的竖条是不是连成一片。

## 待办

- 写好文本框
- 段落底色与竖条
- 宽窄两种布局

1. 打开笔记
2. 修改内容
3. 保存

> 引用：先让它能用，再让它好用。

```cpp
int main() { return 0; }
```
)";

// A tool, not a test (ctest label "tool", run by the "screenshots" test preset): writes screenshots
// of the editor page to $ZELVO_SCREENSHOT_DIR for a look by eye; skipped without it.
TEST(ScreenshotTool, EditorPageWideAndNarrow)
{
    const QString dir = qEnvironmentVariable("ZELVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set ZELVO_SCREENSHOT_DIR to write screenshots";
    QDir().mkpath(dir);
    EditorUiEnv env;
    RootApp root(env.registry);
    registerEditorPage(root);
    root.start();
    root.resize(1280, 800);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EditRouteArgs args;
    args.id = env.storeNote(QString::fromUtf8(kNote), QStringLiteral("周计划"));
    ASSERT_TRUE(root.pushEditor(args));
    auto *page = qobject_cast<EditorPage *>(root.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isReady(); }, 5000));
    root.activateWindow();
    EditorTextField *field = page->editorField();
    field->setFocus();
    EditorValue v = page->controller()->value();
    // The caret goes into the long, folded paragraph, so that the picture shows the band and bars
    // over several visual lines.
    v.selection = TextSelection::collapsed(int(v.text.indexOf(QStringLiteral("这一段"))));
    page->controller()->setValue(v);
    QTest::qWait(300);
    EXPECT_TRUE(root.grab().save(dir + QStringLiteral("/editor-wide.png")));

    root.resize(720, 800);
    QTest::qWait(300);
    // 720 is below the 900 pixels of the wide layout, so one pane shows at a time; preview mode
    // off makes it the editor.
    page->controller()->previewMode.set(false);
    field->setFocus();
    QTest::qWait(300);
    EXPECT_TRUE(root.grab().save(dir + QStringLiteral("/editor-narrow.png")));

    page->controller()->mergeMode.set(true);
    QTest::qWait(300);
    EXPECT_TRUE(root.grab().save(dir + QStringLiteral("/editor-narrow-merge.png")));
    page->openDrawer(OverlayDrawer::outline);
    QTest::qWait(500);
    EXPECT_TRUE(root.grab().save(dir + QStringLiteral("/editor-narrow-drawer.png")));
    page->closeAllDrawers();
    page->controller()->mergeMode.set(false);
    QTest::qWait(300);
}

} // namespace
