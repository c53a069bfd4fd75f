/*
 * Renders Markdown nested far deeper than usual and checks that its text survives, the node tree
 * stays shallow, search hits are counted and the outline agrees with the preview. Words are
 * numbered from w0, so reading them back from the shown text exposes a lost, repeated or moved
 * one. Fixed shapes come from a shared table, one test goes just past the nesting cap, and a last
 * one builds random notes and records the headings it writes as the expected outline.
 */
#include "editor/preview/HostileNotes.h"
#include "editor/preview/MarkdownBlockParser.h"
#include "editor/preview/OutlineHeadings.h"
#include "editor/preview/PreviewRenderer.h"
#include "editor/preview/SearchHighlighter.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

using namespace hostile;

// Uses a new cache for each call, so no block can come from an earlier rendering.
QList<PreviewBlock> render(const QString &text)
{
    PreviewRenderCache cache;
    return renderMarkdownBlocks(text, cache, buildPreviewConfig(previewTextStyle(QString(), 16)), QStringLiteral("k"));
}

class HostileNoteTest : public ::testing::TestWithParam<HostileNote>
{
};

TEST_P(HostileNoteTest, RendersWithAllItsTextAndItsOutline)
{
    const QString body = GetParam().body();
    // The blank lines keep the body apart from both headings, so an unusual shape cannot absorb
    // the closing one.
    const QString note = QStringLiteral("# 开头\n\n") + body + QStringLiteral("\n\n## 结尾");
    // The number of line breaks is the index of the last line counted from 0, which is where the
    // closing heading stands.
    const int lastLine = int(note.count(u'\n'));

    const QList<PreviewBlock> blocks = render(note);
    // Two headings and at least one block between them; first() and last() below also need a list
    // that is not empty.
    ASSERT_GE(blocks.size(), 3);
    EXPECT_EQ(blocks.first().view->kind, PreviewNodeKind::Heading);
    EXPECT_EQ(blocks.last().view->kind, PreviewNodeKind::Heading);
    EXPECT_EQ(blocks.last().firstLine, lastLine);

    const QStringList words = wordsOf(shownText(blocks));
    // Stops on a wrong count, since the loop indexes words up to the expected number.
    ASSERT_EQ(words.size(), GetParam().words);
    for (int i = 0; i < GetParam().words; ++i)
        ASSERT_EQ(words[i], QStringLiteral("w%1").arg(i)) << "word " << i;

    // The model stays shallow enough for everything that walks it.
    for (const PreviewBlock &block : blocks)
        EXPECT_LE(treeDepth(*block.view), 2 * MarkdownBlockParser::maxBlockNesting + 4);

    // The outline is parsed from the text and not taken from the blocks, so this checks that both
    // place the headings on the same lines.
    const QList<OutlineHeading> outline = parseOutlineHeadings(note);
    const QList<OutlineHeading> expected{{1, QStringLiteral("开头"), 0, true}, {2, QStringLiteral("结尾"), lastLine, true}};
    EXPECT_EQ(outline, expected);
}

TEST_P(HostileNoteTest, SearchCountsEveryHit)
{
    const QString note = GetParam().body();
    PreviewRenderCache cache;
    const PreviewRenderResult result =
        renderPreview(note, cache, buildPreviewConfig(previewTextStyle(QString(), 16)), QStringLiteral("k"),
                      {QStringLiteral("w0")}, 0);
    EXPECT_EQ(result.hitCount, GetParam().searchHits);
    // Holds one entry for each hit, not one for each block.
    EXPECT_EQ(result.hitToBlock.size(), GetParam().searchHits);
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileNoteTest, ::testing::ValuesIn(hostileNotes),
                         [](const ::testing::TestParamInfo<HostileNote> &info) { return std::string(info.param.name); });

TEST(DeepNesting, ContentPastTheCapKeepsItsOrderAndInlineStyles)
{
    // With a cap of N this writes lines with 1 to N + 3 quote markers and the words w0 to w(N +
    // 2). One more line at the deepest level then adds w(N + 3) in strong type.
    const int levels = MarkdownBlockParser::maxBlockNesting + 3;
    QStringList lines;
    for (int i = 0; i < levels; ++i)
        lines.append(repeated(QStringLiteral("> "), i + 1) + QStringLiteral("w%1").arg(i));
    lines.append(repeated(QStringLiteral("> "), levels) + QStringLiteral("**w%1**").arg(levels));
    const QList<PreviewBlock> blocks = render(lines.join(u'\n'));
    ASSERT_EQ(blocks.size(), 1);
    // Points into the tree owned by blocks, which must stay alive during the walk.
    const PreviewNode *node = blocks.front().view.get();
    int quotes = 0;
    while (node->kind == PreviewNodeKind::Quote) {
        ++quotes;
        ASSERT_FALSE(node->children.empty());
        // A level's own word comes before the deeper quote, so the last child leads further down.
        node = &node->children.back();
    }
    // Quotes nest one level past the cap. The word with N + 1 markers, wN, is therefore the first
    // in the innermost quote, and the three words after it join it there: levels - 3 to levels.
    EXPECT_EQ(quotes, MarkdownBlockParser::maxBlockNesting + 1);
    // The innermost quote shows its content as one paragraph, the strong word still strong.
    ASSERT_EQ(node->kind, PreviewNodeKind::Paragraph);
    EXPECT_EQ(wordsOf(node->plainText()),
              (QStringList{QStringLiteral("w%1").arg(levels - 3), QStringLiteral("w%1").arg(levels - 2),
                           QStringLiteral("w%1").arg(levels - 1), QStringLiteral("w%1").arg(levels)}));
    ASSERT_FALSE(node->inlines.isEmpty());
    EXPECT_TRUE(node->inlines.last().has(InlineStyle::Strong));
    EXPECT_EQ(wordsOf(shownText(blocks)).size(), levels + 1);
}

