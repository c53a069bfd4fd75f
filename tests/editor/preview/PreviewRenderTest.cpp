/*
 * Parses small Markdown notes and checks the blocks that come out: kinds, line ranges, spacing,
 * inline runs, link targets and reference definitions. Every note goes through render(), which
 * uses a new cache, so no test sees chunks of another. The checks walk from the block list through
 * each view into its node tree, down to the runs that carry text and styles. Line numbers count
 * from 0, and lastLine is included in the block. Link classification is tested on its own with a
 * table and then as the runs carry it.
 */
#include "editor/preview/PreviewRenderer.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace {

// The cache is gone when this returns, so the blocks must keep their views alive without it.
QList<PreviewBlock> render(const QString &text)
{
    PreviewRenderCache cache;
    return renderMarkdownBlocks(text, cache, buildPreviewConfig(previewTextStyle(QString(), 16)), QStringLiteral("k"));
}

// The runs of a node's inline content, as text.
QString textOf(const PreviewNode &node)
{
    return node.plainText();
}

TEST(PreviewRender, NoteWithHeadingListTableCodeAndImage)
{
    // The trailing numbers are the source lines that the expected ranges below refer to.
    const QString note = QStringLiteral(
        "# Title\n"                       // 0
        "Intro with *em*, **strong**, ~~gone~~ and `code`.\n"  // 1
        "\n"                              // 2
        "3. three\n"                      // 3
        "4. four\n"                       // 4
        "   - [x] done\n"                 // 5
        "   - [ ] open\n"                 // 6
        "\n"                              // 7
        "| L | C | R |\n"                 // 8
        "|:--|:-:|--:|\n"                 // 9
        "| a | b | c |\n"                 // 10
        "\n"                              // 11
        "```cpp\n"                        // 12
        "int x;\n"                        // 13
        "\n"                              // 14
        "return x;\n"                     // 15
        "```\n"                           // 16
        "\n"                              // 17
        "![pic](attachment/3_5/abc.png)\n"  // 18
        "\n"                              // 19
        "---");                           // 20
    const QList<PreviewBlock> blocks = render(note);
    // Seven blocks, though blank lines separate only six groups: the heading and the intro touch,
    // yet become two blocks.
    ASSERT_EQ(blocks.size(), 7);

    struct Expect
    {
        PreviewNodeKind kind;
        int first;
        int last;
    };
    const Expect expected[] = {
        {PreviewNodeKind::Heading, 0, 0},    {PreviewNodeKind::Paragraph, 1, 1},
        {PreviewNodeKind::List, 3, 6},       {PreviewNodeKind::Table, 8, 10},
        {PreviewNodeKind::CodeBlock, 12, 16}, {PreviewNodeKind::Paragraph, 18, 18},
        {PreviewNodeKind::ThematicBreak, 20, 20},
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(blocks[i].view->kind, expected[i].kind) << "block " << i;
        EXPECT_EQ(blocks[i].firstLine, expected[i].first) << "block " << i;
        EXPECT_EQ(blocks[i].lastLine, expected[i].last) << "block " << i;
    }

    const PreviewNode &heading = *blocks[0].view;
    EXPECT_EQ(heading.level, 1);
    EXPECT_EQ(textOf(heading), QStringLiteral("Title"));

    const PreviewNode &para = *blocks[1].view;
    // Returns the styles of the first run whose text is exactly the given one. ADD_FAILURE is used
    // because the ASSERT macros can't return from a function with a result; the 0 only lets the
    // test go on.
    const auto styleOf = [&para](const QString &text) {
        for (const PreviewInline &run : para.inlines) {
            if (run.text == text)
                return run.styles;
        }
        ADD_FAILURE() << "no run " << text.toStdString();
        return 0u;
    };
    // The whole style mask is compared, so a run with an additional style would fail too.
    EXPECT_EQ(styleOf(QStringLiteral("em")), unsigned(InlineStyle::Emphasis));
    EXPECT_EQ(styleOf(QStringLiteral("strong")), unsigned(InlineStyle::Strong));
    EXPECT_EQ(styleOf(QStringLiteral("gone")), unsigned(InlineStyle::Strikethrough));
    EXPECT_EQ(styleOf(QStringLiteral("code")), unsigned(InlineStyle::Code));

    const PreviewNode &list = *blocks[2].view;
    EXPECT_TRUE(list.ordered);
    ASSERT_EQ(list.children.size(), 2u);
    // The index counts from 0, so a list that starts at 3 has items 2 and 3 instead of 0 and 1.
    EXPECT_EQ(list.children[0].index, 2);  // shown as "3."
    EXPECT_EQ(list.children[1].index, 3);
    // An item's own text is its first child, so the list nested under "four" is the second.
    const PreviewNode &nested = list.children[1].children.at(1);
    ASSERT_EQ(nested.kind, PreviewNodeKind::List);
    ASSERT_EQ(nested.children.size(), 2u);
    EXPECT_EQ(nested.children[0].task, TaskState::Done);
    EXPECT_EQ(nested.children[1].task, TaskState::Open);
    // Depth counts the enclosing lists, so the outer items are at 0 and the nested ones at 1.
    EXPECT_EQ(nested.children[0].depth, 1);
    EXPECT_EQ(list.children[0].depth, 0);

    const PreviewNode &table = *blocks[3].view;
    EXPECT_EQ(table.alignments, (QList<TableAlign>{TableAlign::Left, TableAlign::Center, TableAlign::Right}));
    // The table spans three source lines but has two rows: the delimiter row only supplies the
    // alignments.
    ASSERT_EQ(table.children.size(), 2u);
    EXPECT_TRUE(table.children[0].header);
    EXPECT_FALSE(table.children[1].header);
    ASSERT_EQ(table.children[1].children.size(), 3u);
    EXPECT_EQ(textOf(table.children[1].children[2]), QStringLiteral("c"));
    // The column's alignment is repeated on the cell, so a cell can be laid out without looking up
    // its table.
    EXPECT_EQ(table.children[1].children[2].align, TableAlign::Right);

    const PreviewNode &code = *blocks[4].view;
    EXPECT_EQ(code.language, QStringLiteral("cpp"));
    EXPECT_TRUE(code.fenced);
    // The fences and the final line break are not part of the code, but the blank line is, so
    // codeLines() gives 3 entries.
    EXPECT_EQ(code.code, QStringLiteral("int x;\n\nreturn x;"));
    EXPECT_EQ(code.codeLines().size(), 3);

    const PreviewNode &image = *blocks[5].view;
    // A paragraph with nothing but an image has a single run. That run keeps the alternative text
    // in text and the untouched path in imageSource.
    ASSERT_EQ(image.inlines.size(), 1);
    EXPECT_EQ(image.inlines[0].kind, PreviewInlineKind::Image);
    EXPECT_EQ(image.inlines[0].imageSource, QStringLiteral("attachment/3_5/abc.png"));
    EXPECT_EQ(image.inlines[0].text, QStringLiteral("pic"));
}

