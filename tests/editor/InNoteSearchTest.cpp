/*
 * Pins down keyword search, find and replace inside a note at two levels. Free functions over
 * plain strings come first: next and previous hit, the preview index of an editor hit, and the
 * replace-all edit. The rest drives an InNoteSearch built on the fixture's controller, with a view
 * of lambdas that record scroll requests and serve preview geometry held in the fixture. Deferred
 * preview work runs when a test calls clock.runAll(), so assertions before that call see the state
 * before the frame. In marked texts « » enclose the selection and | is the caret.
 */
#include "editor/InNoteSearch.h"

#include "EditorCommandFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(KeywordHits, EarliestWinsAndTiesGoToTheFirstKeyword)
{
    // The hits start at 1 and 5. Both keywords match at each of them, so the order of the list
    // decides whether the hit is 2 or 3 long.
    const QString text = QStringLiteral("xabc abc");
    const QStringList shortFirst{QStringLiteral("ab"), QStringLiteral("abc")};
    const QStringList longFirst{QStringLiteral("abc"), QStringLiteral("ab")};
    EXPECT_EQ(nextKeywordHit(text, shortFirst, 0), (KeywordHit{1, 2}));
    EXPECT_EQ(nextKeywordHit(text, longFirst, 0), (KeywordHit{1, 3}));
    EXPECT_EQ(previousKeywordHit(text, longFirst, 7), (KeywordHit{5, 3}));
    // The offset bounds where a hit may start: going back from 4 passes over the one at 5 and
    // gives 1. Likewise, going forward from 6 finds nothing, as the last start is 5.
    EXPECT_EQ(previousKeywordHit(text, shortFirst, 4), (KeywordHit{1, 2}));
    EXPECT_FALSE(previousKeywordHit(text, shortFirst, -1).has_value());
    EXPECT_FALSE(nextKeywordHit(text, shortFirst, 6).has_value());
    EXPECT_FALSE(nextKeywordHit(text, shortFirst, 100).has_value());
    // A keyword longer than what is left of the text is no hit, not a crash.
    EXPECT_FALSE(previousKeywordHit(QStringLiteral("ab"), {QStringLiteral("abc")}, 5).has_value());
}

TEST(KeywordHits, PreviewIndexOfAnEditorHit)
{
    // The preview counts non-overlapping hits: "aa" in "aaaa" at 0 and 2 only.
    const QStringList keywords{QStringLiteral("aa")};
    EXPECT_EQ(previewHitIndexFor(QStringLiteral("aaaa"), keywords, 0), 0);
    // The editor can stand on the overlapping hit at 1, which the preview does not count. It maps
    // to the last counted hit at or before it, index 0.
    EXPECT_EQ(previewHitIndexFor(QStringLiteral("aaaa"), keywords, 1), 0);
    EXPECT_EQ(previewHitIndexFor(QStringLiteral("aaaa"), keywords, 2), 1);
    // Here the counted hits are at 1 and 3. An offset before the first one still gives index 0,
    // not -1.
    EXPECT_EQ(previewHitIndexFor(QStringLiteral("xaaaa"), keywords, 0), 0);
}

struct ReplaceAllCase
{
    const char *name;
    const char *before;  // "|" the caret
    const char *find;
    const char *replacement;
    const char *after;   // null: nothing replaced
};

// Hits are consumed from left to right without overlap: in "aaa" the first two letters become "b"
// and the third stays. Replaced text is not searched again, so "a" to "aa" ends. A caret behind a
// hit shifts with the length change: in "xx ab y|y" it moves from 7 to 9. A caret inside a hit, as
// in "a<b|c>d", ends where the removed text was, at 1.
const ReplaceAllCase kReplaceAllCases[] = {
    {"OverlappingLeftToRight", "aaa|", "aa", "b", "ba|"},
    {"OverlappingEvenRun", "|aaaa", "aa", "b", "|bb"},
    {"Adjacent", "abab|", "ab", "x", "xx|"},
    {"ReplacementHoldsTheFindText", "a-a|", "a", "aa", "aa-aa|"},
    {"CaretAfterLongerReplacement", "xx ab y|y", "ab", "abcd", "xx abcd y|y"},
    {"CaretInsideAHit", "a<b|c>d", "<bc>", "", "a|d"},
    {"CaretBeforeHits", "|cat cat", "cat", "dog", "|dog dog"},
    {"ExactCaseOnly", "Cat cat|", "cat", "dog", "Cat dog|"},
    {"Absent", "abc|", "x", "y", nullptr},
    {"EmptyFind", "abc|", "", "y", nullptr},
};

