/*
 * Checks three line-based steps of Markdown handling with tables of cases: cutting a text into
 * chunks at blank lines, finding the lines where top-level blocks start, and deciding whether a
 * line opens or closes a fence. A row holds a name, the input and the expected result, and one
 * parameterized test body runs a whole table. In the closing table the opening line is parsed
 * first and its run is handed to the closing check, since the answer depends on both lines.
 */
#include "editor/preview/BlockStartLines.h"
#include "editor/preview/MarkdownFence.h"
#include "editor/preview/PreviewChunks.h"

#include <gtest/gtest.h>

namespace {

// A chunk written as (first line, blank lines after, lines).
struct ChunkCase
{
    // Becomes the suffix of the test name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char *name;
    QString text;
    QList<PreviewChunk> chunks;
};

// Takes the numbers first so that the table reads in line order, while PreviewChunk stores lines,
// blank count and first line. Both numbers are ints, so swapping them would still compile.
PreviewChunk chunk(int first, int blankAfter, QStringList lines)
{
    return PreviewChunk{std::move(lines), blankAfter, first};
}

// GoogleTest finds this by argument-dependent look-up, so it has to stay in the namespace of the
// case type. It keeps failure messages down to the case name.
void PrintTo(const ChunkCase &c, std::ostream *os) { *os << c.name; }

class SplitIntoChunks : public testing::TestWithParam<ChunkCase>
{
};

TEST_P(SplitIntoChunks, CutsAtBlankLinesOutsideFences)
{
    const ChunkCase &c = GetParam();
    const QList<PreviewChunk> chunks = splitIntoChunks(c.text);
    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(chunks.size(), c.chunks.size());
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].lines, c.chunks[i].lines) << "chunk " << i;
        EXPECT_EQ(chunks[i].firstLine, c.chunks[i].firstLine) << "chunk " << i;
        EXPECT_EQ(chunks[i].blankLinesAfter, c.chunks[i].blankLinesAfter) << "chunk " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitIntoChunks,
    testing::Values(
        ChunkCase{"empty", QString(), {}},
        ChunkCase{"only_blank_lines", QStringLiteral("\n  \n\t\n"), {}},
        ChunkCase{"paragraphs_two_and_one_blank",
                  QStringLiteral("a\n\n\nb\n\nc"),
                  {chunk(0, 2, {"a"}), chunk(3, 1, {"b"}), chunk(5, 0, {"c"})}},
        ChunkCase{"leading_and_trailing_blanks_not_counted",
                  QStringLiteral("\n\n  a\nb\n\n\n"),
                  {chunk(2, 0, {"  a", "b"})}},
        ChunkCase{"crlf_and_lone_cr", QStringLiteral("a\r\n\r\nb\rc"), {chunk(0, 1, {"a"}), chunk(2, 0, {"b", "c"})}},
        ChunkCase{"blank_lines_inside_fence",
                  QStringLiteral("```\nx\n\n\ny\n```\nz"),
                  {chunk(0, 0, {"```", "x", "", "", "y", "```", "z"})}},
        ChunkCase{"fence_after_blank_starts_new_chunk",
                  QStringLiteral("p\n\n```\n\n```\n\nq"),
                  {chunk(0, 1, {"p"}), chunk(2, 1, {"```", "", "```"}), chunk(6, 0, {"q"})}},
        ChunkCase{"fence_directly_below_paragraph_stays",
                  QStringLiteral("p\n~~~\n\n~~~"),
                  {chunk(0, 0, {"p", "~~~", "", "~~~"})}},
        ChunkCase{"unclosed_fence_takes_the_rest",
                  QStringLiteral("```js\na\n\nb\n\n\nc"),
                  {chunk(0, 0, {"```js", "a", "", "b", "", "", "c"})}},
        ChunkCase{"tilde_fence_not_closed_by_backticks",
                  QStringLiteral("~~~\n```\n\nx\n~~~\n\ny"),
                  {chunk(0, 1, {"~~~", "```", "", "x", "~~~"}), chunk(6, 0, {"y"})}},
        ChunkCase{"shorter_run_does_not_close",
                  QStringLiteral("````\n```\n\nx\n````\n\ny"),
                  {chunk(0, 1, {"````", "```", "", "x", "````"}), chunk(6, 0, {"y"})}},
        ChunkCase{"longer_run_closes",
                  QStringLiteral("```\na\n`````\n\nb"),
                  {chunk(0, 1, {"```", "a", "`````"}), chunk(4, 0, {"b"})}},
        ChunkCase{"info_string_on_closer_does_not_close",
                  QStringLiteral("```\na\n```js\n\nb\n```\n\nc"),
                  {chunk(0, 1, {"```", "a", "```js", "", "b", "```"}), chunk(7, 0, {"c"})}},
        ChunkCase{"trailing_blanks_after_closer_close",
                  QStringLiteral("```\na\n```  \t\n\nb"),
                  {chunk(0, 1, {"```", "a", "```  \t"}), chunk(4, 0, {"b"})}},
        ChunkCase{"indentation_kept", QStringLiteral("    code\n      more"), {chunk(0, 0, {"    code", "      more"})}},
        ChunkCase{"inline_code_span_is_no_fence",
                  QStringLiteral("```a``` b\n\nc"),
                  {chunk(0, 1, {"```a``` b"}), chunk(2, 0, {"c"})}}),
    [](const testing::TestParamInfo<ChunkCase> &info) { return std::string(info.param.name); });

