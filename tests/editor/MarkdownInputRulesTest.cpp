/*
 * Checks the rules that rewrite an edit before the editor takes it: continuing a list or quote on
 * Enter, renumbering an ordered list after a deletion, and turning carriage returns into line
 * ends. Most cases are written as text with a marked caret or selection, which parse turns into an
 * editor value and marked turns back for comparison. The rule gets the old and the proposed value
 * and returns either a rewritten value or the proposed one unchanged. The Enter and deletion
 * tables also run with a known changed range, which must not alter the decision.
 */
#include "editor/MarkdownInputRules.h"
#include "editor/TextDiff.h"
#include "editor/OrderedListLine.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Offsets in the tests count UTF-16 units of the converted text, not bytes of the literal; an
// emoji counts as two.
QString q(const char *s)
{
    return QString::fromUtf8(s);
}

// "|" marks the caret, "[" and "]" a selection; the marks are not part of the text.
EditorValue parse(const char *marked)
{
    QString text = q(marked);
    EditorValue value;
    // A marked text needs either one "|" or a pair of brackets. The caret mark is looked for
    // first, and its index is the caret offset once it is removed.
    const qsizetype caret = text.indexOf(QLatin1Char('|'));
    if (caret >= 0) {
        text.remove(caret, 1);
        value.selection = TextSelection::collapsed(int(caret));
    } else {
        const qsizetype open = text.indexOf(QLatin1Char('['));
        text.remove(open, 1);
        // The closing mark is searched after the opening one is gone, so its index already fits
        // the unmarked text: "- ab[XY]cd" gives the selection 4 to 6.
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        text.remove(close, 1);
        value.selection = {int(open), int(close)};
    }
    value.text = text;
    return value;
}

QString marked(const EditorValue &value)
{
    // A selection that is not collapsed leaves no mark, so an expected text with "|" also checks
    // that the result has a plain caret.
    QString text = value.text;
    if (value.selection.isCollapsed())
        text.insert(value.selection.base, QLatin1Char('|'));
    return text;
}

// The rules told what the edit left alone (exactly, and less than that) decide as without.
void expectSameWithKnownRange(const EditorValue &old, const EditorValue &proposed, const EditorValue &result)
{
    const ChangedRange exact = changedRange(old.text, proposed.text);
    // Halving keeps the claim true but weaker. From "- a" to "- a\n" the exact prefix is 3 and the
    // loose one 1, so the rule has to find the rest of the common text itself.
    const ChangedRange loose{exact.prefix / 2, exact.suffix / 2};
    EXPECT_EQ(continueListOnEdit(old, proposed, &exact), result);
    EXPECT_EQ(continueListOnEdit(old, proposed, &loose), result);
}

// What the field proposes for Enter: the selection replaced by one "\n".
EditorValue pressEnter(const EditorValue &old)
{
    // For "- ab[XY]cd" this cuts out 4 to 6 and gives "- ab\ncd" with the caret at 5, just behind
    // the new line end.
    const int s = old.selection.start();
    const int e = old.selection.end();
    return {old.text.left(s) + QLatin1Char('\n') + old.text.mid(e), TextSelection::collapsed(s + 1), {}};
}

// One press of Enter, from the marked text before it to the marked text the rule should return.
struct EnterCase
{
    const char *name;
    const char *before; // with the caret or selection marked
    const char *after;  // nullptr: the plain line end stays
};

class EnterRuleTest : public ::testing::TestWithParam<EnterCase>
{
};

TEST_P(EnterRuleTest, ContinuesOrLeavesThePlainLineEnd)
{
    const EnterCase &c = GetParam();
    const EditorValue old = parse(c.before);
    const EditorValue proposed = pressEnter(old);
    const EditorValue result = continueListOnEdit(old, proposed);
    expectSameWithKnownRange(old, proposed, result);
    // Comparing the whole value also proves that the caret and the composing range were left as
    // proposed.
    if (!c.after) {
        EXPECT_EQ(result, proposed) << marked(result).toStdString();
        return;
    }
    EXPECT_EQ(marked(result), q(c.after));
    EXPECT_FALSE(result.composing.isValid());
}