class ReplaceAllEditTest : public ::testing::TestWithParam<ReplaceAllCase>
{
};

TEST_P(ReplaceAllEditTest, ReplacesLiterally)
{
    const ReplaceAllCase &c = GetParam();
    const std::optional<EditorValue> edited = replaceAllEdit(markedValue(QString::fromUtf8(c.before)),
                                                             QString::fromUtf8(c.find), QString::fromUtf8(c.replacement));
    // A null expectation means the function must return no value at all, which differs from
    // returning the text unchanged.
    if (!c.after) {
        EXPECT_FALSE(edited.has_value());
        return;
    }
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(marked(*edited), QString::fromUtf8(c.after));
}

INSTANTIATE_TEST_SUITE_P(Texts, ReplaceAllEditTest, ::testing::ValuesIn(kReplaceAllCases),
                         [](const auto &info) { return std::string(info.param.name); });

// On the controller ------------------------------------------------------------------------

class InNoteSearchTest : public EditorCommandFixture
{
protected:
    // The base set-up runs first because the search is constructed from the controller and toast
    // sink that the base fixture provides. The lambdas capture this, so a test can change the
    // geometry fields after set-up and the search sees the new values at its next call.
    void SetUp() override
    {
        EditorCommandFixture::SetUp();
        InNoteSearchView view;
        view.scrollRangeIntoView = [this](int offset, int length) { editorScrolls.append({offset, length}); };
        view.requestPreviewScroll = [this](int line, double alignment) { previewScrolls.append({line, alignment}); };
        view.scrollPreviewBy = [this](double pixels) { previewDeltas.append(pixels); };
        view.hitBlocks = [this]() { return hitBlocks; };
        // A block outside the table gives -1, so a test that renders more blocks must extend
        // blockLines too.
        view.blockFirstLine = [this](int block) { return block >= 0 && block < blockLines.size() ? blockLines[block] : -1; };
        view.currentHitTop = [this]() -> std::optional<double> {
            // Stands for a preview that is not laid out yet: each call uses up one unit of the
            // counter and returns no position. With the counter at 2, the third call is the first
            // to return hitTop.
            if (framesUntilLaidOut > 0) {
                --framesUntilLaidOut;
                return std::nullopt;
            }
            return hitTop;
        };
        // The middle of the viewport is therefore at 200, and the default hitTop of 300 lies 100
        // below it.
        view.previewViewportHeight = []() { return 400.0; };
        search = std::make_unique<InNoteSearch>(*controller, clock, toastSink(), view);
    }

    // The preview as the renderer leaves it: hit count and the block of each hit.
    void rendered(QList<int> blocks)
    {
        // The blocks are stored before the count is announced, so a reaction to the new count
        // already reads the matching list.
        hitBlocks = std::move(blocks);
        controller->setPreviewHitCount(int(hitBlocks.size()));
    }

    // Returns the selection start after each step. The hit selected before the call is not in the
    // list, and a step that finds nothing repeats the previous start.
    QList<int> stepForward(int steps)
    {
        QList<int> starts;
        for (int i = 0; i < steps; ++i) {
            search->searchNext();
            starts.append(selection().start());
        }
        return starts;
    }

    std::unique_ptr<InNoteSearch> search;
    QList<QPair<int, int>> editorScrolls;
    // Pairs of source line and alignment. The tests expect 0.5 for a search hit and 0.0 for a
    // heading.
    QList<QPair<int, double>> previewScrolls;
    QList<double> previewDeltas;
    QList<int> hitBlocks;
    QList<int> blockLines{0, 2, 5};
    int framesUntilLaidOut = 0;
    double hitTop = 300;
};

TEST_F(InNoteSearchTest, StepsThroughEveryKeywordInTextOrderAndWraps)
{
    load(QStringLiteral("foo bar\nfoo xbar"));
    const int revision = controller->searchRevision.get();
    // The extra blanks must not produce empty keywords: the query splits into exactly "foo" and
    // "bar".
    search->startSearch(QStringLiteral("  foo   bar "));
    EXPECT_TRUE(controller->searchOn.get());
    EXPECT_EQ(search->source(), DiarySearchSource::inEditor);
    EXPECT_EQ(controller->searchRevision.get(), revision + 1);
    EXPECT_EQ(search->keywords(), (QStringList{QStringLiteral("foo"), QStringLiteral("bar")}));
    EXPECT_EQ(current(), QStringLiteral("«foo» bar\nfoo xbar"));
    // Starting the search already selected the hit at 0, so the first step goes to 4. The hit at
    // 13 lies inside "xbar", which shows that keywords match within words. The fourth step wraps
    // to 0 and causes the single notice.
    EXPECT_EQ(stepForward(4), (QList<int>{4, 8, 13, 0}));
    EXPECT_EQ(selectedText(), QStringLiteral("foo"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].title, QStringLiteral("搜索"));
    EXPECT_EQ(toasts[0].message, QStringLiteral("已到最后一个匹配，从头继续"));
    EXPECT_EQ(toasts[0].durationMs, 1000);
    EXPECT_EQ(editorScrolls.last(), (QPair<int, int>{0, 3}));
    EXPECT_TRUE(previewScrolls.isEmpty()) << "no preview in the narrow editor";
}

