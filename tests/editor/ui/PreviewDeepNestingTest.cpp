#include "editor/preview/HostileNotes.h"
#include "editor/ui/PreviewBlockLayout.h"
#include "editor/ui/PreviewPane.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace hostile;

class PreviewDeepNestingTest : public ::testing::TestWithParam<HostileNote>
{
};

// Each block of a deeply nested note lays out at the pane's width with every word of the note
// in its text pieces, and the pane paints it.
TEST_P(PreviewDeepNestingTest, LaysOutAndPaintsEveryWord)
{
    const QString note = GetParam().body();
    PreviewRenderCache cache;
    const PreviewRenderResult result = renderPreview(note, cache, buildPreviewConfig(previewTextStyle(QString(), 16)),
                                                     QStringLiteral("k"), {}, -1);
    ASSERT_FALSE(result.blocks.isEmpty());

    PreviewLayoutContext context;
    context.config = buildPreviewConfig(previewTextStyle(QString(), 16));
    context.resolveImage = [](const QString &) { return std::optional<QString>(); };
    context.loadImage = [](const QString &, int) { return QImage(); };
    context.highlight = [](const QString &, const QString &) { return std::optional<CodeHighlight>(); };

    QString shown;
    for (const PreviewBlock &block : result.blocks) {
        const PreviewBlockLayout layout(*block.view, context, 584);
        EXPECT_TRUE(std::isfinite(layout.height()));
        if (!GetParam().altText) {
            EXPECT_GT(layout.height(), 0);
        }
        for (const PreviewBoxInfo &box : layout.boxes()) {
            if (box.kind == PreviewBoxKind::Text || box.kind == PreviewBoxKind::CodeLine)
                shown += box.text + u'\n';
        }
    }
    const QStringList words = wordsOf(shown);
    ASSERT_EQ(words.size(), GetParam().altText ? 0 : GetParam().words);
    for (int i = 0; i < words.size(); ++i)
        ASSERT_EQ(words[i], QStringLiteral("w%1").arg(i));

    PreviewPane pane;
    pane.resize(600, 800);
    pane.setBlocks(result.blocks, result.highlighter, result.blocksWithHits);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_FALSE(pane.grab().isNull());
    EXPECT_GT(pane.builtItemCount(), 0);
}

// Every shape, the long lines of a hundred thousand runs included: a text piece keeps a bounded
// number of format ranges, so its layout takes a moment.
std::vector<HostileNote> layoutShapes() { return {std::begin(hostileNotes), std::end(hostileNotes)}; }

INSTANTIATE_TEST_SUITE_P(Shapes, PreviewDeepNestingTest, ::testing::ValuesIn(layoutShapes()),
                         [](const ::testing::TestParamInfo<HostileNote> &info) { return std::string(info.param.name); });

}  // namespace