TEST(PreviewRender, EmptyAndBlankTextsGiveNoBlocks)
{
    EXPECT_TRUE(render(QString()).isEmpty());
    // Lines with only spaces or tabs count as blank and make no block of their own.
    EXPECT_TRUE(render(QStringLiteral("\n \n\t\n")).isEmpty());
}

TEST(PreviewRender, BottomSpacingFollowsBlankLines)
{
    const QList<PreviewBlock> blocks = render(QStringLiteral("a\n\n\nb\n\nc"));
    ASSERT_EQ(blocks.size(), 3);
    // Each blank line after a block adds 16 * 1.6 = 25.6, so two give 51.2 and one gives 25.6. The
    // last block has nothing after it and gets 0.
    EXPECT_DOUBLE_EQ(blocks[0].bottomSpacing, 2 * 16 * 1.6);
    EXPECT_DOUBLE_EQ(blocks[1].bottomSpacing, 16 * 1.6);
    EXPECT_DOUBLE_EQ(blocks[2].bottomSpacing, 0);
}

TEST(PreviewRender, BlocksOfOneChunkCoverItsLines)
{
    // One chunk: a paragraph that an HTML block interrupts, and a heading.
    const QList<PreviewBlock> blocks = render(QStringLiteral("para\nmore\n<div>\nx\n# h"));
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].view->kind, PreviewNodeKind::Paragraph);
    EXPECT_EQ(blocks[0].firstLine, 0);
    EXPECT_EQ(blocks[0].lastLine, 1);
    EXPECT_EQ(blocks[1].view->kind, PreviewNodeKind::HtmlBlock);
    EXPECT_EQ(blocks[1].firstLine, 2);
    EXPECT_EQ(blocks[1].lastLine, 4);
}