TEST_F(InNoteSearchTest, BackwardsFromTheEndAndWrapAtTheFirstHit)
{
    load(QStringLiteral("ab ab ab"));
    search->startSearch(QStringLiteral("ab"));
    EXPECT_EQ(selection().start(), 0);
    // The search starts on the first of the hits at 0, 3 and 6, so the first step back wraps at
    // once. The two steps after it stay inside the text and must add no notice.
    search->searchPrevious();
    EXPECT_EQ(selection().start(), 6);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].message, QStringLiteral("已到第一个匹配，从末尾继续"));
    search->searchPrevious();
    EXPECT_EQ(selection().start(), 3);
    search->searchPrevious();
    EXPECT_EQ(selection().start(), 0);
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(InNoteSearchTest, LoneHitWrapsOntoItselfAndMissesAreReported)
{
    load(QStringLiteral("one hit"));
    search->startSearch(QStringLiteral("hit"));
    // The lone hit is already current, so looking behind it finds nothing and the wrap returns to
    // the same place. That counts as a wrap and is announced, not reported as a miss.
    search->searchNext();
    EXPECT_EQ(current(), QStringLiteral("one «hit»"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].message, QStringLiteral("已到最后一个匹配，从头继续"));

    search->startSearch(QStringLiteral("zzz"));
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[1].title, QStringLiteral("未找到"));
    EXPECT_EQ(toasts[1].message, QStringLiteral("没有找到匹配的关键字"));
    // A failed start and a failed step have different messages. The keywords stay set after the
    // miss, which is why each step still reports.
    search->searchNext();
    search->searchPrevious();
    ASSERT_EQ(toasts.size(), 4);
    EXPECT_EQ(toasts[2].message, QStringLiteral("没有更多匹配"));
    EXPECT_EQ(toasts[3].message, QStringLiteral("没有更多匹配"));

    // A blank query starts nothing.
    search->startSearch(QStringLiteral("   "));
    // The earlier query survives, so a blank one neither replaces nor ends the running search.
    EXPECT_EQ(search->query(), QStringLiteral("zzz"));
}

TEST_F(InNoteSearchTest, StaleHitAfterTheTextShrankIsHeldInTheText)
{
    load(QStringLiteral("xx ab ab"));
    search->startSearch(QStringLiteral("ab"));
    search->searchNext();
    EXPECT_EQ(search->editorHit(), 6);
    // The remembered hit was at 6, but the new text is two characters long. Stepping must cope
    // with an offset past the end and still reach the hit at 0.
    load(QStringLiteral("ab"));
    search->searchPrevious();
    EXPECT_EQ(current(), QStringLiteral("«ab»"));
    // The same from far outside and in the other direction: nothing lies after 50, so the step
    // wraps to 0.
    search->setEditorHit(50);
    search->searchNext();
    EXPECT_EQ(current(), QStringLiteral("«ab»"));
}

TEST_F(InNoteSearchTest, SplitViewKeepsThePreviewHitInStep)
{
    controller->setWideLayout(true);
    ASSERT_TRUE(controller->isSplitView());
    // The editor steps through overlapping hits at 0, 1, 2 and 5, while the preview counts those
    // at 0, 2 and 5. Four editor positions therefore map to the preview indexes 0, 0, 1 and 2.
    load(QStringLiteral("aaaa\naa"));
    search->startSearch(QStringLiteral("aa"));
    EXPECT_EQ(controller->previewHit.get(), 0);
    search->searchNext();  // editor hit at 1: the preview has none there, its hit at 0 stays current
    EXPECT_EQ(search->editorHit(), 1);
    EXPECT_EQ(controller->previewHit.get(), 0);
    search->searchNext();
    EXPECT_EQ(controller->previewHit.get(), 1);
    search->searchNext();
    EXPECT_EQ(search->editorHit(), 5);
    EXPECT_EQ(controller->previewHit.get(), 2);
    EXPECT_EQ(previewScrolls.last(), (QPair<int, double>{1, 0.5})) << "the line of the editor hit";
}

