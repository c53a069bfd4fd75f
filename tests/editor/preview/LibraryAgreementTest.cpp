// The preview parses a note chunk by chunk; what it shows must agree with the Markdown library
// parsing the whole text: the blocks that end a paragraph without a blank line, reference links
// whose definitions stand anywhere in the note, and shapes the library needs seconds for.

#include "editor/preview/MarkdownBlockParser.h"
#include "editor/preview/PreviewReferences.h"
#include "editor/preview/PreviewRenderer.h"
#include "editor/preview/PreviewWorkBound.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Each call starts with an empty cache, so no comparison can be served by a block kept from an
// earlier text.
QList<PreviewBlock> render(const QString &text)
{
    PreviewRenderCache cache;
    return renderMarkdownBlocks(text, cache, buildPreviewConfig(previewTextStyle(QString(), 16)), QStringLiteral("k"));
}

// The library's own parse of the whole text, with the preview's extensions.
struct LibraryDocument
{
    // The order of calls matters. Extensions can be found by name only once they are registered,
    // and they must be attached before the text is fed, because the parser consults them while it
    // reads lines.
    explicit LibraryDocument(const QString &text)
    {
        cmark_gfm_core_extensions_ensure_registered();
        cmark_parser *parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
        for (const char *name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"})
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        // The byte array is named so that its buffer outlives the feed call. The length passed is
        // that of the UTF-8 bytes, which exceeds text.size() as soon as a letter such as ß occurs.
        const QByteArray bytes = text.toUtf8();
        cmark_parser_feed(parser, bytes.constData(), size_t(bytes.size()));
        // The finished tree belongs to the caller and stays valid after the parser is freed, so
        // the destructor has to free it.
        root = cmark_parser_finish(parser);
        cmark_parser_free(parser);
    }
    ~LibraryDocument() { cmark_node_free(root); }
    // A copy would hold the same root, and the second destructor would free the tree again.
    LibraryDocument(const LibraryDocument &) = delete;
    LibraryDocument &operator=(const LibraryDocument &) = delete;

    cmark_node *root = nullptr;
};

// Only three library names differ from the ones compared here. The rest, such as "paragraph",
// "list" and "thematic_break", already equal what the overload for preview nodes returns.
QString kindName(cmark_node *n)
{
    const char *type = cmark_node_get_type_string(n);
    if (std::strcmp(type, "block_quote") == 0)
        return QStringLiteral("quote");
    if (std::strcmp(type, "code_block") == 0)
        return QStringLiteral("code");
    if (std::strcmp(type, "html_block") == 0)
        return QStringLiteral("html");
    return QString::fromUtf8(type);
}

// The strings must stay equal to those of the library overload, since the tests compare them as
// text. Renaming one on one side only makes each case that contains such a block fail.
QString kindName(const PreviewNode &n)
{
    switch (n.kind) {
    case PreviewNodeKind::Paragraph: return QStringLiteral("paragraph");
    case PreviewNodeKind::Heading: return QStringLiteral("heading");
    case PreviewNodeKind::List: return QStringLiteral("list");
    case PreviewNodeKind::ListItem: return QStringLiteral("item");
    case PreviewNodeKind::Quote: return QStringLiteral("quote");
    case PreviewNodeKind::CodeBlock: return QStringLiteral("code");
    case PreviewNodeKind::HtmlBlock: return QStringLiteral("html");
    case PreviewNodeKind::Table: return QStringLiteral("table");
    case PreviewNodeKind::TableRow: return QStringLiteral("table_row");
    case PreviewNodeKind::TableCell: return QStringLiteral("table_cell");
    case PreviewNodeKind::ThematicBreak: return QStringLiteral("thematic_break");
    }
    // Reached only by a kind without a case above. The empty name equals no library kind, so such
    // a block shows up as a failed comparison.
    return {};
}

// The library ends the literal of a code or HTML block with a line end. Just one is cut: "code\n"
// becomes "code", while a blank last line inside the block still counts.
QString withoutFinalLineEnd(QString text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// Each top-level block as "kind: text", its text the literals below it in order.
QStringList libraryBlocks(const QString &text)
{
    // The nodes live only as long as this document, so the function returns copied strings and no
    // nodes.
    const LibraryDocument doc(text);
    QStringList out;
    for (cmark_node *b = cmark_node_first_child(doc.root); b; b = cmark_node_next(b)) {
        QString shown;
        // An iterator made on a block ends when it leaves that block, so the text of its siblings
        // stays out.
        cmark_iter *it = cmark_iter_new(b);
        for (cmark_event_type e; (e = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
            cmark_node *n = cmark_iter_get_node(it);
            // Containers are reported on entry and again on exit, leaves on entry only.
            if (e != CMARK_EVENT_ENTER)
                continue;
            // Soft breaks count as a space and hard ones as a line end. Nothing is put between
            // cells or items: a table with the cells a, b, 1 and 2 gives "table: ab12", and a
            // table that was missed would differ by its pipes.
            const cmark_node_type type = cmark_node_get_type(n);
            if (type == CMARK_NODE_SOFTBREAK)
                shown += u' ';
            else if (type == CMARK_NODE_LINEBREAK)
                shown += u'\n';
            else if (const char *literal = cmark_node_get_literal(n))
                shown += withoutFinalLineEnd(QString::fromUtf8(literal));
        }
        cmark_iter_free(it);
        out.append(kindName(b) + QStringLiteral(": ") + shown);
    }
    return out;
}

// Goes through the tree in document order, a node's own text before its children, to meet the
// order of the library's iterator. It adds no separators, because libraryBlocks adds none either.
void appendShown(const PreviewNode &node, QString &out)
{
    for (const PreviewInline &run : node.inlines)
        out += run.text;
    out += node.code;
    for (const PreviewNode &child : node.children)
        appendShown(child, out);
}

QStringList previewBlocks(const QList<PreviewBlock> &blocks)
{
    QStringList out;
    for (const PreviewBlock &block : blocks) {
        QString shown;
        appendShown(*block.view, shown);
        // Only the outermost kind is named. A wrong kind further down shows through the text,
        // since markers the preview failed to consume would remain in it.
        out.append(kindName(*block.view) + QStringLiteral(": ") + shown);
    }
    return out;
}

struct EndCase
{
    const char *name;
    const char *text;
};

// GoogleTest finds this by argument lookup and prints the case name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

class ParagraphEnd : public ::testing::TestWithParam<EndCase>
{
};

TEST_P(ParagraphEnd, ShowsWhatTheLibraryParses)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const QList<PreviewBlock> blocks = render(text);
    EXPECT_EQ(previewBlocks(blocks), libraryBlocks(text));
    // Blocks follow each other down the text.
    for (qsizetype i = 1; i < blocks.size(); ++i)
        EXPECT_GT(blocks[i].firstLine, blocks[i - 1].firstLine) << i;
}

// Some rows do not end the paragraph at all. "---" under text turns that text into a setext
// heading, which is why the thematic break row uses "***". An ordered list can interrupt a
// paragraph only if it starts at 1, so "2. item" stays text. The row names become parts of test
// names and must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ParagraphEnd,
    ::testing::Values(EndCase{"table", "Some text\n| a | b |\n|---|---|\n| 1 | 2 |"},
                      EndCase{"table_after_two_lines", "Some text\nmore text\n| a | b |\n|---|---|"},
                      EndCase{"table_in_quote", "> Some text\n> | a | b |\n> |---|---|\n> | 1 | 2 |"},
                      EndCase{"table_in_item", "- Some text\n  | a | b |\n  |---|---|"},
                      EndCase{"atx_heading", "Some text\n# Heading\nmore"},
                      EndCase{"setext_heading", "Some text\n---\nmore"},
                      EndCase{"backtick_fence", "Some text\n```js\ncode\n```\nmore"},
                      EndCase{"tilde_fence", "Some text\n~~~\ncode\n~~~"},
                      EndCase{"quote", "Some text\n> quoted\nlazy"},
                      EndCase{"bullet_list", "Some text\n- item\n- item"},
                      EndCase{"ordered_list_from_one", "Some text\n1. item"},
                      EndCase{"ordered_list_from_two_does_not_end_it", "Some text\n2. item"},
                      EndCase{"thematic_break", "Some text\n***\nmore"},
                      EndCase{"html_block", "Some text\n<div>\nx\n</div>"},
                      EndCase{"html_comment", "Some text\n<!-- c -->\nmore"},
                      EndCase{"inline_html_does_not_end_it", "Some text\n<span>x</span>"},
                      EndCase{"indented_line_is_lazy", "Some text\n    indented"}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

TEST(ParagraphEnd, ParagraphAboveATableKeepsItsLines)
{
    const QList<PreviewBlock> blocks = render(QStringLiteral("intro\nSome text\n| a | b |\n|---|---|\n| 1 | 2 |\n\nafter"));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].view->kind, PreviewNodeKind::Paragraph);
    EXPECT_EQ(blocks[0].view->plainText(), QStringLiteral("intro Some text"));
    EXPECT_EQ(std::pair(blocks[0].firstLine, blocks[0].lastLine), std::pair(0, 1));
    EXPECT_EQ(blocks[1].view->kind, PreviewNodeKind::Table);
    EXPECT_EQ(std::pair(blocks[1].firstLine, blocks[1].lastLine), std::pair(2, 4));
    EXPECT_EQ(blocks[1].view->children.front().firstLine, 2);  // the header row
    EXPECT_EQ(blocks[2].firstLine, 6);
}

// Each block of the chunk as "kind first-last: text".
QStringList signature(const QList<MarkdownBlockParser::Block> &blocks)
{
    QStringList out;
    for (const MarkdownBlockParser::Block &b : blocks) {
        QString shown;
        appendShown(*b.view, shown);
        // The shown text is filled in last. If it went in earlier, a "%2" within the text would be
        // taken for a place marker by the next arg().
        out.append(QStringLiteral("%1 %2-%3: %4").arg(kindName(*b.view)).arg(b.firstLine).arg(b.lastLine).arg(shown));
    }
    return out;
}

TEST(ChunksParsedTogether, GiveEachChunkTheBlocksItGetsAlone)
{
    // Several neighbours would merge if they were merely joined with blank lines: "- x" and "- y"
    // into one list, and the two indented chunks into one code block. Keep such pairs next to each
    // other when adding chunks.
    const QStringList ordinary = {
        QStringLiteral("# Heading\ntext *em*"),
        QStringLiteral("- a\n- b\n\n  c"),
        QStringLiteral("> quote\nlazy"),
        QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"),
        QStringLiteral("```\ncode\n```"),
        QStringLiteral("    indented code"),
        QStringLiteral("<div>\nhtml\n</div>"),
        QStringLiteral("Setext\n==="),
        QStringLiteral("1. one\n2. two"),
        QStringLiteral("  - deep\n    more"),
        QStringLiteral("- x"),
        QStringLiteral("- y"),
        QStringLiteral("para"),
        QStringLiteral("    code after a paragraph"),
        QStringLiteral("    more code"),
        QStringLiteral("| t |\n|---|"),
        QStringLiteral("tail"),
    };
    // The views point into the strings of the list passed in, so that list has to outlive the
    // parse. Both callers pass a named list.
    const auto views = [](const QStringList &texts) {
        QList<QStringView> out;
        for (const QString &t : texts)
            out.append(QStringView(t));
        return out;
    };
    // A new parser for each chunk keeps the reference result free of state from other chunks.
    const auto alone = [](const QString &text) {
        MarkdownBlockParser parser;
        return signature(parser.parseChunk(text));
    };
    {
        MarkdownBlockParser parser;
        const QList<QList<MarkdownBlockParser::Block>> together = parser.parseChunks(views(ordinary));
        // Equal blocks alone would not show that the chunks were joined; the count of one document
        // does.
        EXPECT_EQ(parser.documentsParsed(), 1);
        ASSERT_EQ(together.size(), ordinary.size());
        // Signatures contain line numbers, so a chunk parsed with others must count its lines from
        // its own start, as it does when parsed alone.
        for (qsizetype i = 0; i < ordinary.size(); ++i)
            EXPECT_EQ(signature(together[i]), alone(ordinary[i])) << i;
    }
    // Raw HTML that waits for its end would run into the next chunk: those chunks are parsed
    // one by one, with the same result.
    QStringList open = ordinary;
    // The second position counts in the list that has already grown. The open comment lands before
    // the table, and the open "<?php" then lands before the indented code.
    open.insert(3, QStringLiteral("<!-- never closed"));
    open.insert(6, QStringLiteral("<?php also open"));
    MarkdownBlockParser parser;
    const QList<QList<MarkdownBlockParser::Block>> together = parser.parseChunks(views(open));
    ASSERT_EQ(together.size(), open.size());
    for (qsizetype i = 0; i < open.size(); ++i)
        EXPECT_EQ(signature(together[i]), alone(open[i])) << i;
}

// Every link and image of the text, "url|title" in document order.
QStringList libraryLinks(const QString &text)
{
    const LibraryDocument doc(text);
    QStringList out;
    cmark_iter *it = cmark_iter_new(doc.root);
    for (cmark_event_type e; (e = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(it);
        const cmark_node_type type = cmark_node_get_type(n);
        // Links and images are containers, so without the check for entry each would be listed
        // twice.
        if (e == CMARK_EVENT_ENTER && (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE))
            out.append(QString::fromUtf8(cmark_node_get_url(n)) + u'|' + QString::fromUtf8(cmark_node_get_title(n)));
    }
    cmark_iter_free(it);
    return out;
}

// The preview has no link nodes, only runs that carry a link style. A link with mixed styles, such
// as [a *b*](/u), gives several runs with one url, and lastUrl folds them into one entry. A run
// without a link or an image clears it, so the same url counts again after plain text. Two links
// to one url with nothing between them would count once, so test texts need something in between.
void appendLinks(const PreviewNode &node, QStringList &out, QString &lastUrl)
{
    for (const PreviewInline &run : node.inlines) {
        if (run.kind == PreviewInlineKind::Image) {
            out.append(run.imageSource + u'|' + run.title);
            lastUrl.clear();
        } else if (run.has(InlineStyle::Link) && run.url != lastUrl) {
            out.append(run.url + u'|' + run.title);
            lastUrl = run.url;
        } else if (!run.has(InlineStyle::Link)) {
            lastUrl.clear();
        }
    }
    for (const PreviewNode &child : node.children)
        appendLinks(child, out, lastUrl);
}

QStringList previewLinks(const QString &text)
{
    QStringList out;
    for (const PreviewBlock &block : render(text)) {
        // Starts empty for each block, so a link that opens a block is counted even if the
        // previous block ended with the same url.
        QString lastUrl;
        appendLinks(*block.view, out, lastUrl);
    }
    return out;
}

TEST(ReferenceDefinitions, ServeEveryChunkAsInTheWholeText)
{
    // What the library decides here: of two definitions for [a] the first wins, giving "/one|";
    // labels match after case folding, so [Straße] finds [STRASSE]; a definition in a quote or
    // list item serves the whole note, one in a code fence serves nobody. "[^1]: footnote prose"
    // is no definition either, since an unquoted word follows the destination.
    const char *const texts[] = {
        "See [home] and [the docs][docs].\n\nMore [Home][].\n\n[home]: https://x.y/home \"Start\"\n[docs]: /docs",
        "[a]\n\n[a]: /one\n\n[a]: /two",
        "[quoted][q]\n\n> [q]: /from-quote 'Q'",
        "[in list][l]\n\n- [l]: /from-list",
        "[x\\]y]\n\n[x\\]y]: /escaped",
        "![logo][img] first\n\n# T\n\n[img]: <attachment/1_2/a b.png>",
        "[Straße]\n\n[STRASSE]: /fold",
        "[defined]: /d\n\n[defined] and [undefined] and [^1]\n\n[^1]: footnote prose",
        "```\n[c]: /in-code\n```\n\n[c]",
        "[multi]:\n/next-line\n\n[multi]",
    };
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        EXPECT_EQ(previewLinks(text), libraryLinks(text)) << t;
    }
}

TEST(ReferenceDefinitions, ManyDefinitionsBeforeAndAfterTheirLinks)
{
    QString linksFirst;
    QString definitions;
    for (int i = 0; i < 300; ++i) {
        // One arg() replaces each %1 in the string: for 7 the result is "Paragraph [link 7][r7].".
        linksFirst += QStringLiteral("Paragraph [link %1][r%1].\n\n").arg(i);
        definitions += QStringLiteral("[r%1]: https://example.com/%1\n").arg(i);
    }
    // The definitions end with a single line end, so the extra one makes the blank line that
    // separates them from the first paragraph. The links already end with a blank line.
    for (const QString &text : QStringList{linksFirst + definitions, definitions + u'\n' + linksFirst}) {
        const QStringList links = previewLinks(text);
        // Without the count, two equally empty lists would pass the comparison below.
        EXPECT_EQ(links.size(), 300);
        EXPECT_EQ(links, libraryLinks(text));
    }
}

TEST(ReferenceDefinitions, AChunkGetsOnlyTheDefinitionsItUses)
{
    MarkdownBlockParser parser;
    // The definition of [d] stands in a quote and still counts, which makes four.
    const QString note = QStringLiteral("[a]: /a\n[b]: /b\n[c]: /c 'C'\n\n> [d]: /d");
    const NoteReferences references = parser.collectReferences({QStringView(note)});
    EXPECT_EQ(references.size(), 4);
    int lines = 0;
    const QString chunk = QStringLiteral("uses [c] and [A][] but not \\[b]");
    // [A][] finds [a] regardless of case, and the escaped \[b] is no use of [b]. The result has
    // [c] before [a], as in the chunk and not as in the note.
    EXPECT_EQ(references.definitionsFor({QStringView(chunk)}, &lines), QByteArray("[c]: </c> \"C\"\n[a]: </a>\n\n"));
    // The blank line after the two definitions is counted too.
    EXPECT_EQ(lines, 3);
    EXPECT_TRUE(references.definitionsFor({QStringView(u"no links")}).isEmpty());
}

TEST(ReferenceDefinitions, ServeEveryChunkAlsoWhenAChunkLeavesRawHtmlOpen)
{
    // The middle chunk looks like it may define ("]:"), so it goes before the definitions.
    const QStringList texts = {QStringLiteral("[a] and [b]"), QStringLiteral("<!-- never closed [c]: /c"),
                               QStringLiteral("[a]: /x\n[b]: /y 'Y'")};
    // These views point into texts, which therefore has to stay alive and unchanged through both
    // rounds.
    const QList<QStringView> chunks = {QStringView(texts[0]), QStringView(texts[1]), QStringView(texts[2])};
    for (const bool open : {false, true}) {
        MarkdownBlockParser parser;
        const QList<QList<MarkdownBlockParser::Block>> blocks =
            open ? parser.parseNote(chunks) : parser.parseNote({chunks[0], chunks[2]});
        // One document, or, when the raw HTML would swallow the definitions, a probe and a parse
        // per chunk.
        EXPECT_EQ(parser.documentsParsed() > 1, open);
        // value(0) gives an empty list when there are no chunks at all, so this check also guards
        // the blocks[0][0] below.
        ASSERT_FALSE(blocks.value(0).isEmpty());
        QStringList links;
        QString last;
        appendLinks(*blocks[0][0].view, links, last);
        EXPECT_EQ(links, (QStringList{QStringLiteral("/x|"), QStringLiteral("/y|Y")}));
    }
}

// Shapes the library's time grows with the square of the text for, at sizes it needs seconds for.
struct SlowShape
{
    const char *name;
    QString text;
};

// Prints the name only, as the texts run from about 48,000 to 120,000 characters.
void PrintTo(const SlowShape &c, std::ostream *os) { *os << c.name; }

class QuadraticShape : public ::testing::TestWithParam<SlowShape>
{
};

TEST_P(QuadraticShape, IsShownAsPlainText)
{
    const QString &text = GetParam().text;
    EXPECT_TRUE(exceedsParseWorkBound(text));
    // The ordinary chunks on both sides show that the bound affects just the chunk that exceeds
    // it: the heading is still parsed as one.
    const QList<PreviewBlock> blocks = render(QStringLiteral("# Before\n\n") + text + QStringLiteral("\n\nafter"));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].view->kind, PreviewNodeKind::Heading);
    EXPECT_EQ(blocks[1].view->kind, PreviewNodeKind::Paragraph);
    // The text must come back with its line ends, whereas a parsed paragraph shows soft breaks as
    // spaces.
    EXPECT_EQ(blocks[1].view->plainText(), text);
    EXPECT_EQ(blocks[1].firstLine, 2);
    EXPECT_EQ(blocks[1].lastLine, 2 + int(text.count(u'\n')));
    EXPECT_EQ(blocks[2].view->plainText(), QStringLiteral("after"));
}

