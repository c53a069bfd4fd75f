/*
 * Checks the controller that keeps an editor and a Markdown preview at the same place in a note.
 * Fakes stand in for the editor, the preview and the host, with plain line and block heights so
 * that expected offsets can be worked out by hand. The controller queues its steps on a virtual
 * scheduler, and a test moves time with advance or runAll before it looks at offsets and call
 * counters. Switching off a fake's layout or attachment makes the steps retry, which is how the
 * limits are measured. The math tests call the pure functions without the fixture.
 */
#include "editor/PositionSync.h"

#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace positionsync;

namespace {

// An editor field without wrapping: every line is lineH high, the viewport shows viewportH.
class FakeEditor : public PositionSyncEditor
{
public:
    explicit FakeEditor(const QString &text) : m_text(text) {}

    bool hasLayout() const override { return layout; }
    bool isScrollAttached() const override { return attached; }
    double scrollOffset() const override { return offset; }
    // The fixture's 100 lines of 20 pixels in a viewport of 600 give a largest offset of 1400.
    double maxScrollOffset() const override { return std::max(0.0, lines() * lineH - viewportH); }
    double viewportHeight() const override { return viewportH; }
    double lineHeight() const override { return lineH; }
    std::optional<QRectF> rangeRect(int start, int length) const override
    {
        if (!layout)
            return std::nullopt;
        // The rectangle is relative to the viewport, so it moves when the offset changes. The
        // range's end is exclusive, so a range ending in a line end stays on that line, and an
        // empty range covers the line of its start.
        const int first = lineOf(start);
        const int last = lineOf(start + std::max(0, length - 1));
        return QRectF(0, first * lineH - offset, 100, (last - first + 1) * lineH);
    }
    void setScrollOffset(double value) override
    {
        // The value is stored unclamped and counted even if it equals the old one, so a test sees
        // a wrong target as well as a needless scroll.
        offset = value;
        ++scrolls;
    }
    // The two ends are kept in the given order; the getters below sort them.
    void setSelection(int a, int b) override
    {
        anchor = a;
        position = b;
    }
    int selectionStart() const override { return std::min(anchor, position); }
    int selectionEnd() const override { return std::max(anchor, position); }
    void focusField() override { ++focused; }

    int lines() const { return int(m_text.count(u'\n')) + 1; }
    // A line end at the offset itself is not counted, so it belongs to the line that it closes.
    int lineOf(int offset) const { return int(m_text.left(offset).count(u'\n')); }
    // Top of the line in the viewport.
    double lineTop(int line) const { return line * lineH - offset; }

    QString m_text;
    bool layout = true;
    bool attached = true;
    double offset = 0;
    double viewportH = 600;
    double lineH = 20;
    int anchor = 0;
    int position = 0;
    int focused = 0;
    int scrolls = 0;
};

// A preview list: blocks of given heights stacked from 0.
class FakePreview : public PositionSyncPreview
{
public:
    bool isAttached() const override { return attached; }
    QList<PreviewLineRange> blockLines() const override { return blocks; }
    QList<PreviewItemPosition> itemPositions() const override
    {
        QList<PreviewItemPosition> items;
        for (int i = 0; i < blocks.size(); ++i) {
            // With the fixture's blocks of 200 and offset 0, blocks 0 to 5 are reported and block
            // 6 at 1200 is not. A target that far down has no position until the preview has
            // jumped near it.
            const double top = topOf(i) - offset;
            // Only items near the viewport are laid out.
            if (top + heights[i] < -viewportH || top > 2 * viewportH)
                continue;
            // Positions are fractions of the viewport height: 0 is its top edge and 1 its bottom
            // edge.
            items.append({i, top / viewportH, (top + heights[i]) / viewportH});
        }
        std::reverse(items.begin(), items.end());  // any order
        return items;
    }
    double viewportHeight() const override { return viewportH; }
    void jumpToItem(int index) override
    {
        ++jumps;
        // The jump puts the block's top at the viewport's top, as far as the end of the list
        // allows.
        offset = std::clamp(topOf(index), 0.0, maxOffset());
    }
    void scrollBy(double pixels) override
    {
        ++scrolls;
        offset = std::clamp(offset + pixels, 0.0, maxOffset());
    }

