/*
 * Checks caretLineShift(), which turns an edit, given as the editor value before and after it,
 * into an action, a line count and a flag to check the layout. The cases are rows of a table, and
 * one test body runs each row three times: without a known change range, with the exact one, and
 * with one that claims less. The answer must be the same every time, so the range can only serve
 * as a hint.
 */
#include "editor/CaretLineShift.h"

#include <gtest/gtest.h>

namespace {

using Action = CaretLineShift::Action;

EditorValue caret(const QString &text, int at)
{
    return {text, TextSelection::collapsed(at), TextRange::empty()};
}

// The base may lie after the extent, as in a selection dragged backwards: 8 to 1 in "ab\ncd\nef"
// covers "b\ncd\nef".
EditorValue ranged(const QString &text, int base, int extent)
{
    return {text, TextSelection{base, extent}, TextRange::empty()};
}

// A composing range on either side of the edit is enough for the measure action: one row has it
// only after the edit, another only before.
EditorValue composingAt(const QString &text, int at, int start, int end)
{
    return {text, TextSelection::collapsed(at), TextRange{start, end}};
}

struct ShiftCase
{
    const char *name;
    EditorValue before;
    EditorValue after;
    bool duringTap;
    CaretLineShift expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ShiftCase.
// Failures then show the row's name.
void PrintTo(const ShiftCase &c, std::ostream *os)
{
    *os << c.name;
}

// The lines start at offsets 0, 3 and 6, and the end is 8. The offsets in the table count on this.
const QString abc = QStringLiteral("ab\ncd\nef");

class CaretLineShiftTest : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P(CaretLineShiftTest, FollowsTheEdit)
{
    const ShiftCase &c = GetParam();
    // Told where the texts differ (exactly, or less than that) the rule decides as without.
    const ChangedRange exact = changedRange(c.before.text, c.after.text);
    // Half of a common prefix and suffix is still common, so this range is true but wider than the
    // edit. Typing "x" after "ab" gives 2 and 6 exactly, 1 and 3 here.
    const ChangedRange loose{exact.prefix / 2, exact.suffix / 2};
    // The cast is needed because all elements of a braced list in a range-for must have one type,
    // and a bare nullptr has its own.
    for (const ChangedRange *known : {static_cast<const ChangedRange *>(nullptr), &exact, &loose}) {
        const CaretLineShift got = caretLineShift(c.before, c.after, c.duringTap, known);
        // The number added to a failure tells the runs apart: -1 is the run without a range.
        EXPECT_EQ(int(got.action), int(c.expected.action)) << (known ? known->prefix : -1);
        EXPECT_EQ(got.lines, c.expected.lines) << (known ? known->prefix : -1);
        EXPECT_EQ(got.checkLayout, c.expected.checkLayout) << (known ? known->prefix : -1);
    }
}

// The line count follows the line ends added or removed, not only the caret: a forward delete at
// offset 2 leaves the caret there, yet expects -1. Backspace from 3 to 2 gives the same text and
// the same -1, but without the layout check. Row names become test names, so they must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, CaretLineShiftTest,
    ::testing::Values(
        // A typed character stays on its line; a wrap is left to the layout check.
        ShiftCase{"TypedCharacter", caret(abc, 2), caret(QStringLiteral("abx\ncd\nef"), 3), false, {Action::shift, 0, true}},
        ShiftCase{"EnterKey", caret(abc, 2), caret(QStringLiteral("ab\n\ncd\nef"), 3), false, {Action::shift, 1, false}},
        ShiftCase{"EnterOnEmptyLine", caret(QStringLiteral("a\n"), 2), caret(QStringLiteral("a\n\n"), 3), false,
                  {Action::shift, 1, false}},
        // Enter that continues a list inserts more than the line end: the layout is checked.
        ShiftCase{"EnterContinuingAList", caret(QStringLiteral("- a"), 3), caret(QStringLiteral("- a\n- "), 6), false,
                  {Action::shift, 1, true}},
        ShiftCase{"PasteOfThreeLines", caret(abc, 0), caret(QStringLiteral("x\ny\nz\nab\ncd\nef"), 6), false,
                  {Action::shift, 3, true}},
        ShiftCase{"BackspaceOverLineEnd", caret(abc, 3), caret(QStringLiteral("abcd\nef"), 2), false, {Action::shift, -1, false}},
        ShiftCase{"BackspaceInLine", caret(abc, 2), caret(QStringLiteral("a\ncd\nef"), 1), false, {Action::shift, 0, true}},
        ShiftCase{"ForwardDeleteOfLineEnd", caret(abc, 2), caret(QStringLiteral("abcd\nef"), 2), false,
                  {Action::shift, -1, true}},
        ShiftCase{"SelectionOverTwoLineEndsDeleted", ranged(abc, 8, 1), caret(QStringLiteral("a"), 1), false,
                  {Action::shift, -2, true}},
        ShiftCase{"ArrowKeyMove", caret(abc, 0), caret(abc, 4), false, {Action::recentre, 0, false}},
        ShiftCase{"SameLengthReplacement", ranged(abc, 0, 1), caret(QStringLiteral("xb\ncd\nef"), 1), false,
                  {Action::recentre, 0, false}},
        ShiftCase{"ReplacedByLongerText", ranged(abc, 0, 2), caret(QStringLiteral("wxyz\ncd\nef"), 4), false,
                  {Action::shift, 0, true}},
        ShiftCase{"Composing", caret(abc, 2), composingAt(QStringLiteral("abn\ncd\nef"), 3, 2, 3), false,
                  {Action::measure, 0, false}},
        ShiftCase{"ComposingEnds", composingAt(QStringLiteral("abn\ncd\nef"), 3, 2, 3),
                  caret(QStringLiteral("ab你\ncd\nef"), 3), false, {Action::measure, 0, false}},
        ShiftCase{"RangeSelected", caret(abc, 0), ranged(abc, 0, 4), false, {Action::none, 0, false}},
        ShiftCase{"NoOldSelection", {abc, TextSelection::none(), TextRange::empty()}, caret(abc, 1), false,
                  {Action::none, 0, false}},
        // While a tap follow runs only inserted line ends move the line.
        ShiftCase{"TapFollowTypedCharacter", caret(abc, 2), caret(QStringLiteral("abx\ncd\nef"), 3), true,
                  {Action::shift, 0, false}},
        ShiftCase{"TapFollowPaste", caret(abc, 0), caret(QStringLiteral("x\ny\nab\ncd\nef"), 4), true,
                  {Action::shift, 2, false}},
        ShiftCase{"TapFollowCaretMove", caret(abc, 0), caret(abc, 4), true, {Action::none, 0, false}}),
    [](const ::testing::TestParamInfo<ShiftCase> &info) { return std::string(info.param.name); });

} // namespace