// In InsertsAboveExistingItem the new item takes number 2 and the old 2 becomes 3. A run keeps its
// first number, so 5, 6 turns into 5, 6, 7. A blank line, or a plain line at the list's own
// indent, ends the run, while a deeper indented line stays in it and nested items keep their
// numbers. On an item without content the plain line end stays and the marker is not removed. The
// largest 64-bit number can be read but has no successor, so it is not continued.
const EnterCase kEnterCases[] = {
    {"DashBullet", "- a|", "- a\n- |"},
    {"StarBulletDoesNotContinue", "* a|", nullptr},
    {"PlusBulletDoesNotContinue", "+ a|", nullptr},
    {"Quote", "> said|", "> said\n> |"},
    {"NestedQuoteContinuesOneLevel", "> > said|", "> > said\n> |"},
    {"Ordered", "3. c|", "3. c\n4. |"},
    {"OrderedParenDoesNotContinue", "1) a|", nullptr},
    {"NumberGrowsADigit", "9. i|", "9. i\n10. |"},
    {"IndentedBullet", "   - a|", "   - a\n   - |"},
    {"TabIndentedOrdered", "\t1. a|", "\t1. a\n\t2. |"},
    {"SplitsBulletLine", "- ab|cd", "- ab\n- |cd"},
    {"SelectionReplacedByEnter", "- ab[XY]cd", "- ab\n- |cd"},
    {"EmptyBulletEndsList", "- a\n- |", nullptr},
    {"BlankOnlyBulletEndsList", "- a\n-    |", nullptr},
    {"EmptyOrderedEndsList", "1. a\n2. |", nullptr},
    {"EmptyQuoteEndsQuote", "> |", nullptr},
    {"PlainLine", "text|", nullptr},
    {"CaretAtLineStart", "|- a", nullptr},
    {"InsertsAboveExistingItem", "1. a|\n2. b", "1. a\n2. |\n3. b"},
    {"KeepsTheListsFirstNumber", "5. a|\n6. b", "5. a\n6. |\n7. b"},
    {"RenumbersAfterTheCaretLine", "x\n\n7. a|\n8. b\n9. c\ny", "x\n\n7. a\n8. |\n9. b\n10. c\ny"},
    {"NestedItemKeepsItsNumber", "1. a|\n   1. x\n2. b", "1. a\n2. |\n   1. x\n3. b"},
    {"NestedListContinues", "1. a\n   1. x|", "1. a\n   1. x\n   2. |"},
    {"BlankLineSeparatesRuns", "1. a|\n\n2. b", "1. a\n2. |\n\n2. b"},
    {"PlainLineAtTheListsIndentEndsTheRun", "1. a|\nplain\n5. b", "1. a\n2. |\nplain\n5. b"},
    {"ContinuationLineStaysInRun", "1. a|\n   more\n2. b", "1. a\n2. |\n   more\n3. b"},
    {"NumberBeyondSixtyFourBits", "99999999999999999999. a|", nullptr},
    {"LargestNumber", "9223372036854775807. a|", nullptr},
    {"SurrogatesBeforeTheCaret", "- \U0001F600|", "- \U0001F600\n- |"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EnterRuleTest, ::testing::ValuesIn(kEnterCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EnterRuleTest, PassesThroughWhileComposingOrForOtherEdits)
{
    EditorValue old = parse("- a|");
    EditorValue proposed = pressEnter(old);
    // A composing range on either the old or the proposed value is enough to hold the rule back,
    // so each side is tried alone.
    old.composing = {2, 3};
    EXPECT_EQ(continueListOnEdit(old, proposed), proposed);
    old.composing = TextRange::empty();
    proposed.composing = {0, 1};
    EXPECT_EQ(continueListOnEdit(old, proposed), proposed);

    // A valid but empty composing range composes nothing: Enter continues.
    old.composing = {3, 3};
    proposed.composing = {4, 4};
    EXPECT_EQ(marked(continueListOnEdit(old, proposed)), q("- a\n- |"));

    // Typing a letter, or two line ends at once, is no Enter.
    const EditorValue typed{q("- ab"), TextSelection::collapsed(4), {}};
    EXPECT_EQ(continueListOnEdit(parse("- a|"), typed), typed);
    // The rule continues on exactly one inserted line end; two at once pass as they are.
    const EditorValue twice{q("- a\n\n"), TextSelection::collapsed(5), {}};
    EXPECT_EQ(continueListOnEdit(parse("- a|"), twice), twice);

    // A stale old selection beyond its text is not read.
    const EditorValue stale{q("- a"), {7, 9}, {}};
    const EditorValue next{q("- a\n"), TextSelection::collapsed(4), {}};
    // The two texts alone would look like Enter after "- a", but the old selection 7 to 9 lies
    // outside its three characters, so the edit is not taken for one.
    EXPECT_EQ(continueListOnEdit(stale, next), next);
}

// One deletion, given by the marked texts on both sides of it; the old caret is part of the case
// because it tells the direction.
struct DeletionCase
{
    const char *name;
    const char *before;
    const char *after; // the proposed text with its caret
    const char *result; // nullptr: passes unchanged
};

class DeletionRuleTest : public ::testing::TestWithParam<DeletionCase>
{
};

TEST_P(DeletionRuleTest, RenumbersOrPasses)
{
    const DeletionCase &c = GetParam();
    const EditorValue old = parse(c.before);
    const EditorValue proposed = parse(c.after);
    const EditorValue result = continueListOnEdit(old, proposed);
    expectSameWithKnownRange(old, proposed, result);
    if (!c.result)
        EXPECT_EQ(result, proposed) << marked(result).toStdString();
    else
        EXPECT_EQ(marked(result), q(c.result));
}

// BackwardDeleteOfAWholeLine and ForwardDeleteNeverRenumbers propose the same value, "1. a\n|3.
// c". They differ only in the old caret, which stands behind the removed line in the first and
// before it in the second. Renumbering also needs a removed item: taking out just a line end, or a
// line "x", changes nothing. A caret at the start of a renumbered line moves behind the new
// prefix, so "|3. c" becomes "2. |c".
const DeletionCase kDeletionCases[] = {
    {"SelectedMiddleItemLine", "1. a\n[2. b\n]3. c", "1. a\n|3. c", "1. a\n2. |c"},
    {"KeepsTheListsFirstNumber", "5. a\n[6. b\n]7. c", "5. a\n|7. c", "5. a\n6. |c"},
    {"BackwardDeleteOfAWholeLine", "1. a\n2. b\n|3. c", "1. a\n|3. c", "1. a\n2. |c"},
    {"JoiningLinesRemovesOnlyALineEnd", "1. a\n|2. b", "1. a|2. b", nullptr},
    {"ForwardDeleteNeverRenumbers", "1. a\n|2. b\n3. c", "1. a\n|3. c", nullptr},
    {"NothingToRenumber", "1. a[\n2. b]", "1. a|", nullptr},
    {"RemovedTextHoldsNoItem", "1. a\n[x\n]3. c", "1. a\n|3. c", nullptr},
    {"SingleCharacterDelete", "1. ab|\n3. c", "1. a|\n3. c", nullptr},
    {"BackspaceToTheStartOfTheText", "1. a\n|2. b\n2. c", "|2. b\n2. c", "2. |b\n3. c"},
    {"DeletingAnItemWithinOneLineLeavesAMisnumberedList", "1. a 2. b|\n5. c", "1. a |\n5. c", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeletionRuleTest, ::testing::ValuesIn(kDeletionCases),
                         [](const auto &info) { return std::string(info.param.name); });

// One call of the renumbering with a caret; no expected text means that it must return nothing.
struct RenumberCase
{
    const char *name;
    const char *before;
    const char *after; // nullptr: no result
};

class RenumberTest : public ::testing::TestWithParam<RenumberCase>
{
};

TEST_P(RenumberTest, MapsTheCaret)
{
    const RenumberCase &c = GetParam();
    const EditorValue in = parse(c.before);
    // Only the caret is passed on, and it decides which run is renumbered.
    const auto result = renumberOrderedList(in.text, in.selection.base);
    if (!c.after) {
        EXPECT_FALSE(result.has_value());
        return;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(marked({result->text, TextSelection::collapsed(result->caret), {}}), q(c.after));
}

// A caret in the content keeps its distance from the content's start, so "9. b|c" becomes "10.
// b|c", while one inside the number moves to the content. Below the run it shifts with the text:
// 8, 8, 8 becomes 8, 9, 10, one unit longer. A caret line that is no item falls back to the line
// directly above it, never to the one below. A list already in order gives no result, just like a
// missing one.
const RenumberCase kRenumberCases[] = {
    {"CaretInContentKeepsItsDistance", "1. a\n3. b|cd", "1. a\n2. b|cd"},
    {"CaretInPrefixMovesToContent", "9. a\n9|. b", "9. a\n10. |b"},
    {"WiderPrefixKeepsContentDistance", "9. a\n9. b|c", "9. a\n10. b|c"},
    {"CaretOnLineBelowTheRun", "8. a\n8. b\n8. c\n|x", "8. a\n9. b\n10. c\n|x"},
    {"CaretOnLineAboveTheRun", "y|\n\n1. a\n1. b", nullptr},
    {"AnchorOnTheLineAbove", "4. a\n4. b\nx|y", "4. a\n5. b\nx|y"},
    {"CaretAwayFromTheList", "a|b\n1. a\n1. b", nullptr},
    {"NoItemAtTheCaret", "text|", nullptr},
    {"AlreadyConsecutive", "2. a\n3. b|", nullptr},
    {"DifferentIndentTextEndsTheRun", "1. a\n\t1. b|", nullptr},
    {"ShallowerLineEndsTheRun", "  1. a\nx\n  1. b|", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, RenumberTest, ::testing::ValuesIn(kRenumberCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RenumberTest, StaleCaretBeyondTheTextIsHeld)
{
    const auto result = renumberOrderedList(q("1. a\n1. b"), 500);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, q("1. a\n2. b"));
    // The text has 9 units, so the caret 500 is held at 9.
    EXPECT_EQ(result->caret, 9);
    const auto before = renumberOrderedList(q("1. a\n1. b"), -3);
    // The caret -3 is held at 0, which lies in the prefix "1. " and so ends up at 3.
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->text, q("1. a\n2. b"));
    EXPECT_EQ(before->caret, 3) << "a caret in the prefix moves to the content";
}

TEST(OrderedListLineTest, ParsesItemsOnly)
{
    // The indent is kept as written, blank and tab, so that the prefix can be rebuilt unchanged.
    const auto item = parseOrderedListLine(u" \t12. some text");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->indent, q(" \t"));
    EXPECT_EQ(item->number, 12);
    EXPECT_EQ(item->content, q("some text"));
    EXPECT_EQ(orderedItemPrefix(*item), q(" \t12. "));
    EXPECT_TRUE(parseOrderedListLine(u"1. ").has_value());
    // An item needs ASCII digits, a dot and a blank, and its number must fit 64 bits; digits of
    // other scripts do not count.
    for (const char16_t *line : {u"1.", u"1.x", u"a. b", u". b", u"1) b", u"\u0661. b", u"１. b",
                                 u"99999999999999999999. b"})
        EXPECT_FALSE(parseOrderedListLine(line).has_value()) << QString::fromUtf16(line).toStdString();
    // Tabs go to the next stop of four columns: 4, then 6 after two blanks, then 8. A flat four
    // per tab would give 10.
    EXPECT_EQ(indentWidth(u"\t  \t"), 8);
}

struct NormalizeCase
{
    const char *name;
    const char *text;
    TextSelection selection;
    const char *expected;
    TextSelection expectedSelection;
};

class NormalizeOnEditTest : public ::testing::TestWithParam<NormalizeCase>
{
};

TEST_P(NormalizeOnEditTest, RemovesCarriageReturns)
{
    const NormalizeCase &c = GetParam();
    // The composing range 1 to 2 is set on purpose, to show that a changed text drops it.
    const EditorValue result = normalizeLineEndingsOnEdit({q(c.text), c.selection, {1, 2}});
    EXPECT_EQ(result.text, q(c.expected));
    EXPECT_EQ(result.selection, c.expectedSelection);
    EXPECT_FALSE(result.composing.isValid());
}

// In PastedCrLf two carriage returns stand before the caret, so 7 becomes 5. An offset between
// "\r" and "\n" moves behind the joined line end, giving 2 and not 1. A lone "\r" is replaced and
// not removed, so offsets after it stay. The offsets -1 of a missing selection must not be clamped
// to 0.
const NormalizeCase kNormalizeCases[] = {
    {"PastedCrLf", "a\r\nb\r\nc", {7, 7}, "a\nb\nc", {5, 5}},
    {"SelectionAcrossLines", "a\r\nb\r\nc", {1, 6}, "a\nb\nc", {1, 4}},
    {"LoneCr", "a\rb", {3, 3}, "a\nb", {3, 3}},
    {"OffsetBetweenCrAndLf", "a\r\nb", {2, 2}, "a\nb", {2, 2}},
    {"StaleOffsetHeld", "a\r\nb", {40, 40}, "a\nb", {3, 3}},
    {"NoSelection", "a\r\n", {-1, -1}, "a\n", {-1, -1}},
    {"OffsetZero", "\r\n\r\n", {0, 4}, "\n\n", {0, 2}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeOnEditTest, ::testing::ValuesIn(kNormalizeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NormalizeOnEditTest, TextWithoutCarriageReturnPassesUnchanged)
{
    // With nothing to replace, even the composing range survives, unlike in the cases above.
    const EditorValue value{q("a\nb"), {1, 2}, {0, 1}};
    EXPECT_EQ(normalizeLineEndingsOnEdit(value), value);
}

TEST(InputRulesTest, PastedCrLfListStillContinuesOnEnter)
{
    // The field's order: line ends first, then the list rule on what is left.
    const EditorValue old = parse("- a|");
    // The inserted "\r\n" is two units. Once it is normalized, the text is "- a\n" with the caret
    // at 4, which the list rule takes for Enter.
    const EditorValue pastedEnter{q("- a\r\n"), TextSelection::collapsed(5), {}};
    EXPECT_EQ(marked(applyEditorInputRules(old, pastedEnter)), q("- a\n- |"));
}

TEST(ListContinuationPrefixTest, Prefixes)
{
    EXPECT_EQ(listContinuationPrefix(u"  > x"), q("  > "));
    EXPECT_EQ(listContinuationPrefix(u"\t- x"), q("\t- "));
    EXPECT_EQ(listContinuationPrefix(u" 41. x"), q(" 42. "));
    EXPECT_FALSE(listContinuationPrefix(u"-x").has_value());
    EXPECT_FALSE(listContinuationPrefix(u">x").has_value());
    // Content made of blanks counts as empty, so the list is not continued.
    EXPECT_FALSE(listContinuationPrefix(u"- \t ").has_value());
}

} // namespace