TEST_F(InNoteSearchTest, PreviewOnlySearchMovesTheHighlightAndCentresIt)
{
    controller->previewMode.set(true);
    load(QStringLiteral("a\n\nb a\n\n\na"));
    search->startSearch(QStringLiteral("a"));
    EXPECT_EQ(controller->previewHit.get(), 0);
    EXPECT_EQ(current(), QStringLiteral("a\n\nb a\n\n\na")) << "the editor selection is not touched";
    // One hit in each of the three blocks. Until this call the search has no rendered hits to
    // scroll to.
    rendered({0, 1, 2});
    // Two position queries come back empty, so the search has to ask again on later frames. The
    // correction is then 300 - 400 / 2 = 100 pixels.
    framesUntilLaidOut = 2;
    clock.runAll();
    EXPECT_EQ(previewScrolls, (QList<QPair<int, double>>{{0, 0.5}}));
    EXPECT_EQ(previewDeltas, (QList<double>{100.0})) << "the hit's top moved to the middle once laid out";

    search->searchNext();
    search->searchNext();
    EXPECT_EQ(controller->previewHit.get(), 2);
    // Hit 2 is in block 2, whose first line is 5 in blockLines. The scroll target comes from the
    // block, not from an offset in the editor text.
    EXPECT_EQ(previewScrolls.last(), (QPair<int, double>{5, 0.5}));
    search->searchNext();
    EXPECT_EQ(controller->previewHit.get(), 0);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].message, QStringLiteral("已到最后一个匹配，从头继续"));
    // Stepping back from the first hit wraps to the last, index 2, with its own notice. The step
    // after that is an ordinary one to 1.
    search->searchPrevious();
    EXPECT_EQ(controller->previewHit.get(), 2);
    EXPECT_EQ(toasts.last().message, QStringLiteral("已到第一个匹配，从末尾继续"));
    search->searchPrevious();
    EXPECT_EQ(controller->previewHit.get(), 1);
}

TEST_F(InNoteSearchTest, PreviewWithoutHitsSaysSoAfterTheFrame)
{
    controller->previewMode.set(true);
    load(QStringLiteral("text"));
    search->startSearch(QStringLiteral("zzz"));
    rendered({});
    // An empty render alone must not raise the notice; it is held back until the scheduled frame
    // has run.
    EXPECT_TRUE(toasts.isEmpty());
    clock.runAll();
    EXPECT_EQ(controller->previewHit.get(), -1);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].message, QStringLiteral("没有找到匹配的关键字"));

    // From a route line: no notice, the preview goes to a heading on exactly that line.
    load(QStringLiteral("x\n# Head"));
    controller->refreshOutline();
    search->highlightPreviewHits(1);
    clock.runAll();
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(previewScrolls.last(), (QPair<int, double>{1, 0.0}));
}

TEST_F(InNoteSearchTest, EndSearchClearsEverything)
{
    load(QStringLiteral("abc abc"));
    search->startSearch(QStringLiteral("abc"));
    controller->setPreviewHitCount(2);
    // Read after the search has started, so the later comparison measures the one increment made
    // by ending it.
    const int revision = controller->searchRevision.get();
    search->endSearch();
    EXPECT_FALSE(controller->searchOn.get());
    EXPECT_FALSE(search->query().has_value());
    EXPECT_EQ(search->source(), DiarySearchSource::none);
    EXPECT_EQ(search->editorHit(), -1);
    EXPECT_EQ(controller->previewHit.get(), -1);
    EXPECT_EQ(controller->previewHitCount(), 0);
    EXPECT_EQ(controller->searchRevision.get(), revision + 1);
    search->searchNext();
    // Ending a search drops the hit but leaves the editor selection as it was.
    EXPECT_EQ(current(), QStringLiteral("«abc» abc")) << "no keywords: nothing moves";
}