// Random notes of headings and of quotes, lists and emphasis nested at random: rendering ends,
// every word is shown once in order, and the outline lists exactly the headings written.
TEST(DeepNesting, RandomNestingRendersEveryWordAndTheOutlineMatches)
{
    // The fixed seed makes a failing round repeatable with the same standard library; the
    // distribution may give other numbers with another one.
    std::mt19937 random(20240615);
    // Both ends are included, so pick(0, 5) covers the six prefixes. The ranges below are written
    // out and must change along with the arrays.
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const QString prefixes[] = {QStringLiteral("> "), QStringLiteral("- "), QStringLiteral("1. "), QStringLiteral("* "),
                                QStringLiteral("+ "), QStringLiteral(">")};
    const QString opens[] = {QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("**"), QStringLiteral("~~"),
                             QStringLiteral("[")};
    // Runs parallel to opens: the closer at an index belongs to the opener at the same index.
    const QString closes[] = {QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("**"), QStringLiteral("~~"),
                              QStringLiteral("](u)")};

    for (int round = 0; round < 150; ++round) {
        QStringList lines;
        QList<OutlineHeading> headings;
        int nextWord = 0;
        const int segments = pick(1, 8);
        for (int s = 0; s < segments; ++s) {
            if (!lines.isEmpty())
                lines.append(QString());
            if (pick(0, 2) == 0) {
                const int level = pick(1, 6);
                const QString title = QStringLiteral("w%1").arg(nextWord++);
                // No entry holds a line break, so the size of lines before the append is the line
                // the heading will stand on. Its title takes a number from the same sequence as
                // the other words.
                headings.append({level, title, int(lines.size()), true});
                lines.append(QString(level, u'#') + u' ' + title);
                continue;
            }
            const int lineCount = pick(1, 4);
            for (int l = 0; l < lineCount; ++l) {
                QString line;
                // About one line in four may nest up to 400 levels, the others up to 12, so
                // ordinary and extreme depths mix in one note.
                const int depth = pick(0, 3) == 0 ? pick(0, 400) : pick(0, 12);
                for (int d = 0; d < depth; ++d)
                    line += prefixes[pick(0, 5)];
                // A plain first word: a line may not start with a fence ("~~~") or a rule.
                line += QStringLiteral("w%1 ").arg(nextWord++);
                const int words = pick(0, 4);
                for (int w = 0; w < words; ++w) {
                    const int wrap = pick(0, 2) == 0 ? pick(0, 300) : pick(0, 3);
                    // Remembers the openers so that they are closed in reverse order: "*" then "["
                    // around w5 gives "*[w5](u)*".
                    std::vector<int> kinds;
                    for (int k = 0; k < wrap; ++k) {
                        kinds.push_back(pick(0, 4));
                        line += opens[kinds.back()];
                    }
                    line += QStringLiteral("w%1").arg(nextWord++);
                    for (auto k = kinds.rbegin(); k != kinds.rend(); ++k)
                        line += closes[*k];
                    line += u' ';
                }
                lines.append(line);
            }
        }
        const QString note = lines.join(u'\n');
        SCOPED_TRACE("round " + std::to_string(round));

        const QList<PreviewBlock> blocks = render(note);
        const QStringList words = wordsOf(shownText(blocks));
        // The note is cut to 3000 characters, as a deeply nested one would flood the failure
        // message.
        ASSERT_EQ(words.size(), nextWord) << words.join(u' ').toStdString() << "\n" << note.left(3000).toStdString();
        for (int i = 0; i < nextWord; ++i)
            ASSERT_EQ(words[i], QStringLiteral("w%1").arg(i));

        EXPECT_EQ(parseOutlineHeadings(note), headings);
        // Each heading written is a heading block of the preview starting on its line.
        for (const OutlineHeading &h : headings) {
            const int b = previewBlockForLine(blocks, h.line);
            // Has to hold before b is used as an index; a negative value means that no block was
            // found.
            ASSERT_GE(b, 0);
            EXPECT_EQ(blocks[b].view->kind, PreviewNodeKind::Heading) << "line " << h.line;
            EXPECT_EQ(blocks[b].view->level, h.level);
            EXPECT_EQ(blocks[b].firstLine, h.line);
        }
    }
}

}  // namespace
