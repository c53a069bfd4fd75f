#include "EditorUiFixture.h"

#include "editor/ui/EditorTextField.h"
#include "editor/ui/PreviewBlockLayout.h"
#include "editor/ui/PreviewPageParts.h"
#include "editor/ui/PreviewPane.h"
#include "editor/ui/PreviewPaneBinding.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

// Chunks the Markdown parser needs a long time for: a table row of thousands of columns
// (quadratic) and a chunk of half a megabyte of inline markup.
struct SlowShape
{
    const char *name;
    QString (*body)();
};

QString wideTable()
{
    QString header;
    QString rule;
    for (int i = 0; i < 24500; ++i) {
        header += QStringLiteral("|c");
        rule += QStringLiteral("|-");
    }
    return header + QStringLiteral("|\n") + rule + u'|';
}

QString longMarkupChunk() { return QStringLiteral("w **s** [l](u) `c` _e_ ~~d~~\n").repeated(16000); }

const SlowShape kSlowShapes[] = {{"WideTableRow", wideTable}, {"LongMarkupChunk", longMarkupChunk}};

class PreviewSlowNoteTest : public ::testing::TestWithParam<SlowShape>
{
protected:
    static int pendingBlocks(const PreviewPane &pane)
    {
        int n = 0;
        for (const PreviewBlock &b : pane.blocks())
            n += b.pending ? 1 : 0;
        return n;
    }

    EditorUiEnv env;
};

// The page stays responsive while the slow chunk is built: the heading above it renders at once,
// the slow chunk shows a pending block, timers keep firing and typed keys reach the note; the
// built chunk then takes the pending block's place.
TEST_P(PreviewSlowNoteTest, TypingStaysResponsiveWhileTheSlowChunkIsBuilt)
{
    EditRouteArgs args;
    args.id = env.storeNote(QStringLiteral("# 标题\n\n") + GetParam().body() + QStringLiteral("\n\n尾段"));
    EditorPageParts parts;
    addPreviewPageParts(parts, env.registry);
    auto page = env.openPage(args, QSize(1400, 900), std::move(parts));
    PreviewPane *pane = previewPaneOf(*page);
    PreviewPaneBinding *binding = previewBindingOf(*page);
    ASSERT_TRUE(pane && binding);

    int beats = 0;
    int beatsWhileBuilding = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        ++beats;
        if (binding->builder().isBuilding())
            ++beatsWhileBuilding;
    });
    heartbeat.start();

    // The parse takes far longer than a render of the other chunks (quadratic in its size).
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->blockCount() == 3; }, 10000));
    ASSERT_TRUE(pane->blocks()[1].pending);
    EXPECT_FALSE(pane->blocks()[0].pending);
    EXPECT_FALSE(pane->blocks()[2].pending);

    // Typing while the chunk builds: the keys land at once and the heading follows them.
    EditorTextField *field = page->editorField();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral("new"));
    EXPECT_TRUE(page->controller()->text().startsWith(QStringLiteral("# 标题new\n")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane->blockCount() == 3 && pane->blocks()[0].view->plainText() == QStringLiteral("标题new"); },
        10000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return pendingBlocks(*pane) == 0 && !binding->builder().isBuilding(); }, 120000));
    EXPECT_GT(beatsWhileBuilding, 0);
    EXPECT_GE(beats, beatsWhileBuilding);
    ASSERT_EQ(pane->blockCount(), 3);
    EXPECT_EQ(pane->blocks()[0].view->plainText(), page->controller()->text().section(u'\n', 0, 0).mid(2));
    EXPECT_FALSE(pane->blocks()[1].pending);
    EXPECT_EQ(pane->blocks()[2].view->plainText(), QStringLiteral("尾段"));
}

// A table far wider than the pane lays out the cells that can show, not every one of them.
TEST(PreviewWideTableLayout, CellsPastTheRightEdgeAreNotLaidOut)
{
    QString header;
    QString rule;
    for (int i = 0; i < 5000; ++i) {
        header += QStringLiteral("|w%1").arg(i);
        rule += QStringLiteral("|-");
    }
    PreviewRenderCache cache;
    const PreviewRenderConfig config = buildPreviewConfig(previewTextStyle(QString(), 16));
    const PreviewRenderResult result =
        renderPreview(header + QStringLiteral("|\n") + rule + u'|', cache, config, QStringLiteral("k"), {}, -1);
    ASSERT_EQ(result.blocks.size(), 1);
    PreviewLayoutContext context;
    context.config = config;
    const PreviewBlockLayout layout(*result.blocks[0].view, context, 600);
    QStringList cells;
    for (const PreviewBoxInfo &box : layout.boxes()) {
        if (box.kind == PreviewBoxKind::Text)
            cells.append(box.text);
    }
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.first(), QStringLiteral("w0"));
    EXPECT_LT(cells.size(), 100);
    for (const PreviewBoxInfo &box : layout.boxes()) {
        if (box.kind == PreviewBoxKind::Text) {
            EXPECT_LT(box.rect.left(), 600);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PreviewSlowNoteTest, ::testing::ValuesIn(kSlowShapes),
                         [](const ::testing::TestParamInfo<SlowShape> &info) { return std::string(info.param.name); });

}  // namespace
