/*
 * Table-driven tests for the pure text edits behind the editor's keys: indenting and outdenting,
 * inserting at the caret, and mapping a key event to an action. Each function takes a text with
 * its selection and returns a new value or a result, so no widget is needed. The key tests build
 * on the indent rules, as Tab and Shift+Tab deliver their edit through the key result. An absent
 * edit means that the text stays as it was.
 */
#include "editor/EditorKeys.h"
#include "editor/TextOperations.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct IndentCase
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and wants no duplicates.
    const char *name;
    const char *text;
    // Base first, then extent. The base may be the larger one in a backward selection, and -1
    // stands for no selection.
    TextSelection selection;
    bool indent;
    std::optional<const char *> expected; // none: nothing changes
    TextSelection expectedSelection;
};

class IndentTest : public ::testing::TestWithParam<IndentCase>
{
};

TEST_P(IndentTest, Lines)
{
    const IndentCase &c = GetParam();
    const auto result = indentLines({QString::fromUtf8(c.text), c.selection, {}}, c.indent);
    // No value is expected here rather than an equal copy, so a caller can tell that there is
    // nothing to record.
    if (!c.expected) {
        EXPECT_FALSE(result.has_value());
        return;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, QString::fromUtf8(*c.expected));
    EXPECT_EQ(result->selection, c.expectedSelection);
}

// Within one line, indenting puts three spaces in place of the selection. Across lines, each
// non-blank line touched gets three spaces in front, and the offsets move with their text: {0, 5}
// over "ab\ncd" becomes {3, 11}. A line that the selection merely reaches at its start is left
// out. Outdenting takes one tab or up to three spaces from each line, so five spaces leave two. A
// caret inside the removed part stops at the line start, as {1, 1} in "   ab" becomes {0, 0}.
const IndentCase kIndentCases[] = {
    {"CaretMidLine", "abc", {1, 1}, true, "a   bc", {4, 4}},
    {"WordSelectedInLine", "xabcx", {1, 4}, true, "x   x", {4, 4}},
    {"NoSelectionGoesToEnd", "ab", {-1, -1}, true, "ab   ", {5, 5}},
    {"TwoLinesSelected", "ab\ncd", {0, 5}, true, "   ab\n   cd", {3, 11}},
    {"BackwardSelection", "ab\ncd", {5, 0}, true, "   ab\n   cd", {3, 11}},
    {"SelectionEndingAtNextLineStart", "ab\ncd\nef", {0, 3}, true, "   ab\ncd\nef", {3, 6}},
    {"SelectionFromMidLine", "ab\ncd\nef", {1, 4}, true, "   ab\n   cd\nef", {4, 10}},
    {"BlankLinesStay", "ab\n\n  \ncd", {0, 9}, true, "   ab\n\n  \n   cd", {3, 15}},
    {"OnlyBlankLines", "\n \n", {0, 3}, true, std::nullopt, {}},
    {"StaleSelectionClamped", "ab\ncd", {2, 99}, true, "   ab\n   cd", {5, 11}},
    {"OutdentTab", "\tab", {2, 2}, false, "ab", {1, 1}},
    {"OutdentThreeOfFiveSpaces", "     ab", {7, 7}, false, "  ab", {4, 4}},
    {"OutdentTabBeforeSpaces", "\t   ab", {6, 6}, false, "   ab", {5, 5}},
    {"OutdentCaretInsideIndent", "   ab", {1, 1}, false, "ab", {0, 0}},
    {"OutdentNothingToRemove", "ab\ncd", {0, 5}, false, std::nullopt, {}},
    {"OutdentTwoLines", "   a\n\tb", {0, 7}, false, "a\nb", {0, 3}},
    {"OutdentSecondLineOnly", "a\n  b", {2, 2}, false, "a\nb", {2, 2}},
};

