/*
 * Tests the merge mode that walks through lines starting with "#++" or "#--" and keeps or drops
 * each one. The free functions that find markers are checked first on plain strings. A table then
 * runs single resolve steps, and the last group drives whole sessions of start, resolve, skip,
 * revert and close. Texts are written with "|" for the caret and «» for the selection, so one
 * string comparison covers both text and selection. Toasts and scroll requests are collected in
 * lists and checked there.
 */
#include "editor/ConflictMergeMode.h"

#include "EditorCommandFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ConflictMarkers, OnlyAtTheVeryStartOfALine)
{
    // The lines start at offsets 0, 5, 12, 17 and 21. Only those at 12 and 21 begin with a full
    // marker.
    const QString text = QStringLiteral("a#++\n  #++b\n#--c\n#+x\n#++++d");
    EXPECT_EQ(conflictMarkerAt(text, 12), (ConflictMarker{12, QStringLiteral("#--"), false}));
    EXPECT_FALSE(conflictMarkerAt(text, 5).has_value()) << "after leading blanks";
    // "#+x" has only two of the three marker characters.
    EXPECT_FALSE(conflictMarkerAt(text, 17).has_value());
    // The last field is true for "#++" and false for "#--". The extra "++" after the marker
    // belongs to the line's text.
    EXPECT_EQ(conflictMarkerAt(text, 21), (ConflictMarker{21, QStringLiteral("#++"), true}));
    // A text shorter than a marker must give no result instead of being read past its end.
    EXPECT_FALSE(conflictMarkerAt(QStringLiteral("#+"), 0).has_value());

    // From inside a line, that line's marker does not count.
    EXPECT_EQ(nextConflictMarkerFrom(text, 0)->offset, 12) << "a marker in the middle of line 0 is text";
    EXPECT_EQ(nextConflictMarkerFrom(text, 12)->offset, 12);
    // Offset 13 is one character into the "#--c" line, so the search goes on to the next line
    // start that has a marker, 21.
    EXPECT_EQ(nextConflictMarkerFrom(text, 13)->offset, 21);
    EXPECT_FALSE(nextConflictMarkerFrom(text, 22).has_value());
    // A negative offset searches from the start of the text, and one past the end finds nothing.
    EXPECT_EQ(nextConflictMarkerFrom(text, -5)->offset, 12);
    EXPECT_FALSE(nextConflictMarkerFrom(text, 1000).has_value());
}

// Accepting keeps a "#++" line and drops a "#--" line; rejecting does the opposite. A kept line
// loses just its three marker characters.
struct ResolveCase
{
    const char *name;
    const char *before;  // "|" the caret
    bool accept;
    const char *after;   // the text after the step, with the next marker selected as «»
    bool done;           // no marker left: the completion toast
};

// A dropped line takes one line break with it, so no empty line stays behind: the one after it
// ("a\n#--b\nc" becomes "a\nc") or, on the last line, the one before it ("a\n#--b" becomes "a").
// The next marker is looked for after the resolved line first, and the search wraps to the top
// only when none follows.
const ResolveCase kResolveCases[] = {
    {"AcceptLocalKeepsLine", "|#++x", true, "x", true},
    {"RejectLocalDropsLine", "|#++x", false, "", true},
    {"AcceptServerDropsLine", "|#--x", true, "", true},
    {"RejectServerKeepsLine", "|#--x", false, "x", true},
    {"DropMiddleLineWithItsBreak", "a\n|#--b\nc", true, "a\nc", true},
    {"DropLastLineWithBreakBefore", "a\n#--|b", true, "a", true},
    {"OnlyThreeMarkerCharsGo", "#+++|+x", true, "++x", true},
    {"CaretOnUnmarkedLineTakesFirstMarker", "|a\n#++b\n#--c", true, "a\nb\n«#--»c", false},
    {"NextMarkerAfterResolved", "#++a\n|#--b\n#++c", false, "#++a\nb\n«#++»c", false},
    {"WrapsToEarlierMarker", "#++a\nb\n|#--c", true, "«#++»a\nb", false},
    {"BlankIndentedMarkerIsText", "|  #++x", true, "  #++x", true},
};

class ConflictResolveTest : public EditorCommandFixture, public ::testing::WithParamInterface<ResolveCase>
{
};

TEST_P(ConflictResolveTest, ResolvesOneLineAndSelectsTheNext)
{
    const ResolveCase &c = GetParam();
    loadMarked(QString::fromUtf8(c.before));
    ConflictMergeMode merge(*controller, toastSink());
    // The mode is set directly because start() would select the first marker and so lose the caret
    // position the row asks for.
    controller->mergeMode.set(true);
    const QString before = text();
    merge.resolve(c.accept);
    // With no marker left only the text is compared, so these rows say nothing about where the
    // caret ends up.
    if (c.done) {
        EXPECT_EQ(text(), QString::fromUtf8(c.after));
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].title, QStringLiteral("合并完成"));
        EXPECT_EQ(toasts[0].message, QStringLiteral("所有冲突标记已处理完毕"));
    } else {
        EXPECT_EQ(current(), QString::fromUtf8(c.after));
        EXPECT_TRUE(toasts.isEmpty());
    }
    EXPECT_TRUE(controller->mergeMode.get()) << "merge mode stays on";
    // A row that changes nothing, such as the indented marker, has no step to undo. For the others
    // a single undo must bring back the whole text.
    if (text() != before) {
        ASSERT_TRUE(controller->undo());
        EXPECT_EQ(text(), before) << "one undo step";
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ConflictResolveTest, ::testing::ValuesIn(kResolveCases),
                         [](const auto &info) { return std::string(info.param.name); });

