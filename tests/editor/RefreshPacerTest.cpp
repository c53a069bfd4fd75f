/*
 * Checks when the preview is rendered by moving a virtual clock by hand and counting the calls the
 * pacer makes back into the fixture. An edit enters as markStale followed by onCaretMoved; the
 * render then comes at once for a big change, after a short delay for a line change, or after a
 * longer idle pause. Visibility and split view are plain fields read through callbacks, so a test
 * can flip them in the middle of a wait.
 */
#include "editor/RefreshPacer.h"
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace {

class RefreshPacerTest : public ::testing::Test
{
protected:
    VirtualScheduler clock;
    bool visible = true;
    bool split = false;
    int renders = 0;
    int follows = 0;
    // Has to stay below the clock, which it is built with: members are built top down and
    // destroyed in reverse.
    RefreshPacer pacer{clock,
                       {[this]() { return visible; }, [this]() { return split; }, [this]() { ++renders; },
                        [this]() { ++follows; }}};

    void SetUp() override { pacer.setCaretLine(0); }

    // A typed unit on the given line.
    void typeOn(int line, bool big = false)
    {
        // Stale comes first, because a caret move over a fresh preview just follows and starts no
        // render.
        pacer.markStale();
        pacer.onCaretMoved(big, line, true);
    }
};

TEST_F(RefreshPacerTest, TypingOnOneLineRendersAfterTheIdlePause)
{
    typeOn(0);
    clock.advance(1000);
    typeOn(0);
    // The second change came at 1000, so the wait now ends at 2500 instead of 1500; this step
    // stops at 2499.
    clock.advance(1499);
    EXPECT_EQ(renders, 0) << "each change restarts the idle wait";
    clock.advance(1);
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(pacer.isStale());
}

TEST_F(RefreshPacerTest, LineChangeRendersAfterTheShortDelay)
{
    typeOn(0);
    typeOn(1);
    clock.advance(119);
    EXPECT_EQ(renders, 0);
    clock.advance(1);
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(pacer.isIdlePending()) << "rendering cancels the idle wait";
    clock.advance(5000);
    EXPECT_EQ(renders, 1);
}

TEST_F(RefreshPacerTest, BigChangeRendersAtOnce)
{
    typeOn(0, true);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(RefreshPacerTest, HiddenPreviewNeverRenders)
{
    visible = false;
    typeOn(3);
    typeOn(3, true);
    clock.advance(5000);
    pacer.refreshIfStale();
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(pacer.isStale());
    visible = true;
    pacer.refreshIfStale();
    EXPECT_EQ(renders, 1);
}

TEST_F(RefreshPacerTest, PreviewHiddenBeforeTheDelayEndsSkipsTheRender)
{
    typeOn(2);
    visible = false;
    // Passes the 120 mark of the line change, where the preview is found hidden and the text stays
    // stale for a later refresh.
    clock.advance(200);
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(pacer.isStale());
}

TEST_F(RefreshPacerTest, CaretMovesFollowThePreviewOnlyWhenFresh)
{
    pacer.onCaretMoved(false, 4, true);
    EXPECT_EQ(follows, 1);
    pacer.onCaretMoved(false, 4, true);
    EXPECT_EQ(follows, 1) << "same line";
    pacer.onCaretMoved(false, 5, false);
    EXPECT_EQ(follows, 1) << "a range is no caret";
    pacer.onCaretMoved(false, std::nullopt, false);
    EXPECT_EQ(pacer.caretLine(), 5) << "no selection keeps the held line";
    EXPECT_EQ(renders, 0);
}

TEST_F(RefreshPacerTest, SplitViewFollowsAfterRenderUnlessTheMoveIsProgrammatic)
{
    split = true;
    pacer.markStale();
    pacer.onCaretMoved(true, 0, true);
    EXPECT_TRUE(pacer.followAfterRender());
    EXPECT_EQ(follows, 1);
    pacer.markStale();
    pacer.onCaretMoved(true, 9, true, true);
    EXPECT_FALSE(pacer.followAfterRender());
    EXPECT_EQ(follows, 1);
    EXPECT_EQ(renders, 2);
}

TEST_F(RefreshPacerTest, CloseCancelsEverything)
{
    typeOn(0);
    typeOn(1);
    pacer.close();
    clock.advance(5000);
    pacer.refreshIfStale();
    pacer.scheduleRefresh(true);
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(clock.pendingCount(), 0);
}

} // namespace