INSTANTIATE_TEST_SUITE_P(Cases, IndentTest, ::testing::ValuesIn(kIndentCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(InsertAtCaretTest, InsertsAtBaseWithStaleOffsetsHeld)
{
    const auto at = [](TextSelection selection) {
        return insertAtCaret({QStringLiteral("abcd"), selection, {}}, QStringLiteral("XY"));
    };
    EXPECT_EQ(at({1, 1}).text, QStringLiteral("aXYbcd"));
    EXPECT_EQ(at({1, 1}).selection, TextSelection::collapsed(3));
    EXPECT_EQ(at({3, 1}).text, QStringLiteral("abcXYd")) << "at the base, the selected text stays";
    EXPECT_EQ(at({-1, -1}).text, QStringLiteral("abcdXY"));
    EXPECT_EQ(at({40, 40}).text, QStringLiteral("abcdXY"));
    // Offset 40 counts as the end, 4, and the caret lands behind the two inserted units, at 6.
    EXPECT_EQ(at({40, 40}).selection, TextSelection::collapsed(6));
}

struct KeyCase
{
    const char *name;
    EditorKeyEvent event;
    // Paste comes back without an edit: the result only names the action, and the text is not
    // changed by this function.
    EditorKeyResult::Action action;
    const char *text; // after the key, for Indent
};

class EditorKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(EditorKeyTest, Answers)
{
    const KeyCase &c = GetParam();
    // One text serves both directions: the caret at the end lets Tab append three spaces, and the
    // leading tab gives Shift+Tab something to remove.
    const EditorValue value{QStringLiteral("\tab"), TextSelection::collapsed(3), {}};
    const EditorKeyResult result = handleEditorKey(value, c.event);
    EXPECT_EQ(result.action, c.action);
    EXPECT_EQ(result.handled(), c.action != EditorKeyResult::Action::Ignored);
    if (c.action == EditorKeyResult::Action::Indent) {
        ASSERT_TRUE(result.edit.has_value());
        EXPECT_EQ(result.edit->text, QString::fromUtf8(c.text));
    } else {
        EXPECT_FALSE(result.edit.has_value());
    }
}

using A = EditorKeyResult::Action;
// The flags are positional: Ctrl, Meta, Alt, Shift. Reordering the members of KeyModifiers would
// still compile and quietly change what these cases test.
const KeyModifiers kNone{};
const KeyModifiers kCtrl{true, false, false, false};
const KeyModifiers kMeta{false, true, false, false};
const KeyModifiers kAlt{false, false, true, false};
const KeyModifiers kShift{false, false, false, true};
const KeyModifiers kCtrlShift{true, false, false, true};

// Paste answers the first press only, so holding the key does not paste repeatedly, while Tab also
// acts on repeats. Shift may be held along with Ctrl+V, but Ctrl, Alt or Meta turns Tab into a key
// that is left alone.
const KeyCase kKeyCases[] = {
    {"CtrlV", {EditorKey::V, KeyPhase::Down, kCtrl}, A::Paste, ""},
    {"MetaV", {EditorKey::V, KeyPhase::Down, kMeta}, A::Paste, ""},
    {"CtrlShiftV", {EditorKey::V, KeyPhase::Down, kCtrlShift}, A::Paste, ""},
    {"CtrlVRepeat", {EditorKey::V, KeyPhase::Repeat, kCtrl}, A::Ignored, ""},
    {"PlainV", {EditorKey::V, KeyPhase::Down, kNone}, A::Ignored, ""},
    {"Tab", {EditorKey::Tab, KeyPhase::Down, kNone}, A::Indent, "\tab   "},
    {"TabRepeat", {EditorKey::Tab, KeyPhase::Repeat, kNone}, A::Indent, "\tab   "},
    {"TabUp", {EditorKey::Tab, KeyPhase::Up, kNone}, A::Ignored, ""},
    {"ShiftTab", {EditorKey::Tab, KeyPhase::Down, kShift}, A::Indent, "ab"},
    {"CtrlTab", {EditorKey::Tab, KeyPhase::Down, kCtrl}, A::Ignored, ""},
    {"AltTab", {EditorKey::Tab, KeyPhase::Down, kAlt}, A::Ignored, ""},
    {"MetaTab", {EditorKey::Tab, KeyPhase::Down, kMeta}, A::Ignored, ""},
    {"OtherKey", {EditorKey::Other, KeyPhase::Down, kCtrl}, A::Ignored, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditorKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EditorKeyTest, ShiftTabWithNothingToRemoveIsStillHandled)
{
    const EditorKeyResult result =
        handleEditorKey({QStringLiteral("ab"), TextSelection::collapsed(1), {}}, {EditorKey::Tab, KeyPhase::Down, kShift});
    // Handled without an edit differs from Ignored: the key counts as used even though the line
    // has no indent to lose.
    EXPECT_TRUE(result.handled());
    EXPECT_FALSE(result.edit.has_value());
}

} // namespace