// chopped(1) removes the last line end, so the text ends exactly where the block does. No shape
// may contain a blank line, or it would fall into several chunks. The first two never become
// tables, because the line above each delimiter row has one or three cells against its two.
INSTANTIATE_TEST_SUITE_P(
    Shapes, QuadraticShape,
    ::testing::Values(SlowShape{"unusable_delimiter_rows", QStringLiteral("x\n|---|---|\n").repeated(4000).chopped(1)},
                      SlowShape{"header_like_rows", QStringLiteral("a|b|c\n|---|---|\n").repeated(3000).chopped(1)},
                      SlowShape{"web_address_runs", QStringLiteral("www.a_").repeated(16000)},
                      SlowShape{"processing_instructions", QStringLiteral("x<?").repeated(33000)},
                      SlowShape{"cdata_openers", QStringLiteral("x<![CDATA[").repeated(12000)}),
    [](const ::testing::TestParamInfo<SlowShape> &info) { return std::string(info.param.name); });

// Large texts with the same markers, but with each "<?" and "<![CDATA[" closed on its line and
// delimiter rows that fit their headers. Size alone must not turn a note into plain text.
TEST(QuadraticShape, OrdinaryTextStaysWithinTheBound)
{
    QString table = QStringLiteral("| a | b | c |\n|---|:-:|--:|\n");
    for (int i = 0; i < 5000; ++i)
        table += QStringLiteral("| %1 | www.example.com/%1 | <?php echo %1 ?> |\n").arg(i);
    QString prose;
    for (int i = 0; i < 3000; ++i)
        prose += QStringLiteral("See www.example.org/page%1 or <![CDATA[ x ]]> and a|b\n").arg(i);
    // Each "# T" ends the table above it without a blank line, so this is 2000 small tables in one
    // unbroken run of lines.
    const QString tables = QStringLiteral("# T\n| a | b |\n|---|---|\n| 1 | 2 |\n").repeated(2000);
    for (const QString &text : QStringList{table, prose, tables})
        EXPECT_FALSE(exceedsParseWorkBound(text)) << estimatedQuadraticParseCost(text);
}

}  // namespace