    // Called with the number of blocks it gives the total height, so heights must have an entry
    // for each block.
    double topOf(int index) const
    {
        double top = 0;
        for (int i = 0; i < index; ++i)
            top += heights[i];
        return top;
    }
    double maxOffset() const { return std::max(0.0, topOf(int(blocks.size())) - viewportH); }
    // Where a point at fraction of the block stands in the viewport, in pixels.
    double pointInViewport(int index, double fraction) const
    {
        return topOf(index) + fraction * heights[index] - offset;
    }
    void add(int first, int last, double height)
    {
        blocks.append({first, last});
        heights.append(height);
    }

    QList<PreviewLineRange> blocks;
    QList<double> heights;
    bool attached = true;
    double offset = 0;
    double viewportH = 500;
    int jumps = 0;
    int scrolls = 0;
};

class FakeHost : public PositionSyncHost
{
public:
    bool isClosed() const override { return closed; }
    QString text() const override { return body; }
    int caretOffset() const override { return caret; }
    // In the wide layout the two panes are shown independently and both can be visible; in the
    // narrow one previewMode picks exactly one.
    bool isEditorVisible() const override { return wide ? showEdit : !previewMode; }
    bool isPreviewVisible() const override { return wide ? showPreview : previewMode; }
    bool isWideLayout() const override { return wide; }
    void switchPreviewMode() override
    {
        // Counted before the early return, so a switch requested in split view is seen although no
        // pane changes.
        ++switches;
        if (wide && showEdit && showPreview)
            return;
        if (wide) {
            // The old showEdit has to be read first, as both flags are set from it.
            const bool toPreview = showEdit;
            showPreview = toPreview;
            showEdit = !toPreview;
        } else {
            previewMode = !previewMode;
        }
    }
    QList<int> headingLines() const override { return headings; }
    void showPreviewHitOnLine(int line) override { previewHitLines.append(line); }
    void setEditorHit(int offset) override { editorHit = offset; }
    void clampToContentLimit() override { ++clamps; }

    QString body;
    int caret = 0;
    bool closed = false;
    bool wide = true;
    bool showEdit = true;
    bool showPreview = true;
    bool previewMode = false;
    int switches = 0;
    QList<int> headings;
    QList<int> previewHitLines;
    // -1 means that no hit has been reported yet.
    int editorHit = -1;
    int clamps = 0;
};

QString numberedLines(int count)
{
    // There is no line end after the last line, so the text has exactly count lines.
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines.join(u'\n');
}

int offsetOfLine(const QString &text, int line)
{
    // The line must exist in the text, since the search for its line end is not checked.
    int offset = 0;
    for (int i = 0; i < line; ++i)
        offset = int(text.indexOf(u'\n', offset)) + 1;
    return offset;
}

// A note of 100 lines in blocks of ten lines, 200 pixels each.
struct SyncFixture : ::testing::Test
{
    SyncFixture() : editor(numberedLines(100))
    {
        // The host's and the editor's text must be the same, because offsets worked out in one are
        // used in the other.
        host.body = editor.m_text;
        for (int i = 0; i < 10; ++i)
            preview.add(i * 10, i * 10 + 9, 200);
        sync.setEditor(&editor);
        sync.setPreview(&preview);
    }

    // Moves the caret the host reports; the fake editor's own selection stays as it is.
    void caretAtLine(int line) { host.caret = offsetOfLine(host.body, line); }

