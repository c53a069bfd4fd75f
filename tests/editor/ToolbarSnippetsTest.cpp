/*
 * Tests the toolbar commands on two levels. The first part calls the pure edit functions on small
 * marked texts, in which the caret and the range are written into the string, and compares the
 * marked result. The second part runs the same commands through ToolbarSnippets on a controller
 * and checks what the edits alone can't show: undo steps, focus requests, leaving the preview and
 * the outline. Times are passed in or come from an injected clock, so the stamps are fixed.
 */
#include "editor/LineFormatting.h"
#include "editor/ToolbarSnippets.h"

#include "EditorCommandFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct SnippetCase
{
    const char *name;
    const char *key;
    const char *before;  // "|" caret, "«»" range
    const char *after;   // the caret after the command
};

// Inline marks wrap the range, or leave the caret between them when there is none. Rules and
// headings want an empty line above: "abc|" gets two breaks before the rule, "abc\n|" one,
// "abc\n\n|" none. Quotes switch line by line, so "a" gains a mark while "> b" loses its own, and
// a line reached only at its start is spared. Nested items are indented by the width of the
// parent's marker: two for "- ", three for "1. ", four for "10. ". An empty line restarts the
// numbering, and seven or more list levels are not covered here.
const SnippetCase kSnippetCases[] = {
    {"BoldTwoLinesJoined", "粗体", "«a\nb»", "**ab**|"},
    {"BoldAtCaret", "粗体", "x|", "x**|**"},
    {"ItalicAtCaret", "斜体", "|", "*|*"},
    {"ItalicAroundWord", "斜体", "say «hi» now", "say *hi*| now"},
    {"LinkAtCaretLandsAfterScheme", "链接", "|", "[](https://|)"},
    {"LinkAroundWord", "链接", "«word»", "[word](https://|)"},
    {"ImageAtCaret", "图片", "|", "![|](attachment/)"},
    {"ImageAroundName", "图片", "«pic»", "![pic](attachment/)|"},
    {"CodeTakesCaretLine", "代码", "a\nfo|o\nb", "a\n```\nfoo|\n```\nb"},
    {"CodeOnEmptyLine", "代码", "a\n|\nb", "a\n```\n|\n```\nb"},
    {"CodeMidLineSelectionOnOwnLines", "代码", "ab«cd»ef", "ab\n```\ncd|\n```\nef"},
    {"CodeWholeLineSelectionAddsNoBreaks", "代码", "x\n«cd»\ny", "x\n```\ncd|\n```\ny"},
    {"CodeKeepsLineBreaksOfSelection", "代码", "«a\nb»", "```\na\nb|\n```"},
    {"RuleAfterText", "分隔", "abc|", "abc\n\n---\n|"},
    {"RuleAfterEmptyLine", "分隔", "abc\n\n|", "abc\n\n---\n|"},
    {"RuleAfterOneBreak", "分隔", "abc\n|", "abc\n\n---\n|"},
    {"RuleAtStart", "分隔", "|abc", "---\n|abc"},
    {"RuleReplacesRange", "分隔", "a\n«xx»", "a\n\n---\n|"},
    {"HeadingReplacesOtherLevel", "H2", "### x|", "## x|"},
    {"HeadingBelowTextGetsBlankLine", "H1", "abc\nde|f", "abc\n\n# def|"},
    {"HeadingBelowEmptyLine", "H1", "abc\n\nd|", "abc\n\n# d|"},
    {"HeadingOnFirstLine", "H5", "t|itle", "##### title|"},
    {"HeadingOnEmptyLine", "H3", "|", "### |"},
    {"HeadingKeepsSixHashes", "H3", "###### x|", "### ###### x|"},
    {"HeadingKeepsIndent", "H2", "  # x|", "  ## x|"},
    {"HeadingOverRange", "H2", "p\n«a\nb»", "p\n\n## a\n## b|"},
    {"QuoteRemoved", "引用", "> q|", "q|"},
    {"QuoteAdded", "引用", "q|", "> q|"},
    {"QuoteRemovedWithoutBlank", "引用", "  >q|", "  q|"},
    {"QuoteRangeEndingAtLineStart", "引用", "«a\n> b\n»c", "> a\nb|\nc"},
    {"QuoteEmptyLineToo", "引用", "«a\n\nb»", "> a\n> \n> b|"},
    {"OrderedAroundEmptyLine", "有序", "«a\n\nb»", "1. a\n\n1. b|"},
    {"OrderedRemovesNumbers", "有序", "«1. a\n2. b»", "a\nb|"},
    {"OrderedNested", "有序", "«a\n  b\n  c\nd»", "1. a\n   1. b\n   2. c\n2. d|"},
    {"OrderedAfterTenNestsDeeper", "有序", "«a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n k»",
     "1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n10. j\n    1. k|"},
    {"BulletTabNested", "列表", "«a\n\tb»", "- a\n  - b|"},
    {"BulletOnEmptyCaretLine", "列表", "x\n|", "x\n- |"},
    {"OrderedOnEmptyCaretLine", "有序", "|", "1. |"},
    {"BulletRemoved", "列表", "- x|", "x|"},
    {"BulletOnCaretLineOnly", "列表", "a\nb|\nc", "a\n- b|\nc"},
    {"StaleCaretCountsAsEnd", "粗体", "ab", "ab**|**"},
};