TEST_F(InNoteSearchTest, FindFromTheSelectionWithWrapAndNoMessage)
{
    controller->previewMode.set(true);
    loadMarked(QStringLiteral("a.b a.b|"));
    // This find works from the selection and not from the keyword search, so startSearch is not
    // needed. The caret at 7 has nothing after it, and the first call wraps to 0.
    search->findNext(QStringLiteral("a.b"));
    EXPECT_FALSE(controller->previewMode.get()) << "the editor is shown";
    EXPECT_EQ(current(), QStringLiteral("«a.b» a.b")) << "literal, wrapped to the start";
    search->findNext(QStringLiteral("a.b"));
    EXPECT_EQ(current(), QStringLiteral("a.b «a.b»"));
    search->findPrevious(QStringLiteral("a.b"));
    EXPECT_EQ(current(), QStringLiteral("«a.b» a.b"));
    // The selection is at the start again, so the step back wraps to the hit at 4. Unlike the
    // keyword search, these wraps show no notice.
    search->findPrevious(QStringLiteral("a.b"));
    EXPECT_EQ(current(), QStringLiteral("a.b «a.b»"));
    search->findNext(QStringLiteral("axb"));
    // Neither an absent nor an empty find text may move the selection.
    search->findNext(QString());
    EXPECT_EQ(current(), QStringLiteral("a.b «a.b»"));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(InNoteSearchTest, ReplaceCurrentOnlyWhenTheSelectionIsTheFindText)
{
    loadMarked(QStringLiteral("«a» a"));
    // The text becomes "aa a" and the search goes on behind the inserted text, at 2, so it selects
    // the "a" at 3. Going on from the start of the insertion would select the replacement itself.
    search->replaceCurrent(QStringLiteral("a"), QStringLiteral("aa"));
    EXPECT_EQ(current(), QStringLiteral("aa «a»")) << "replaced, then on to the next one";
    search->replaceCurrent(QStringLiteral("a"), QStringLiteral("aa"));
    EXPECT_EQ(current(), QStringLiteral("«a»a aa")) << "wraps after the replacement";

    loadMarked(QStringLiteral("«ab» a"));
    // The selection "ab" only begins with the find text, so nothing is replaced. The search moves
    // past the selection to the "a" at 3, and no undo step is made.
    search->replaceCurrent(QStringLiteral("a"), QStringLiteral("X"));
    EXPECT_EQ(current(), QStringLiteral("ab «a»")) << "a different selection only moves on";
    EXPECT_FALSE(controller->canUndo.get());

    loadMarked(QStringLiteral("x «a» a"));
    type(QStringLiteral("x a ab"));  // typing still waiting for its snapshot
    // Selects the middle "a" of "x a ab", so the replacement has a match to act on while the
    // typing is pending.
    select(2, 3);
    search->replaceCurrent(QStringLiteral("a"), QStringLiteral("Z"));
    EXPECT_EQ(text(), QStringLiteral("x Z ab"));
    // The pending typing needs its own undo step before the replacement is applied. Otherwise this
    // undo would go back past "x a ab" to the loaded "x a a".
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(text(), QStringLiteral("x a ab")) << "the replacement alone is undone";
}

TEST_F(InNoteSearchTest, ReplaceAllIsOneUndoStep)
{
    loadMarked(QStringLiteral("aaa aa|"));
    type(QStringLiteral("aaa aab"));
    // "aaa" becomes "ba" and "aab" becomes "bb", two replacements in one edit.
    search->replaceAll(QStringLiteral("aa"), QStringLiteral("b"));
    EXPECT_EQ(current(), QStringLiteral("ba bb|"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].title, QStringLiteral("替换完毕"));
    EXPECT_EQ(toasts[0].message, QStringLiteral("已全部替换"));
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(text(), QStringLiteral("aaa aab")) << "every occurrence back at once, the typing kept";
    // The second undo removes the typed "b". This shows that the typing was recorded separately,
    // ahead of the replacement.
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(text(), QStringLiteral("aaa aa"));

    search->replaceAll(QStringLiteral("zz"), QStringLiteral("b"));
    EXPECT_EQ(text(), QStringLiteral("aaa aa"));
    EXPECT_EQ(toasts.size(), 1) << "nothing to replace: no notice";
}

TEST_F(InNoteSearchTest, TakesOverTheHomeSearchOfAnOpenedNote)
{
    Note note;
    note.content = QStringLiteral("alpha beta");
    note.title = QStringLiteral("alpha beta");
    note.notebookId = kDefaultNotebookId;
    QFuture<bool> opened = controller->openNote(std::nullopt, true, note, false, 0, QStringLiteral("beta alpha"));
    // Opening is asynchronous, and the query handed to openNote is checked only once the future
    // has delivered true.
    ASSERT_TRUE(awaitFuture(opened));
    EXPECT_EQ(search->source(), DiarySearchSource::fromHome);
    EXPECT_EQ(search->query(), QStringLiteral("beta alpha"));
    // With the preview off, the steps below act on the editor hit and not on the preview
    // highlight.
    controller->previewMode.set(false);
    search->setEditorHit(6);  // the jump selected "beta"
    // "beta" at 6 is the last hit in the text, although it is the first keyword of the query. The
    // step therefore wraps to "alpha" at 0: position decides the order, not the place in the
    // query.
    search->searchNext();
    EXPECT_EQ(search->editorHit(), 0);
    EXPECT_EQ(toasts.size(), 1) << "wrapped";
}

} // namespace
