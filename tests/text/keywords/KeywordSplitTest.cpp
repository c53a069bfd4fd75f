/*
 * Checks splitKeywords against a table of texts and the word lists they must produce. Each row
 * becomes its own test, settled by one comparison of the whole list, so word order, repeated words
 * and the absence of empty words are all covered. The rows run from empty and blank-only texts
 * through full-width and no-break spaces to characters that must stay inside a word.
 */
#include "text/keywords/KeywordSplit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase
{
    const char *name;
    QString text;
    QStringList words;
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the same namespace as
// SplitCase. Without it a failing row would be shown as a dump of the struct's bytes instead of
// its name.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeywordSplitTable : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(KeywordSplitTable, CutsAtEveryRunOfWhiteSpace)
{
    EXPECT_EQ(splitKeywords(GetParam().text), GetParam().words);
}

// The lambda makes the row's name the last part of the test name, so names must be unique in this
// list and hold only letters, digits and underscores. A run of mixed blanks cuts once: a, U+3000,
// space, U+3000, b gives just a and b, and blanks at either end add no empty word.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeywordSplitTable,
    ::testing::Values(
        SplitCase{"Empty", QString(), {}},
        SplitCase{"BlanksOnly", QStringLiteral(" \t\u3000 \n"), {}},
        SplitCase{"OneWord", QStringLiteral("周报"), {QStringLiteral("周报")}},
        SplitCase{"SurroundingBlanks", QStringLiteral("\u3000 周报\t"), {QStringLiteral("周报")}},
        SplitCase{"SeveralBlanks", QStringLiteral("a   b"), {QStringLiteral("a"), QStringLiteral("b")}},
        SplitCase{"MixedBlankRuns", QStringLiteral("  工作 \t 2024\n周报 \n"),
                  {QStringLiteral("工作"), QStringLiteral("2024"), QStringLiteral("周报")}},
        SplitCase{"RunsOfTabsAndLineEnds", QStringLiteral("a\t\tb\nc\r\nd"),
                  {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        SplitCase{"FullWidthBlank", QStringLiteral("周报\u3000计划"), {QStringLiteral("周报"), QStringLiteral("计划")}},
        SplitCase{"FullWidthRunMixedWithAscii", QStringLiteral("a\u3000 \u3000b"), {QStringLiteral("a"), QStringLiteral("b")}},
        SplitCase{"TabsAndLineEnds", QStringLiteral("a\tb\nc\r\nd\fe\vf"),
                  {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                   QStringLiteral("e"), QStringLiteral("f")}},
        SplitCase{"NoBreakAndEmSpaces", QStringLiteral("x\u00A0y\u2003z"),
                  {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}},
        SplitCase{"LineAndParagraphSeparators", QStringLiteral("x\u2028y\u2029z"),
                  {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}},
        // Not white space: stays inside the word.
        SplitCase{"ZeroWidthSpaceJoins", QStringLiteral("x\u200By"), {QStringLiteral("x\u200By")}},
        SplitCase{"PunctuationStays", QStringLiteral("50% a_b 、。"),
                  {QStringLiteral("50%"), QStringLiteral("a_b"), QStringLiteral("、。")}},
        SplitCase{"OutsideTheBasicPlane", QStringLiteral("😀\u3000𠀀"), {QStringLiteral("😀"), QStringLiteral("𠀀")}},
        SplitCase{"RepeatedWordsKept", QStringLiteral("a a"), {QStringLiteral("a"), QStringLiteral("a")}},
        // As the in-note search, the home search and the list filters take their queries.
        SplitCase{"InNoteQuery", QStringLiteral("  foo \t\u3000bar\n"), {QStringLiteral("foo"), QStringLiteral("bar")}},
        SplitCase{"HomeSearchQuery", QStringLiteral(" 苹果\u3000香蕉\t"), {QStringLiteral("苹果"), QStringLiteral("香蕉")}},
        SplitCase{"ListFilter", QStringLiteral("  工作 \t\u3000周报 "), {QStringLiteral("工作"), QStringLiteral("周报")}}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

} // namespace