TEST(PreviewRender, RawHtmlStaysText)
{
    const QList<PreviewBlock> blocks = render(QStringLiteral(
        "<script>alert(1)</script>\n\n<img src=\"file:///etc/passwd\">\n\nSee <b>bold</b> <iframe src=x>."));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].view->kind, PreviewNodeKind::HtmlBlock);
    EXPECT_EQ(blocks[0].view->code, QStringLiteral("<script>alert(1)</script>"));
    EXPECT_EQ(blocks[1].view->kind, PreviewNodeKind::HtmlBlock);
    EXPECT_EQ(blocks[1].view->code, QStringLiteral("<img src=\"file:///etc/passwd\">"));
    // An HTML block keeps its source in code and has no runs, so the image tag never becomes an
    // image run.
    EXPECT_TRUE(blocks[1].view->inlines.isEmpty());

    const PreviewNode &para = *blocks[2].view;
    // The tags inside a paragraph are part of its plain text, written just as in the source.
    EXPECT_EQ(para.plainText(), QStringLiteral("See <b>bold</b> <iframe src=x>."));
    for (const PreviewInline &run : para.inlines) {
        EXPECT_EQ(run.kind, PreviewInlineKind::Text);
        // Checks both directions: each tag run is marked RawHtml, and a run such as "bold" between
        // two tags is not.
        EXPECT_EQ(run.has(InlineStyle::RawHtml), run.text.startsWith(u'<')) << run.text.toStdString();
    }
}

// One row of the table: a link destination and the class it must get.
struct LinkCase
{
    const char *url;
    PreviewLinkTarget target;
};

// GoogleTest finds this by name and uses it to print the parameter; otherwise it would dump the
// struct's bytes.
void PrintTo(const LinkCase &c, std::ostream *out)
{
    *out << c.url;
}

class LinkTargets : public testing::TestWithParam<LinkCase>
{
};

TEST_P(LinkTargets, OnlyWebAndMailOpenExternally)
{
    EXPECT_EQ(classifyLinkTarget(QString::fromUtf8(GetParam().url)), GetParam().target) << GetParam().url;
}