    VirtualScheduler scheduler;
    FakeHost host;
    FakeEditor editor;
    FakePreview preview;
    // Declared last, because it is built from the scheduler and the host. It is also destroyed
    // first, while the fakes it was given still exist.
    PositionSync sync{scheduler, host};
};

// ---- arithmetic -------------------------------------------------------------------------------

TEST(PositionSyncMath, LineForPreviewTap)
{
    const QList<PreviewLineRange> blocks = {{0, 0}, {10, 13}, {20, 29}};
    struct Case
    {
        int block;
        double fraction;
        int line;
    };
    const Case cases[] = {
        {1, 0.75, 13}, {1, 0.0, 10}, {1, 0.2499, 10}, {1, 0.25, 11}, {1, 1.0, 13}, {1, 1.7, 13},
        {1, -0.5, 10}, {1, std::nan(""), 10}, {0, 0.9, 0}, {2, 0.55, 25}, {3, 0.5, -1}, {-1, 0.5, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lineForPreviewTap(blocks, c.block, c.fraction), c.line) << c.block << " " << c.fraction;
}

TEST(PositionSyncMath, BlockForLineAndFraction)
{
    const QList<PreviewLineRange> blocks = {{2, 4}, {6, 6}, {8, 17}};
    struct Case
    {
        int line;
        int block;
        double fraction;
    };
    const Case cases[] = {
        {0, 0, 0}, {2, 0, 0}, {3, 0, 1.0 / 3}, {5, 0, 1.0}, {6, 1, 0}, {7, 1, 0}, {8, 2, 0}, {13, 2, 0.5},
        {40, 2, 1.0},
    };
    for (const Case &c : cases) {
        const int block = blockForLine(blocks, c.line);
        EXPECT_EQ(block, c.block) << c.line;
        EXPECT_DOUBLE_EQ(lineFractionInBlock(blocks[block], c.line), c.fraction) << c.line;
    }
    EXPECT_EQ(blockForLine({}, 3), -1);
}

TEST(PositionSyncMath, VisibleItemsAreFilteredAndSorted)
{
    // Touching an edge is not enough: item 1 ends at 0.0 and item 5 starts at 1.0, so both are
    // left out. Item 9 would be in view, but there are just 6 blocks.
    const QList<PreviewItemPosition> items = {
        {4, 0.9, 1.3}, {1, -0.5, 0.0}, {2, -0.2, 0.3}, {3, 0.3, 0.9}, {5, 1.0, 1.2}, {9, 0.1, 0.2},
    };
    const QList<PreviewItemPosition> expected = {{2, -0.2, 0.3}, {3, 0.3, 0.9}, {4, 0.9, 1.3}};
    EXPECT_EQ(visibleItems(items, 6), expected);
}

TEST(PositionSyncMath, EditorScrollTargets)
{
    // Range already within 12 pixels of the centre: no move.
    EXPECT_FALSE(centreRangeTarget(100, QRectF(0, 300, 10, 10), 600, 5000));
    EXPECT_FALSE(centreRangeTarget(100, QRectF(0, 306.9, 10, 10), 600, 5000));
    // The range's centre is 312 and the viewport's 300, and a distance of exactly 12 does move:
    // 100 + 12 = 112.
    EXPECT_EQ(centreRangeTarget(100, QRectF(0, 307, 10, 10), 600, 5000), 112.0);
    // Clamped to the scroll range, and no move when the clamp leaves less than 0.5.
    EXPECT_EQ(centreRangeTarget(100, QRectF(0, 0, 10, 10), 600, 5000), 0.0);
    // The clamped target 0 equals the current offset, so there is nothing to do.
    EXPECT_FALSE(centreRangeTarget(0, QRectF(0, 0, 10, 10), 600, 5000));

    // A caret 10 pixels from the bottom edge of a 600 pixel viewport scrolls by 14.
    EXPECT_EQ(keepVisibleTarget(200, QRectF(0, 570, 2, 20), 600, 5000), 214.0);
    // The top is 4 and the margin 24, so the offset goes back by 20; a top of exactly 24 needs no
    // move.
    EXPECT_EQ(keepVisibleTarget(200, QRectF(0, 4, 2, 20), 600, 5000), 180.0);
    EXPECT_FALSE(keepVisibleTarget(200, QRectF(0, 24, 2, 20), 600, 5000));
    // A small viewport narrows the margin to a third of it.
    EXPECT_EQ(keepVisibleTarget(200, QRectF(0, 50, 2, 20), 60, 5000), 230.0);

    // The third argument is the room left above the line: 100 + 300 - 25.6 puts its top 25.6
    // pixels below the viewport's top. The other two results are clamped to 0 and to the largest
    // offset.
    EXPECT_EQ(lineToTopTarget(100, 300, 25.6, 5000), 100 + 300 - 25.6);
    EXPECT_EQ(lineToTopTarget(0, 10, 25.6, 5000), 0.0);
    EXPECT_EQ(lineToTopTarget(900, 300, 20, 1000), 1000.0);
}

TEST(PositionSyncMath, HeadingForPreviewPosition)
{
    struct Case
    {
        const char *name;
        QList<int> headings;
        QList<PreviewLineRange> visible;
        int first;
        int last;
        std::optional<int> heading;
    };
    // The rows follow the order of the fallbacks. A heading that starts a visible block wins over
    // an earlier one above the view, so the first row gives 12 and not 0. Next comes the nearest
    // heading above the first visible block, then the first one within the lines, then a later
    // one. With no visible block, the line range takes over.
    const Case cases[] = {
        {"heading on a visible block's first line", {0, 12, 30}, {{8, 11}, {12, 12}, {13, 20}}, 8, 20, 12},
        {"heading above the first visible block", {0, 5, 30}, {{8, 11}, {13, 20}}, 8, 20, 5},
        {"no heading above: first heading within the lines", {12, 30}, {{8, 11}, {13, 20}}, 8, 20, 12},
        {"no heading above, none within: the first line has none", {30}, {{8, 11}}, 8, 11, 30},
        {"nothing visible: first heading within a..b", {3, 12, 30}, {}, 10, 20, 12},
        {"nothing visible: first heading after a", {3, 40}, {}, 10, 20, 40},
        {"nothing visible: last heading", {3, 5}, {}, 10, 20, 5},
        {"no headings", {}, {}, 10, 20, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(headingForPreviewPosition(c.headings, c.visible, c.first, c.last), c.heading) << c.name;
    EXPECT_EQ(headingAtOrBefore({2, 9, 15}, 14), 9);
    EXPECT_EQ(headingAtOrBefore({2, 9, 15}, 1), std::nullopt);
}

// ---- preview follow and scroll ----------------------------------------------------------------

TEST_F(SyncFixture, FollowCentresTheCaretLineInItsBlock)
{
    // Block 3 spans lines 30..39 here; give one block lines 30..49 as in a long paragraph.
    preview.blocks = {{0, 9}, {10, 19}, {20, 29}, {30, 49}, {50, 99}};
    // The new heights must match the new blocks, as the fake reads both by the same index.
    preview.heights = {200, 200, 200, 400, 1000};
    caretAtLine(40);
    sync.schedulePreviewFollow();
    scheduler.advance(79);
    EXPECT_EQ(preview.scrolls + preview.jumps, 0);
    // Typing on restarts the timer.
    sync.schedulePreviewFollow();
    // 158 ms after the first request nothing has moved, because the wait counts from the latest
    // one.
    scheduler.advance(79);
    EXPECT_EQ(preview.scrolls + preview.jumps, 0);
    scheduler.runAll();
    EXPECT_NEAR(preview.pointInViewport(3, 0.5), preview.viewportH / 2, 1.0);
}

TEST_F(SyncFixture, FollowOnlyInSplitViewAndNotForProgrammaticMoves)
{
    // With the editor hidden there is no split view, so the request is dropped at once and not
    // kept for later.
    host.showEdit = false;
    caretAtLine(55);
    sync.schedulePreviewFollow();
    EXPECT_FALSE(sync.isFollowPending());

    host.showEdit = true;
    sync.schedulePreviewFollow();
    EXPECT_TRUE(sync.isFollowPending());
    // A preview tap moves the caret itself: the caret change starts no follow, and the pending
    // one is cancelled.
    sync.onPreviewTap(2, 0.5);
    EXPECT_FALSE(sync.isFollowPending());
    scheduler.runAll();
    // Running the remaining steps shows that the follow was really cancelled and not just reported
    // as gone.
    EXPECT_EQ(preview.scrolls + preview.jumps, 0);
}

TEST_F(SyncFixture, RenderRunsAPendingFollowAtOnce)
{
    // Block 7 starts at 1400, outside what the fake lays out at offset 0, so this follow needs a
    // jump as well as a fine scroll.
    caretAtLine(75);
    sync.schedulePreviewFollow();
    sync.previewRendered();
    EXPECT_FALSE(sync.isFollowPending());
    scheduler.advance(PositionSync::frameMs);
    EXPECT_GT(preview.jumps + preview.scrolls, 0);
    scheduler.runAll();
    EXPECT_NEAR(preview.pointInViewport(7, 0.5), preview.viewportH / 2, 1.0);

    // Follow after render without a pending timer.
    preview.scrolls = preview.jumps = 0;
    caretAtLine(5);
    sync.setFollowAfterRender(true);
    sync.previewRendered();
    // The flag is used up by one render; a later render would not scroll again because of it.
    EXPECT_FALSE(sync.followAfterRender());
    scheduler.runAll();
    EXPECT_GT(preview.jumps + preview.scrolls, 0);
}

TEST_F(SyncFixture, PreviewScrollWaitsForTheListAndGivesUpAfterTwentyRetries)
{
    preview.attached = false;
    sync.requestPreviewScroll(60, 0);
    // One frame for the first try and five retries, well below the limit, so the target must still
    // be waiting.
    scheduler.advance(PositionSync::frameMs + 5 * PositionSync::previewRetryMs);
    EXPECT_TRUE(sync.hasPendingPreviewTarget());
    preview.attached = true;
    scheduler.runAll();
    EXPECT_FALSE(sync.hasPendingPreviewTarget());
    EXPECT_DOUBLE_EQ(preview.offset, preview.topOf(6));

    // Never attached: the first try and 20 retries, then the target is dropped.
    preview.attached = false;
    preview.offset = 0;
    sync.requestPreviewScroll(60, 0);
    scheduler.advance(PositionSync::frameMs);
    int tries = 1;
    // The bound of 100 ends the loop if the retries never stop, so the test fails instead of
    // hanging.
    while (sync.hasPendingPreviewTarget() && tries < 100) {
        EXPECT_EQ(scheduler.nextDelay(), PositionSync::previewRetryMs);
        scheduler.advance(PositionSync::previewRetryMs);
        ++tries;
    }
    EXPECT_EQ(tries, 21);
    EXPECT_EQ(sync.pendingStepCount(), 0);
    EXPECT_DOUBLE_EQ(preview.offset, 0);
}

TEST_F(SyncFixture, NewerPreviewTargetWins)
{
    preview.attached = false;
    sync.requestPreviewScroll(20, 0);
    scheduler.advance(PositionSync::frameMs + 2 * PositionSync::previewRetryMs);
    sync.requestPreviewScroll(70, 0);
    preview.attached = true;
    scheduler.runAll();
    EXPECT_DOUBLE_EQ(preview.offset, preview.topOf(7));
}

TEST_F(SyncFixture, FarBlockIsJumpedToThenPlaced)
{
    // Line 95 is half way down block 9, far below the viewport; alignment 0.
    sync.requestPreviewScroll(95, 0);
    scheduler.runAll();
    EXPECT_EQ(preview.jumps, 1);
    // The list ends at 2000 and shows 500: the scroll is clamped, the line as high as it goes.
    EXPECT_DOUBLE_EQ(preview.offset, preview.maxOffset());

    preview.offset = 0;
    preview.jumps = 0;
    sync.requestPreviewScroll(44, 0.5);
    scheduler.runAll();
    EXPECT_EQ(preview.jumps, 1);
    EXPECT_NEAR(preview.pointInViewport(4, 0.4), 250, 1.0);
}

// ---- taps and editor jumps --------------------------------------------------------------------

TEST_F(SyncFixture, TapMovesCaretToLineAndLineToTop)
{
    preview.blocks[1] = {10, 13};
    sync.onPreviewTap(1, 0.75);
    EXPECT_EQ(editor.position, offsetOfLine(host.body, 13));
    EXPECT_EQ(editor.anchor, editor.position);
    EXPECT_EQ(editor.focused, 1);
    EXPECT_DOUBLE_EQ(editor.lineTop(13), editor.lineH);

    // Preview shown alone: taps do nothing.
    host.showEdit = false;
    sync.onPreviewTap(5, 0.5);
    EXPECT_EQ(editor.position, offsetOfLine(host.body, 13));
}

// One of the two editor jumps with its own retry limit.
struct RetryCase
{
    const char *name;
    bool lineEnd;
    int maxRetries;
};

class EditorJumpRetries : public SyncFixture, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(EditorJumpRetries, RetryEvery16msUpToTheLimit)
{
    const RetryCase c = GetParam();
    // Both jumps share the checks below and differ in where the caret lands and how the first try
    // is started.
    const auto jump = [&](int line) {
        if (c.lineEnd)
            sync.jumpEditorToLineEnd(line);
        else
            sync.jumpEditorToLine(line);
    };

    // No layout at all: the step runs once and then maxRetries times, 16 ms apart.
    editor.layout = false;
    jump(50);
    int runs = 0;
    while (sync.pendingStepCount() > 0 && runs < 200) {
        // Moves exactly to the next due step, so runs counts the steps and not the milliseconds.
        scheduler.advance(scheduler.nextDelay());
        ++runs;
    }
    // The line end jump waits a frame before its first try, which adds one step; the plain jump
    // tries at once inside the call.
    EXPECT_EQ(runs, c.maxRetries + (c.lineEnd ? 1 : 0));
    // Giving up must leave the editor alone: no focus is taken and nothing is scrolled.
    EXPECT_EQ(editor.focused, 0);
    EXPECT_EQ(editor.scrolls, 0);

    // Layout arrives during the retries: the jump lands.
    jump(50);
    // Still within the retries of both jumps, so the layout arrives while a step is waiting.
    scheduler.advance(PositionSync::frameMs + 3 * PositionSync::editorRetryMs);
    editor.layout = true;
    scheduler.runAll();
    EXPECT_EQ(editor.focused, 1);
    EXPECT_DOUBLE_EQ(editor.lineTop(50), editor.lineH);
    const int line50 = offsetOfLine(host.body, 50);
    EXPECT_EQ(editor.position, c.lineEnd ? line50 + int(QStringLiteral("line 50").size()) : line50);
}

INSTANTIATE_TEST_SUITE_P(PositionSync, EditorJumpRetries,
                         ::testing::Values(RetryCase{"line", false, PositionSync::lineJumpRetries},
                                           RetryCase{"lineEnd", true, PositionSync::lineEndJumpRetries}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SyncFixture, LineEndJumpHoldsTheLineAtTopForFourFrames)
{
    sync.jumpEditorToLineEnd(30);
    scheduler.advance(PositionSync::frameMs);
    EXPECT_DOUBLE_EQ(editor.lineTop(30), editor.lineH);
    // Something else scrolls in between (late layout): the next frames put the line back.
    editor.offset = 0;
    scheduler.advance(PositionSync::frameMs);
    EXPECT_DOUBLE_EQ(editor.lineTop(30), editor.lineH);
    const int scrolls = editor.scrolls;
    scheduler.runAll();
    // The first placing is followed by four repeats, one of which ran above, so three remain. They
    // scroll even if the line is already in place.
    EXPECT_EQ(editor.scrolls - scrolls, 3);
}

TEST_F(SyncFixture, RangeIntoViewCentresAndRepeats)
{
    sync.scrollRangeIntoView(offsetOfLine(host.body, 70), 4);
    scheduler.advance(PositionSync::frameMs);
    EXPECT_NEAR(editor.lineTop(70) + editor.lineH / 2, editor.viewportH / 2, 0.01);
    scheduler.runAll();
    // Already centred: the four repeats do not scroll again.
    EXPECT_EQ(editor.scrolls, 1);

    // A range near the centre does not scroll at all.
    editor.scrolls = 0;
    // The empty range two units further on is in the same line, which is already centred.
    sync.scrollRangeIntoView(offsetOfLine(host.body, 70) + 2, 0);
    scheduler.runAll();
    EXPECT_EQ(editor.scrolls, 0);
}

TEST_F(SyncFixture, EnsureCaretVisibleKeepsAMargin)
{
    editor.offset = 100;
    editor.setSelection(offsetOfLine(host.body, 33), offsetOfLine(host.body, 33));
    sync.ensureCaretVisible();
    // Line 33 spans 560..580 in the viewport; its bottom must stay 24 above 600.
    EXPECT_DOUBLE_EQ(editor.offset, 104);
    // With a layout the caret is handled inside the call, and the content limit is applied right
    // after.
    EXPECT_EQ(host.clamps, 1);

    // Without layout: 20 retries, then the content limit still runs.
    editor.layout = false;
    sync.ensureCaretVisible();
    scheduler.runAll();
    EXPECT_EQ(host.clamps, 2);
}

// ---- switching between editing and preview ----------------------------------------------------

TEST_F(SyncFixture, WideEditorToPreviewShowsTheHeadingAboveTheCaret)
{
    host.showPreview = false;
    host.headings = {0, 20, 50};
    caretAtLine(23);
    sync.togglePreviewMode();
    EXPECT_TRUE(host.showPreview);
    EXPECT_FALSE(host.showEdit);
    scheduler.runAll();
    EXPECT_DOUBLE_EQ(preview.offset, preview.topOf(2));

    // And back: the heading of the block at the top, caret at the end of its line, one line
    // below the top of the editor.
    sync.togglePreviewMode();
    EXPECT_TRUE(host.showEdit);
    scheduler.runAll();
    EXPECT_EQ(editor.position, offsetOfLine(host.body, 20) + int(QStringLiteral("line 20").size()));
    EXPECT_DOUBLE_EQ(editor.lineTop(20), editor.lineH);
    // Each toggle reaches the host exactly once, although the scrolling waits for later frames.
    EXPECT_EQ(host.switches, 2);
}

TEST_F(SyncFixture, NarrowSwitchUsesTheCaretLineWithoutHeadings)
{
    host.wide = false;
    host.previewMode = false;
    caretAtLine(64);
    sync.togglePreviewMode();
    EXPECT_TRUE(host.previewMode);
    scheduler.runAll();
    EXPECT_NEAR(preview.pointInViewport(6, 0.4), 0, 1.0);

    // Back without a heading: the editor stays where it was.
    const double before = editor.offset;
    sync.togglePreviewMode();
    scheduler.runAll();
    EXPECT_FALSE(host.previewMode);
    EXPECT_DOUBLE_EQ(editor.offset, before);
}

TEST_F(SyncFixture, SplitViewSwitchOnlySaves)
{
    host.headings = {0};
    caretAtLine(50);
    sync.togglePreviewMode();
    scheduler.runAll();
    // The host is still told, since its switch does work in split view too, but both panes keep
    // their offsets.
    EXPECT_EQ(host.switches, 1);
    EXPECT_EQ(preview.jumps + preview.scrolls, 0);
    EXPECT_EQ(editor.scrolls, 0);
}

// ---- opening at a line ------------------------------------------------------------------------

TEST_F(SyncFixture, PendingLineSelectsTheFirstKeywordOnTheLine)
{
    // Editor and host must get the same new text, or the offsets below would not fit.
    host.body = editor.m_text = QStringLiteral("alpha\nbeta gamma Beta beta\nend");
    preview.blocks = {{0, 2}};
    preview.heights = {100};
    sync.jumpToPendingLine(1, {QString(), QStringLiteral("Beta"), QStringLiteral("beta")});
    scheduler.runAll();
    EXPECT_EQ(editor.anchor, 17);
    EXPECT_EQ(editor.position, 21);
    EXPECT_EQ(host.editorHit, 17);
    EXPECT_EQ(host.previewHitLines, QList<int>{1});

    // A line beyond the text puts the caret at its end.
    sync.jumpToPendingLine(9, {});
    scheduler.runAll();
    EXPECT_EQ(editor.position, int(host.body.size()));
    EXPECT_EQ(editor.anchor, editor.position);
}

TEST_F(SyncFixture, PendingLineWaitsForTheEditorUpToTwentyTimes)
{
    editor.attached = false;
    host.showPreview = false;
    sync.jumpToPendingLine(40, {});
    // The first try comes after one frame and is not counted as a retry.
    scheduler.advance(PositionSync::frameMs);
    int retries = 0;
    while (sync.pendingStepCount() > 0 && retries < 100) {
        EXPECT_EQ(scheduler.nextDelay(), PositionSync::pendingLineRetryMs);
        scheduler.advance(PositionSync::pendingLineRetryMs);
        ++retries;
    }
    EXPECT_EQ(retries, PositionSync::pendingLineRetries);
    // After the last retry the jump is dropped without touching the selection.
    EXPECT_EQ(editor.position, 0);
}

TEST_F(SyncFixture, PendingLineScrollsThePreviewOnlyToAHeading)
{
    host.showEdit = false;
    host.headings = {30};
    sync.jumpToPendingLine(35, {});
    scheduler.runAll();
    EXPECT_EQ(preview.jumps + preview.scrolls, 0);
    sync.jumpToPendingLine(30, {});
    scheduler.runAll();
    EXPECT_DOUBLE_EQ(preview.offset, preview.topOf(3));
}

TEST_F(SyncFixture, CloseCancelsEveryPendingStep)
{
    editor.layout = false;
    preview.attached = false;
    caretAtLine(40);
    sync.schedulePreviewFollow();
    sync.requestPreviewScroll(50, 0);
    sync.jumpEditorToLineEnd(10);
    sync.scrollRangeIntoView(5, 1);
    sync.ensureCaretVisible();
    EXPECT_GT(sync.pendingStepCount(), 0);
    sync.close();
    EXPECT_EQ(sync.pendingStepCount(), 0);
    // The callbacks must be gone from the scheduler too, not just from the controller's own count.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    // Layout and attachment return, so a step left behind would now succeed and show up in the
    // counters.
    editor.layout = true;
    preview.attached = true;
    scheduler.runAll();
    EXPECT_EQ(editor.scrolls + preview.jumps + preview.scrolls, 0);
    // After close a new request is ignored and puts nothing on the scheduler.
    sync.requestPreviewScroll(50, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(SyncFixture, ClosedControllerStopsPendingSteps)
{
    editor.layout = false;
    sync.jumpEditorToLineEnd(10);
    scheduler.advance(PositionSync::frameMs + 2 * PositionSync::editorRetryMs);
    // Here close is not called: the waiting step itself has to ask the host. The layout is back as
    // well, so the closed flag is what stops the jump.
    host.closed = true;
    editor.layout = true;
    scheduler.runAll();
    EXPECT_EQ(editor.scrolls, 0);
    EXPECT_EQ(editor.focused, 0);
}

TEST_F(SyncFixture, VisibleLinesComeFromThePreviewElseTheEditor)
{
    preview.offset = 300;  // block 1 partly, 2 and 3; block 4 starts at the bottom edge
    EXPECT_EQ(sync.firstVisibleLine(), 10);
    EXPECT_EQ(sync.lastVisibleLine(), 39);
    host.showPreview = false;
    editor.offset = 410;
    EXPECT_EQ(sync.firstVisibleLine(), 20);
    EXPECT_EQ(sync.lastVisibleLine(), 50);
    editor.offset = 5000;
    EXPECT_EQ(sync.firstVisibleLine(), 99);
}

}  // namespace
