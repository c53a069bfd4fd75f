/*
 * Draws a sample note with the real outline panel and preview pane in one window and saves two PNG
 * images of it, one of the top and one after scrolling to the end. The same text feeds both sides:
 * its parsed headings go to the outline and its rendered blocks to the pane. The picture the note
 * links to is painted into a temporary directory first, so that the pane's resolver has a file to
 * find. Without an output directory in the environment no window is built.
 */
#include "editor/preview/AttachmentImageResolver.h"
#include "editor/preview/OutlineHeadings.h"
#include "editor/preview/PreviewRenderer.h"
#include "editor/ui/OutlinePanel.h"
#include "editor/ui/PreviewPane.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char *kNote = R"(# 周末计划 Weekend plan

今天要整理 **笔记** 和 *想法*，顺便看看 [项目主页](https://example.com) 与 `inline code`。
原始 HTML 只显示为文本：<span style="color:red">red</span>

## 清单

1. 买菜
2. 写代码
   - 单元测试
   - 截图
3. 散步

- [x] 已完成的事
- [ ] 还没做的事

> 引用一段话：慢慢来，比较快。

### 表格

| 名称 | 数量 | 备注 |
|:-----|-----:|:----:|
| 苹果 | 3 | 新鲜 |
| 香蕉 | 12 | 打折 |

## 代码

```cpp
// 计算和
int sum(const std::vector<int> &v) {
    int total = 0;
    for (int x : v) total += x;
    return total;
}
```

![图片](attachment/3_5/sky.png)

---

最后一段，关键词 plan 出现在这里：plan B。
)";

// A tool, not a test (ctest label "tool", run by the "screenshots" test preset): writes the preview
// and the outline side by side to $ZELVO_SCREENSHOT_DIR for a look by eye; skipped without it.
TEST(ScreenshotTool, PreviewBesideOutline)
{
    const QString out = qEnvironmentVariable("ZELVO_SCREENSHOT_DIR");
    // An unset variable and one set to nothing both read as an empty string, so either ends the
    // test here, before a directory or window is made.
    if (out.isEmpty())
        GTEST_SKIP() << "set ZELVO_SCREENSHOT_DIR to write screenshots";
    QDir().mkpath(out);

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("attachment/3_5"));
    QImage sky(900, 300, QImage::Format_RGB32);
    {
        // The painter has its own block so that it has finished with the image before the image is
        // saved.
        QPainter p(&sky);
        QLinearGradient g(0, 0, 0, 300);
        g.setColorAt(0, QColor(0x4F, 0x8F, 0xD8));
        g.setColorAt(1, QColor(0xCF, 0xE6, 0xF8));
        p.fillRect(sky.rect(), g);
        p.setBrush(QColor(0xFF, 0xE0, 0x80));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(700, 90), 50, 50);
    }
    ASSERT_TRUE(sky.save(dir.filePath(QStringLiteral("attachment/3_5/sky.png"))));
    const QString root = dir.path();

    QWidget window;
    window.setWindowTitle(QStringLiteral("preview"));
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    OutlineActions actions;
    auto *outline = new OutlinePanel(actions, false, {}, nullptr, &window);
    outline->setFixedWidth(260);
    auto *pane = new PreviewPane(&window);
    // The link "attachment/3_5/sky.png" becomes root + "/attachment/3_5/sky.png", the file saved
    // above. The lambda keeps its own copy of root.
    pane->setImageResolver(std::make_shared<AttachmentImageResolver>(
        [root](const QString &link) -> std::optional<QString> { return root + u'/' + link; },
        root + QStringLiteral("/attachment")));
    row->addWidget(outline);
    row->addWidget(pane, 1);
    window.resize(1100, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QString text = QString::fromUtf8(kNote);
    QList<OutlineHeading> headings = parseOutlineHeadings(text);
    outline->setHeadings(headings);
    PreviewRenderCache cache;
    const PreviewRenderResult r = renderPreview(text, cache, buildPreviewConfig(previewTextStyle(QString(), 16)),
                                                QStringLiteral("k"), {QStringLiteral("plan")}, 1);
    pane->setBlocks(r.blocks, r.highlighter, r.blocksWithHits);
    // Code highlighting arrives from its worker.
    const bool highlighted = QTest::qWaitFor(
        [&] {
            for (int i = 0; i < pane->blockCount(); ++i) {
                const PreviewPaneItem *item = pane->itemAt(i);
                if (item && item->layout() && item->layout()->waitsForHighlight())
                    return false;
            }
            return true;
        },
        5000);
    EXPECT_TRUE(highlighted);
    QTest::qWait(100);
    EXPECT_TRUE(window.grab().save(out + QStringLiteral("/preview-outline.png")));

    pane->setScrollOffset(1e9);
    QTest::qWait(50);
    EXPECT_TRUE(window.grab().save(out + QStringLiteral("/preview-outline-end.png")));
}

}  // namespace