// The scheme is matched without regard to case, and spaces around the destination are ignored. A
// bare "http:" with nothing after it is inert, and so are a drive letter, a relative path outside
// the attachment folder and an empty destination. The name function gets the index along with the
// URL, because test names must be unique and can't hold the punctuation of a URL.
INSTANTIATE_TEST_SUITE_P(Table, LinkTargets,
                         testing::Values(LinkCase{"https://example.com/a", PreviewLinkTarget::External},
                                         LinkCase{"HTTP://EXAMPLE.COM", PreviewLinkTarget::External},
                                         LinkCase{"  mailto:a@b.c ", PreviewLinkTarget::External},
                                         LinkCase{"javascript:alert(1)", PreviewLinkTarget::Inert},
                                         LinkCase{"file:///etc/passwd", PreviewLinkTarget::Inert},
                                         LinkCase{"data:text/html,x", PreviewLinkTarget::Inert},
                                         LinkCase{"ftp://host/x", PreviewLinkTarget::Inert},
                                         LinkCase{"http:", PreviewLinkTarget::Inert},
                                         LinkCase{"C:/Windows/x.exe", PreviewLinkTarget::Inert},
                                         LinkCase{"../secret.md", PreviewLinkTarget::Inert},
                                         LinkCase{"attachment/3_5/a.pdf", PreviewLinkTarget::Attachment},
                                         LinkCase{"#section", PreviewLinkTarget::Fragment},
                                         LinkCase{"", PreviewLinkTarget::Inert}),
                         [](const ::testing::TestParamInfo<LinkCase> &info) { return indexedTestName(info.index, info.param.url); });

TEST(PreviewRender, LinksCarryTheirClassification)
{
    const QList<PreviewBlock> blocks =
        render(QStringLiteral("[web](https://a.b) [js](javascript:x) www.example.com a@b.cn"));
    ASSERT_EQ(blocks.size(), 1);
    // Collected in source order, since the comparison below is by order as well.
    QList<std::pair<QString, PreviewLinkTarget>> links;
    for (const PreviewInline &run : blocks[0].view->inlines) {
        if (run.has(InlineStyle::Link))
            links.append({run.url, run.linkTarget});
    }
    const QList<std::pair<QString, PreviewLinkTarget>> expected{
        {QStringLiteral("https://a.b"), PreviewLinkTarget::External},
        {QStringLiteral("javascript:x"), PreviewLinkTarget::Inert},
        {QStringLiteral("http://www.example.com"), PreviewLinkTarget::External},
        {QStringLiteral("mailto:a@b.cn"), PreviewLinkTarget::External},
    };
    EXPECT_EQ(links, expected);
}

// The runs of a paragraph and of a table's cells, ASCII and not, each read their own text while
// the block lives and after it is gone, and a change to one changes no other.
TEST(PreviewRender, RunTextsStayTheirOwn)
{
    // Declared outside the inner scope so that they are still there when the blocks are destroyed.
    QString first;
    QString code;
    QString cell;
    {
        const QList<PreviewBlock> blocks = render(QStringLiteral(
            "plain *em* 中文 `co de` <b>x</b> [link](https://e.com) end\\\nnext\n\n| h1 | 表 |\n|---|---|\n| a | b |"));
        ASSERT_EQ(blocks.size(), 2);
        const PreviewNode &paragraph = *blocks[0].view;
        // The backslash at the end of the source line is a hard line break and shows up as a line
        // feed in the plain text.
        EXPECT_EQ(paragraph.plainText(), QStringLiteral("plain em 中文 co de <b>x</b> link end\nnext"));
        ASSERT_FALSE(paragraph.inlines.isEmpty());
        first = paragraph.inlines.front().text;
        for (const PreviewInline &run : paragraph.inlines) {
            if (run.has(InlineStyle::Code))
                code = run.text;
        }
        const PreviewNode &table = *blocks[1].view;
        ASSERT_EQ(table.children.size(), 2u);
        ASSERT_EQ(table.children[0].children.size(), 2u);
        EXPECT_EQ(table.children[0].children[1].plainText(), QStringLiteral("表"));
        ASSERT_EQ(table.children[1].children.size(), 2u);
        EXPECT_EQ(table.children[1].children[0].plainText(), QStringLiteral("a"));
        cell = table.children[1].children[1].plainText();
    }
    EXPECT_EQ(first, QStringLiteral("plain "));
    EXPECT_EQ(code, QStringLiteral("co de"));
    // The blocks are gone by now, so these strings must not depend on memory the blocks owned.
    // Appending must give each its own buffer: if the runs wrote into common storage, the change
    // to one could show up in code or cell.
    first += QStringLiteral("XYZ");
    code.append(u'!');
    EXPECT_EQ(first, QStringLiteral("plain XYZ"));
    EXPECT_EQ(code, QStringLiteral("co de!"));
    EXPECT_EQ(cell, QStringLiteral("b"));
}

