/*
 * Opens an editor page on a stored note and checks that preview, outline and caret stay in step.
 * Each test stores a note in the temporary database, opens the page with the preview parts added
 * and waits until the pane has blocks. Input then comes from the controller, the outline panel, a
 * click on the pane or the route's arguments, and the result is read from the controller's
 * selection, the outline's rows and the pane's blocks. Rendering and scrolling may finish after
 * the call that starts them, so such checks poll with a time limit.
 */
#include "EditorUiFixture.h"

#include "editor/PositionSync.h"
#include "editor/ui/OutlinePanel.h"
#include "editor/ui/OutlineRow.h"
#include "editor/ui/PreviewPageParts.h"
#include "editor/ui/PreviewPane.h"
#include "editor/ui/PreviewPaneBinding.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

QString longNote()
{
    QStringList parts = {QStringLiteral("# 开头"), QStringLiteral("第一段\n第二行\n第三行\n第四行")};
    for (int s = 1; s <= 8; ++s) {
        parts.append(QStringLiteral("## 第%1节").arg(s));
        QStringList lines;
        for (int l = 0; l < 10; ++l)
            lines.append(QStringLiteral("第%1节的第%2行文字").arg(s).arg(l));
        parts.append(lines.join(u'\n'));
    }
    parts.append(QStringLiteral("结尾 关键 词"));
    return parts.join(QStringLiteral("\n\n"));
}

struct PreviewPageTest : ::testing::Test
{
    std::unique_ptr<EditorPage> open(EditRouteArgs args, QSize size = QSize(1400, 900))
    {
        EditorPageParts parts;
        addPreviewPageParts(parts, env.registry);
        auto page = env.openPage(args, size, std::move(parts));
        pane = previewPaneOf(*page);
        // Non-fatal, because ASSERT_ macros cannot be used in a function that returns a value; the
        // wait below therefore tests pane again.
        EXPECT_TRUE(pane);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane && pane->blockCount() > 0; }, 5000));
        return page;
    }

    EditorUiEnv env;
    // Belongs to the open page and is valid while that page lives. The tests keep the page in a
    // local, so it goes before env and its registry.
    PreviewPane *pane = nullptr;
};

TEST_F(PreviewPageTest, PreviewAndOutlineFollowTheNote)
{
    EditRouteArgs args;
    args.id = env.storeNote(longNote());
    auto page = open(args);
    EditorController *controller = page->controller();
    ASSERT_TRUE(controller);
    EXPECT_EQ(pane->blockCount(), 19);
    EXPECT_EQ(pane->blockLines().front(), (PreviewLineRange{0, 0}));
    EXPECT_EQ(pane->blockLines()[1], (PreviewLineRange{2, 5}));

    auto *outline = page->findChild<OutlinePanel *>(QStringLiteral("outlinePanel"));
    ASSERT_TRUE(outline);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outline->rows().size() == 9; }, 3000));
    // Row 0 is the opening heading, so section n is row n.
    EXPECT_EQ(outline->rows()[3].heading().title, QStringLiteral("第3节"));

    // Typing renders again: the preview gets the new block.
    EditorValue value = controller->value();
    value.text += QStringLiteral("\n\n## 新的一节");
    value.selection = TextSelection::collapsed(int(value.text.size()));
    controller->setValue(value);
    controller->scheduleRefresh(true);
    controller->refreshOutline();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->blockCount() == 20; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return outline->rows().size() == 10; }, 3000));
}

TEST_F(PreviewPageTest, TapAndOutlineMoveBothViews)
{
    EditRouteArgs args;
    args.id = env.storeNote(longNote());
    auto page = open(args);
    EditorController *controller = page->controller();
    ASSERT_TRUE(controller && previewPositionSync(*page));

    // A tap at 75 % of the first paragraph (lines 2..5) puts the caret at the start of line 5.
    const QRectF block = pane->itemRect(1);
    // 0.78 of the height falls in the last quarter of the four-line block, which stands for its
    // fourth line, 2 + 3 = 5.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {},
                      QPoint(int(block.left() + 20), int(block.top() + block.height() * 0.78)));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(controller->lineStartOffset(5)));

    // The outline row of "第3节" brings its heading to the top of the preview and the caret to
    // the end of its line.
    auto *outline = page->findChild<OutlinePanel *>(QStringLiteral("outlinePanel"));
    ASSERT_TRUE(outline && outline->rows().size() >= 7);
    const OutlineHeading heading = outline->rows()[3].heading();
    ASSERT_EQ(heading.title, QStringLiteral("第3节"));
    outline->activateHeading(heading);
    PositionSync *sync = previewPositionSync(*page);
    // The move runs in steps, so positions are read once none is pending; earlier ones could
    // belong to a scroll still under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sync->pendingStepCount() == 0; }, 3000));
    const int index = positionsync::blockForLine(pane->blockLines(), heading.line);
    EXPECT_EQ(pane->blockLines()[index].firstLine, heading.line);
    EXPECT_NEAR(pane->itemRect(index).top(), 0, 1.5);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(controller->lineEndOffset(heading.line)));
}

TEST_F(PreviewPageTest, RouteLineWithQuerySelectsTheKeyword)
{
    const QString note = longNote();
    EditRouteArgs args;
    args.id = env.storeNote(note);
    // Lines count from zero, so the number of line breaks is the index of the last line.
    const int last = int(note.count(u'\n'));
    args.lineIndex = last;
    // The first word does not occur in the note, so the selection has to come from the second.
    args.query = QStringLiteral("不在 关键");
    auto page = open(args);
    EditorController *controller = page->controller();
    ASSERT_TRUE(controller);
    const int expected = int(note.lastIndexOf(QStringLiteral("关键")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const TextSelection s = controller->selection();
            return s.start() == expected && s.end() == expected + 2;
        },
        3000));
}

}  // namespace