struct StartsCase
{
    const char *name;
    QStringList lines;
    // Indexes into lines, counted from 0 and ascending; lines that carry on a block do not appear.
    QList<int> starts;
};

void PrintTo(const StartsCase &c, std::ostream *os) { *os << c.name; }

class BlockStarts : public testing::TestWithParam<StartsCase>
{
};

TEST_P(BlockStarts, FindsTopLevelBlockStarts)
{
    EXPECT_EQ(findBlockStartLines(GetParam().lines), GetParam().starts);
}

// The same text can start a block or not, depending on what precedes it. "---" below "Title"
// underlines it, so the next start is 2, but below "# h" it is a rule with its own start. "2. two"
// cannot interrupt a paragraph while "1. one" can. A run of items counts as one block from its
// first line, even where the marker changes from "-" to "*".
INSTANTIATE_TEST_SUITE_P(
    Table, BlockStarts,
    testing::Values(StartsCase{"heading_then_paragraph", {"# T", "text", "more"}, {0, 1}},
                    StartsCase{"setext_heading", {"Title", "==="}, {0}},
                    StartsCase{"setext_dash_then_paragraph", {"Title", "---", "after"}, {0, 2}},
                    StartsCase{"paragraph_then_item_two", {"text", "2. two"}, {0}},
                    StartsCase{"paragraph_then_item_one", {"text", "1. one"}, {0, 1}},
                    StartsCase{"consecutive_items", {"- a", "- b", "  cont", "* c"}, {0}},
                    StartsCase{"quote_with_lazy_line", {"> q", "lazy"}, {0}},
                    StartsCase{"quote_then_heading", {"> q", "# h"}, {0, 1}},
                    StartsCase{"thematic_breaks", {"* * *", "___", "-  -  -"}, {0, 1, 2}},
                    StartsCase{"rule_after_heading", {"# h", "---"}, {0, 1}},
                    StartsCase{"indented_line_continues_paragraph", {"text", "    more"}, {0}},
                    StartsCase{"indented_line_starts_paragraph", {"    code"}, {0}},
                    StartsCase{"fence_swallows_headings", {"```", "# not", "```", "# yes"}, {0, 3}},
                    StartsCase{"fence_closer_with_info_does_not_close", {"```", "```py", "# not"}, {0}},
                    StartsCase{"heading_without_space_is_paragraph", {"#tag", "# h"}, {0, 1}},
                    StartsCase{"seven_hashes_is_paragraph", {"####### x"}, {0}},
                    StartsCase{"blank_lines_skipped", {"", "a"}, {1}}),
    [](const testing::TestParamInfo<StartsCase> &info) { return std::string(info.param.name); });

struct FenceCase
{
    const char *name;
    // Has to be a valid fence opening, or the test stops before it reaches the closing check.
    QString opening;
    QString line;
    bool closes;
};

void PrintTo(const FenceCase &c, std::ostream *os) { *os << c.name; }

class FenceClosing : public testing::TestWithParam<FenceCase>
{
};

TEST_P(FenceClosing, ClosesOnlyAsCommonMarkDoes)
{
    const std::optional<FenceRun> open = fenceOpening(GetParam().opening);
    // Guards the dereference below: a row with a bad opening fails here instead of reading an
    // empty optional.
    ASSERT_TRUE(open);
    EXPECT_EQ(closesFence(GetParam().line, *open), GetParam().closes);
}

// A closer needs the opener's character, at least its length and nothing but blanks after it.
// Indentation is judged against the opener: four spaces are too many after an unindented fence,
// yet six are accepted when the opener had six itself.
INSTANTIATE_TEST_SUITE_P(Table, FenceClosing,
                         testing::Values(FenceCase{"same", "```", "```", true},
                                         FenceCase{"longer", "```", "````", true},
                                         FenceCase{"shorter", "````", "```", false},
                                         FenceCase{"other_char", "```", "~~~", false},
                                         FenceCase{"info_string", "~~~", "~~~ x", false},
                                         FenceCase{"trailing_blanks", "~~~", "~~~ \t ", true},
                                         FenceCase{"three_spaces", "```", "   ```", true},
                                         FenceCase{"four_spaces", "```", "    ```", false},
                                         FenceCase{"nested_opening_allows_its_indent", "      ```", "      ```", true},
                                         FenceCase{"text_after_run", "```", "```a```", false}),
                         [](const testing::TestParamInfo<FenceCase> &info) { return std::string(info.param.name); });

TEST(FenceOpening, BacktickInfoMayNotHoldBackticks)
{
    // A backtick in the info text would make the line an inline code span, so it rules out a
    // backtick fence but not a tilde fence. Two characters are too short for a run.
    EXPECT_TRUE(fenceOpening(u"```c++ x"));
    EXPECT_FALSE(fenceOpening(u"``` a ` b"));
    EXPECT_TRUE(fenceOpening(u"~~~ a ` b"));
    EXPECT_FALSE(fenceOpening(u"``"));
    // The second argument limits the indentation: four spaces fail against a limit of 3 and pass
    // when no limit is given.
    EXPECT_FALSE(fenceOpening(u"    ```", 3));
    EXPECT_TRUE(fenceOpening(u"    ```"));
}

}  // namespace