class ConflictMergeModeTest : public EditorCommandFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first because the merge mode is built on its controller.
        EditorCommandFixture::SetUp();
        merge = std::make_unique<ConflictMergeMode>(*controller, toastSink(),
                                                    [this](int offset, int length) { scrolls.append({offset, length}); });
    }

    std::unique_ptr<ConflictMergeMode> merge;
    // Offset and length of each scroll request, in order.
    QList<QPair<int, int>> scrolls;
};

TEST_F(ConflictMergeModeTest, StartSelectsFirstMarkerOrSaysThereIsNone)
{
    loadMarked(QStringLiteral("a|\n#--b"));
    controller->previewMode.set(true);
    merge->start();
    EXPECT_TRUE(controller->mergeMode.get());
    EXPECT_FALSE(controller->previewMode.get()) << "the editor is shown";
    EXPECT_EQ(current(), QStringLiteral("a\n«#--»b"));
    // The marker starts at 2, after "a\n", and is 3 characters long.
    EXPECT_EQ(scrolls, (QList<QPair<int, int>>{{2, 3}}));

    merge->close();
    loadMarked(QStringLiteral("plain|"));
    // Without a marker the mode still turns on, and the notice differs from the one shown when the
    // last marker is resolved.
    merge->start();
    EXPECT_TRUE(controller->mergeMode.get());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].title, QStringLiteral("合并"));
    EXPECT_EQ(toasts[0].message, QStringLiteral("未找到冲突标记"));
}

// The caret starts on the last line, below both markers, yet the first resolve works on "#++mine",
// since start() has moved the selection there.
TEST_F(ConflictMergeModeTest, WalkThroughAllMarkersThenDone)
{
    loadMarked(QStringLiteral("same\n#++mine\n#--theirs\nend|"));
    merge->start();
    merge->resolve(true);
    EXPECT_EQ(current(), QStringLiteral("same\nmine\n«#--»theirs\nend"));
    merge->resolve(true);
    EXPECT_EQ(text(), QStringLiteral("same\nmine\nend"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].title, QStringLiteral("合并完成"));

    // Nothing left: another step only repeats the notice.
    merge->resolve(false);
    EXPECT_EQ(text(), QStringLiteral("same\nmine\nend"));
    EXPECT_EQ(toasts.size(), 2);
    EXPECT_TRUE(controller->mergeMode.get());
}

TEST_F(ConflictMergeModeTest, SkipWrapsAndStaysOnALoneMarker)
{
    loadMarked(QStringLiteral("x\n#++a|"));
    merge->start();
    merge->skip();
    EXPECT_EQ(current(), QStringLiteral("x\n«#++»a"));

    // The mode is still on from the start() above, so skip() works at once. The caret is on the
    // last marker's line, which makes this step wrap.
    loadMarked(QStringLiteral("#++a\n#--b|"));
    merge->skip();
    EXPECT_EQ(current(), QStringLiteral("«#++»a\n#--b")) << "after the last marker: the first";
    merge->skip();
    EXPECT_EQ(current(), QStringLiteral("#++a\n«#--»b"));
    EXPECT_EQ(text(), QStringLiteral("#++a\n#--b")) << "skipping edits nothing";

    loadMarked(QStringLiteral("none|"));
    merge->skip();
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last().title, QStringLiteral("合并完成"));
}

TEST_F(ConflictMergeModeTest, RevertBringsTheMarkerBack)
{
    loadMarked(QStringLiteral("top\n#++a\n#--b|"));
    merge->start();
    merge->resolve(true);  // "a" kept, "#--b" selected
    merge->resolve(true);  // "#--b" dropped
    EXPECT_EQ(text(), QStringLiteral("top\na"));
    // Each call takes back one resolve() and then selects the marker on the line where the caret
    // is restored.
    merge->revertStep();
    EXPECT_EQ(text(), QStringLiteral("top\na\n#--b"));
    EXPECT_EQ(current(), QStringLiteral("top\na\n«#--»b"));
    merge->revertStep();
    EXPECT_EQ(text(), QStringLiteral("top\n#++a\n#--b"));
    // The restored caret is the one of the loaded text, on the "#--" line.
    EXPECT_EQ(current(), QStringLiteral("top\n#++a\n«#--»b"));
    merge->revertStep();  // nothing left to undo
    EXPECT_EQ(text(), QStringLiteral("top\n#++a\n#--b"));
}

// Outside merge mode resolve() and skip() do nothing at all: no edit, no caret move, no toast.
// This holds before start() and again after close().
TEST_F(ConflictMergeModeTest, CommandsNeedMergeModeAndCloseLeavesTheText)
{
    loadMarked(QStringLiteral("|#++a"));
    merge->resolve(true);
    merge->skip();
    EXPECT_EQ(current(), QStringLiteral("|#++a"));
    EXPECT_TRUE(toasts.isEmpty());

    merge->start();
    merge->close();
    EXPECT_FALSE(controller->mergeMode.get());
    EXPECT_EQ(text(), QStringLiteral("#++a"));
    merge->resolve(true);
    EXPECT_EQ(text(), QStringLiteral("#++a"));
}

TEST_F(ConflictMergeModeTest, MarkerAtCaretUsesTheSelectionsLine)
{
    // The caret is at 7, inside the line, but the marker is reported at its line start, 2.
    loadMarked(QStringLiteral("a\n#--bc|d"));
    EXPECT_EQ(merge->markerAtCaret(), (ConflictMarker{2, QStringLiteral("#--"), false}));
    // Without a selection there is no line to look at, so there is no result although the text
    // begins with a marker.
    load(QStringLiteral("#--x"), TextSelection::none());
    EXPECT_FALSE(merge->markerAtCaret().has_value());
}

} // namespace