TEST(PreviewRender, ReferenceDefinitionServesEveryChunk)
{
    const QList<PreviewBlock> blocks = render(QStringLiteral(
        "[Home]: https://example.com/home \"Start\"\n\nFirst [home] link.\n\n- item [HOME][]\n\n![logo][img]\n\n"
        "[img]: attachment/1_2/logo.png"));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].firstLine, 2);
    EXPECT_EQ(blocks[1].firstLine, 4);
    EXPECT_EQ(blocks[2].firstLine, 6);

    // Returns a pointer into the node, valid only while the blocks list lives, or null if no run
    // is a link.
    const auto firstLink = [](const PreviewNode &node) -> const PreviewInline * {
        for (const PreviewInline &run : node.inlines) {
            if (run.has(InlineStyle::Link))
                return &run;
        }
        return nullptr;
    };
    const PreviewInline *link = firstLink(*blocks[0].view);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url, QStringLiteral("https://example.com/home"));
    EXPECT_EQ(link->title, QStringLiteral("Start"));
    // The path is list, first item, the item's paragraph. The label [HOME] finds [Home] because
    // labels are compared without regard to case.
    const PreviewInline *inList = firstLink(blocks[1].view->children.at(0).children.at(0));
    ASSERT_TRUE(inList);
    EXPECT_EQ(inList->url, QStringLiteral("https://example.com/home"));
    // A definition that comes later in the note serves the chunks before it too.
    ASSERT_FALSE(blocks[2].view->inlines.isEmpty());
    EXPECT_EQ(blocks[2].view->inlines.front().kind, PreviewInlineKind::Image);
    EXPECT_EQ(blocks[2].view->inlines.front().imageSource, QStringLiteral("attachment/1_2/logo.png"));
}

TEST(PreviewRender, DefinitionDestinationsWithSpecialCharactersRoundTrip)
{
    const QList<PreviewBlock> blocks =
        render(QStringLiteral("[a]: <https://x.y/a b?q=1&amp;r=\\<2\\>> 'say \"hi\" \\\\ &amp;'\n\n[a]"));
    ASSERT_EQ(blocks.size(), 1);
    ASSERT_FALSE(blocks[0].view->inlines.isEmpty());
    const PreviewInline &run = blocks[0].view->inlines.front();
    ASSERT_TRUE(run.has(InlineStyle::Link));
    EXPECT_EQ(run.url, QStringLiteral("https://x.y/a b?q=1&r=<2>"));
    EXPECT_EQ(run.title, QStringLiteral("say \"hi\" \\ &"));
}

TEST(PreviewBlockForLine, FindsTheBlockHoldingALine)
{
    const QList<PreviewBlock> blocks = render(QStringLiteral("\n\na\n\nb\nc\n\nd"));
    ASSERT_EQ(blocks.size(), 3);
    // With no blocks there is nothing to point at, so the result is -1.
    EXPECT_EQ(previewBlockForLine({}, 3), -1);
    // A line before the first block goes to the first block, a blank line such as 3 to the block
    // above it, and a line past the end to the last block.
    EXPECT_EQ(previewBlockForLine(blocks, 0), 0);
    EXPECT_EQ(previewBlockForLine(blocks, 2), 0);
    EXPECT_EQ(previewBlockForLine(blocks, 3), 0);
    EXPECT_EQ(previewBlockForLine(blocks, 5), 1);
    EXPECT_EQ(previewBlockForLine(blocks, 7), 2);
    EXPECT_EQ(previewBlockForLine(blocks, 99), 2);
}

}  // namespace
