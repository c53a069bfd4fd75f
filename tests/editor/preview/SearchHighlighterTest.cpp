/*
 * Checks search highlighting in three steps. findKeywordMatches() locates the keywords in one
 * text, highlightPieces() cuts that text into marked and unmarked pieces, and SearchHighlighter
 * numbers the hits across the texts it is given in turn. That numbering depends on call order,
 * since each text starts where the previous count ended. The current hit is only an index held by
 * the highlighter, so it can move after rendering without new blocks.
 */
#include "editor/preview/PreviewRenderer.h"
#include "editor/preview/SearchHighlighter.h"

#include <gtest/gtest.h>

namespace {

// The matches are pairs of start and length, counted in UTF-16 units.
struct MatchCase
{
    const char *name;
    QString text;
    QStringList keywords;
    QList<KeywordMatch> matches;
};

void PrintTo(const MatchCase &c, std::ostream *os) { *os << c.name; }

class KeywordMatches : public testing::TestWithParam<MatchCase>
{
};

TEST_P(KeywordMatches, ScanLeftToRightWithoutOverlap)
{
    EXPECT_EQ(findKeywordMatches(GetParam().text, GetParam().keywords), GetParam().matches);
}

// At each position the first keyword in list order that fits wins, not the longest: with "ab"
// before "abc", "abcab" gives 0 to 2, and the scan goes on at 2 and finds the next at 3. In "aaaa"
// the match at 1 is skipped, as it overlaps the one at 0. The emoji takes two units, so the
// character after it is at 2.
INSTANTIATE_TEST_SUITE_P(
    Table, KeywordMatches,
    testing::Values(
        MatchCase{"earlier_shorter_keyword_wins", "abcab", {"ab", "abc"}, {{0, 2}, {3, 2}}},
        MatchCase{"earlier_longer_keyword_wins", "abcab", {"abc", "ab"}, {{0, 3}, {3, 2}}},
        MatchCase{"case_sensitive", "Word word WORD", {"WORD"}, {{10, 4}}},
        MatchCase{"no_overlap", "aaaa", {"aa"}, {{0, 2}, {2, 2}}},
        MatchCase{"keyword_longer_than_rest", "xab", {"abc", "b"}, {{2, 1}}},
        MatchCase{"empty_keywords_dropped", "abc", {"", "b"}, {{1, 1}}},
        MatchCase{"only_empty_keywords", "abc", {"", ""}, {}},
        MatchCase{"no_keywords", "abc", {}, {}},
        MatchCase{"empty_text", "", {"a"}, {}},
        MatchCase{"utf16_positions", QString::fromUtf8("😀中文中"), {QString::fromUtf8("中")}, {{2, 1}, {4, 1}}}),
    [](const testing::TestParamInfo<MatchCase> &info) { return std::string(info.param.name); });

TEST(HighlightPieces, MarksTheCurrentHitAmongTheOthers)
{
    // "one two one two one" with three matches of "one"; the render's hits so far were 0.
    const QList<KeywordMatch> matches{{0, 3}, {8, 3}, {16, 3}};
    const QList<HighlightPiece> pieces = highlightPieces(19, matches, 0, 1);
    // The pieces cover the text without gaps, 3 + 5 + 3 + 5 + 3 = 19, and unmatched ones carry the
    // index -1.
    const QList<HighlightPiece> expected{
        {0, 3, HitRole::Hit, 0},  {3, 5, HitRole::None, -1}, {8, 3, HitRole::CurrentHit, 1},
        {11, 5, HitRole::None, -1}, {16, 3, HitRole::Hit, 2},
    };
    EXPECT_EQ(pieces, expected);
}

TEST(HighlightPieces, NumbersContinueFromTheFirstHitIndex)
{
    // The text's only match is number 7 because seven hits came before it, and that makes it the
    // current one.
    const QList<HighlightPiece> pieces = highlightPieces(4, {{1, 2}}, 7, 7);
    EXPECT_EQ(pieces, (QList<HighlightPiece>{{0, 1, HitRole::None, -1}, {1, 2, HitRole::CurrentHit, 7},
                                              {3, 1, HitRole::None, -1}}));
    EXPECT_TRUE(highlightPieces(0, {}, 0, 0).isEmpty());
}

TEST(HighlightPieces, PiecesStayWithinTheText)
{
    // The match claims 10 units from position 3, but the text ends at 5, so its piece is cut to 2.
    // A current index of -1 marks no hit as current.
    const QList<HighlightPiece> pieces = highlightPieces(5, {{3, 10}}, 0, -1);
    EXPECT_EQ(pieces, (QList<HighlightPiece>{{0, 3, HitRole::None, -1}, {3, 2, HitRole::Hit, 0}}));
}

TEST(SearchHighlighter, CountsHitsAcrossTextNodes)
{
    SearchHighlighter h({QStringLiteral("ab")}, 1);
    const HighlightedText first = h.highlightTextNode(u"ab ab");
    const HighlightedText second = h.highlightTextNode(u"nothing");
    const HighlightedText third = h.highlightTextNode(u"xab");
    EXPECT_EQ(first.firstHitIndex, 0);
    // A text without matches still reports the count so far, 2, and leaves it unchanged for the
    // next text.
    EXPECT_EQ(second.firstHitIndex, 2);
    EXPECT_TRUE(second.matches.isEmpty());
    EXPECT_EQ(third.firstHitIndex, 2);
    EXPECT_EQ(h.hitCount(), 3);
    EXPECT_EQ(h.roleOf(1), HitRole::CurrentHit);
    EXPECT_EQ(h.roleOf(2), HitRole::Hit);

    SearchHighlighter empty({QString()});
    EXPECT_TRUE(empty.highlightTextNode(u"abc").matches.isEmpty());
    EXPECT_EQ(empty.hitCount(), 0);
}

TEST(SearchHighlighter, CurrentHitMovesWithoutRerender)
{
    PreviewRenderCache cache;
    const PreviewRenderResult result =
        renderPreview(QStringLiteral("one two one\n\n**one** two one"), cache,
                      buildPreviewConfig(previewTextStyle(QString(), 16)), QStringLiteral("k"), {QStringLiteral("one")}, 1);
    ASSERT_EQ(result.hitCount, 4);
    // Builds the pieces anew from the matches stored in the runs, so each call reflects the
    // highlighter's index at that moment.
    const auto currentPieces = [&result] {
        QList<std::pair<int, QString>> current;  // (block, text) of the current hit
        for (int b = 0; b < result.blocks.size(); ++b) {
            for (const PreviewInline &run : result.blocks[b].view->inlines) {
                for (const HighlightPiece &p : result.highlighter->pieces(int(run.text.size()), run.hits, run.firstHitIndex)) {
                    if (p.role == HitRole::CurrentHit)
                        current.append({b, QString::number(p.hitIndex) + u':' + run.text.mid(p.start, p.length)});
                }
            }
        }
        return current;
    };
    EXPECT_EQ(currentPieces(), (QList<std::pair<int, QString>>{{0, QStringLiteral("1:one")}}));
    // Hits 0 and 1 are in block 0, 2 and 3 in block 1. Moving from 1 to 2 therefore crosses into
    // the bold run of the second block, with the same result object.
    result.highlighter->setCurrentHitIndex(2);
    EXPECT_EQ(currentPieces(), (QList<std::pair<int, QString>>{{1, QStringLiteral("2:one")}}));
    EXPECT_EQ(result.hitToBlock.at(2), 1);
}

}  // namespace