class SnippetEditTest : public ::testing::TestWithParam<SnippetCase>
{
};

TEST_P(SnippetEditTest, RewritesTextAndCaret)
{
    const SnippetCase &c = GetParam();
    EditorValue value = markedValue(QString::fromUtf8(c.before));
    // The markers can't express an offset beyond the text, so this case sets 9 on a text of two
    // units; the marks then go in at 2.
    if (QByteArray(c.name) == "StaleCaretCountsAsEnd")
        value.selection = TextSelection::collapsed(9);
    const std::optional<EditorValue> edited = snippetEdit(value, QString::fromUtf8(c.key));
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(marked(*edited), QString::fromUtf8(c.after));
}

INSTANTIATE_TEST_SUITE_P(Keys, SnippetEditTest, ::testing::ValuesIn(kSnippetCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SnippetEdit, HeadingAlreadyThereAndUnknownKeysChangeNothing)
{
    // The line already has the wanted level. Unlike quotes and lists, a heading is not switched
    // off by the same key.
    EXPECT_FALSE(snippetEdit(markedValue(QStringLiteral("## x|")), QStringLiteral("H2")).has_value());
    // Level 6 is no key, which fits the case above where six hashes are kept as ordinary text.
    EXPECT_FALSE(snippetEdit(markedValue(QStringLiteral("x|")), QStringLiteral("H6")).has_value());
    EXPECT_FALSE(snippetEdit(markedValue(QStringLiteral("x|")), QStringLiteral("表格")).has_value());
}

TEST(LineFormatting, LineBoundsAndBlankLineBefore)
{
    const QString text = QStringLiteral("ab\ncd\n");
    // Offset 2 is the break itself and still belongs to the first line. Offset 6 lies behind the
    // last break, on an empty line whose start and end are both 6.
    EXPECT_EQ(lineStartAt(text, 0), 0);
    EXPECT_EQ(lineStartAt(text, 3), 3);
    EXPECT_EQ(lineStartAt(text, 5), 3);
    EXPECT_EQ(lineStartAt(text, 6), 6);
    EXPECT_EQ(lineEndAt(text, 0), 2);
    EXPECT_EQ(lineEndAt(text, 2), 2);
    EXPECT_EQ(lineEndAt(text, 6), 6);
    EXPECT_EQ(blankLineBefore(text, 0), QString());
    // One break before the offset gets a second one, even though the line above is empty here;
    // only the start of the text or two breaks need nothing.
    EXPECT_EQ(blankLineBefore(QStringLiteral("\nx"), 1), QStringLiteral("\n"));
    EXPECT_EQ(blankLineBefore(QStringLiteral("a\n\nx"), 3), QString());
    EXPECT_EQ(blankLineBefore(QStringLiteral("a\nx"), 2), QStringLiteral("\n"));
}

struct TableCase
{
    const char *name;
    const char *before;
    // Counts the body rows; the header and the separator come on top, so 2 rows give four table
    // lines.
    int rows;
    int columns;
    const char *after;
};

// The pipes in the expected texts belong to the table, except the last one, which is the caret.
// The table starts on a line of its own, so a break is added after "a" but not after "abc\n". Text
// that follows on the same line is pushed down: "a|b" ends with an empty line and the caret before
// "b".
const TableCase kTableCases[] = {
    {"MidLineOnLinesOfItsOwn", "a|b", 2, 3,
     "a\n|    |    |    |\n|----|----|----|\n|    |    |    |\n|    |    |    |\n\n|b"},
    {"AtLineStartAfterBreak", "abc\n|", 1, 1, "abc\n|    |\n|----|\n|    |\n|"},
    {"InEmptyText", "|", 1, 2, "|    |    |\n|----|----|\n|    |    |\n|"},
    {"ReplacesRange", "x«yy»\nz", 1, 1, "x\n|    |\n|----|\n|    |\n|\nz"},
    {"SizesBelowOneCountAsOne", "|", 0, -4, "|    |\n|----|\n|    |\n|"},
};

class TableEditTest : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(TableEditTest, InsertsTableLines)
{
    const TableCase &c = GetParam();
    EXPECT_EQ(marked(tableEdit(markedValue(QString::fromUtf8(c.before)), c.rows, c.columns)),
              QString::fromUtf8(c.after));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TableEditTest, ::testing::ValuesIn(kTableCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TableDialogFields, NonNumbersCountAsThreeAndSmallNumbersAsOne)
{
    EXPECT_EQ(tableSizeFromFields(QStringLiteral("0"), QStringLiteral("x")), std::make_pair(1, 3));
    EXPECT_EQ(tableSizeFromFields(QStringLiteral(" 4 "), QStringLiteral("-2")), std::make_pair(4, 1));
    // Empty text and "2.5" are not whole numbers, so both fall back to 3, whereas a valid number
    // below one is raised to 1.
    EXPECT_EQ(tableSizeFromFields(QString(), QStringLiteral("2.5")), std::make_pair(3, 3));
}

TEST(TimestampEdit, BlankOnlyAfterText)
{
    // The 30 seconds are there to show that the stamp drops them instead of rounding up.
    const QDateTime now(QDate(2024, 3, 5), QTime(9, 7, 30));
    // A space goes in front only when the unit before the insertion is neither a blank, a tab nor
    // a break. For a range that is the unit before its start: "x«yy»z" loses "yy" and gets the
    // space after "x".
    const struct
    {
        const char *before;
        const char *after;
    } cases[] = {
        {"abc|", "abc 2024-03-05 09:07|"},
        {"abc |", "abc 2024-03-05 09:07|"},
        {"abc\t|", "abc\t2024-03-05 09:07|"},
        {"a\n|", "a\n2024-03-05 09:07|"},
        {"|x", "2024-03-05 09:07|x"},
        {"x«yy»z", "x 2024-03-05 09:07|z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(marked(timestampEdit(markedValue(QString::fromUtf8(c.before)), now)), QString::fromUtf8(c.after))
            << c.before;
}

// On the controller ------------------------------------------------------------------------

class ToolbarSnippetsTest : public EditorCommandFixture
{
protected:
    void SetUp() override
    {
        // Has to come first, since the controller is dereferenced right below.
        EditorCommandFixture::SetUp();
        snippets = std::make_unique<ToolbarSnippets>(
            *controller, [] { return QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)); });
    }

    std::unique_ptr<ToolbarSnippets> snippets;
};

TEST_F(ToolbarSnippetsTest, EachCommandIsOneUndoStepAfterPendingTyping)
{
    load(QString());
    type(QStringLiteral("h"));
    // Each call passes the whole text so far, not the added letter.
    type(QStringLiteral("hi"));  // still waiting for its snapshot
    controller->previewMode.set(true);
    snippets->applySnippet(QStringLiteral("粗体"));
    EXPECT_EQ(current(), QStringLiteral("hi**|**"));
    EXPECT_FALSE(controller->previewMode.get()) << "the command shows the editor";

    snippets->applySnippet(QStringLiteral("H1"));
    EXPECT_EQ(current(), QStringLiteral("# hi****|"));
    snippets->insertTimestamp();
    EXPECT_EQ(current(), QStringLiteral("# hi**** 2023-12-31 23:59|"));

    // Three commands and the typing make four steps. The undos walk back through "# hi****",
    // "hi****" and "hi" to the empty text, so the command must have stored the waiting typing
    // before its own change.
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(text(), QStringLiteral("# hi****"));
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(text(), QStringLiteral("hi****"));
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(text(), QStringLiteral("hi")) << "the typing stays its own step";
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(text(), QString());
}

TEST_F(ToolbarSnippetsTest, HeadingAlreadyThereOnlyFocuses)
{
    loadMarked(QStringLiteral("## x|"));
    // Created after the load, so that just the requests made by the command are counted.
    QSignalSpy focus(controller.get(), &EditorController::focusRequested);
    snippets->applySnippet(QStringLiteral("H2"));
    EXPECT_EQ(current(), QStringLiteral("## x|"));
    EXPECT_EQ(focus.count(), 1);
    // An edit without a result must not leave an undo step that does nothing.
    EXPECT_FALSE(controller->canUndo.get());
}

TEST_F(ToolbarSnippetsTest, TableIsOneStepAfterPendingTyping)
{
    load(QString());
    type(QStringLiteral("a"));
    QSignalSpy focus(controller.get(), &EditorController::focusRequested);
    snippets->insertTable(1, 1);
    EXPECT_EQ(current(), QStringLiteral("a\n|    |\n|----|\n|    |\n|"));
    EXPECT_EQ(focus.count(), 1);
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(text(), QStringLiteral("a"));
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(text(), QString());
    // The first redo brings back the typed "a", the second the table, which shows that both steps
    // survived the undos in order.
    ASSERT_TRUE(controller->redo());
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(text(), QStringLiteral("a\n|    |\n|----|\n|    |\n"));
}

TEST_F(ToolbarSnippetsTest, LineFormatsRefreshTheOutline)
{
    loadMarked(QStringLiteral("«one\ntwo»"));
    snippets->applySnippet(QStringLiteral("H2"));
    ASSERT_EQ(controller->outline.get().size(), 2);
    EXPECT_EQ(controller->outline.get()[1].title, QStringLiteral("two"));
    EXPECT_EQ(controller->outline.get()[1].line, 1);
}

} // namespace
