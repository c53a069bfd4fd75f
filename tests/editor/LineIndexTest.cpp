/*
 * Checks a line index that is kept across edits against one built afresh from the same text. A
 * single index object lives through a whole test, so its answer can rest on what it kept from the
 * text before. Two tests drive it with random edits, one leaving it to find the change and one
 * announcing the change first. The others use fixed texts, and offsets at and beyond the edges.
 */
#include "editor/LineIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(LineIndexTest, FollowsRandomEditsLikeAFreshBuild)
{
    // The fixed seed repeats the same edits in each run, so a failing step keeps its number.
    std::mt19937 rng(20240501);
    // The emoji takes two UTF-16 units, so a later edit can cut between them. The empty piece
    // turns a replacement into a plain removal.
    const QString pieces[] = {QStringLiteral("\n"), QStringLiteral("a"), QStringLiteral("\n\n"),
                              QStringLiteral("xy\nz"), QStringLiteral("汉字"), QStringLiteral("\U0001F600"),
                              QStringLiteral("\nq\n"), QString()};
    LineIndex index;
    QString text;
    for (int step = 0; step < 4000; ++step) {
        const int size = int(text.size());
        const int from = int(rng() % (size + 1));
        // With from at the end of the text the limit is 0, so nothing is removed and the edit
        // appends.
        const int removed = int(rng() % (qMin(size - from, 6) + 1));
        const QString &insert = pieces[rng() % std::size(pieces)];
        switch (rng() % 10) {
        case 0: // occasionally wipe or replace everything
            text = rng() % 2 ? QString() : insert;
            break;
        case 1: // an edit that keeps the length (a piece swapped for one of equal size)
            // The size stays the same here while line ends may come or go, so the index cannot go
            // by the length.
            if (removed > 0)
                text.replace(from, removed, QString(removed, QLatin1Char(rng() % 2 ? '\n' : 'b')));
            break;
        default:
            text.replace(from, removed, insert);
            break;
        }
        ASSERT_EQ(index.starts(text), LineIndex::build(text)) << "step " << step;
    }
}

// Told what each edit left alone, the index follows without comparing the texts.
TEST(LineIndexTest, FollowsEditsItIsToldOf)
{
    std::mt19937 rng(515);
    const QString pieces[] = {QStringLiteral("\n"), QStringLiteral("a"), QStringLiteral("\n\n"), QStringLiteral("x\ny"),
                              QString()};
    LineIndex index;
    QString text = QStringLiteral("one\ntwo\nthree");
    // The index has to hold the first text before a change from it can be noted.
    index.starts(text);
    for (int step = 0; step < 2000; ++step) {
        const QString before = text;
        const int from = int(rng() % (text.size() + 1));
        const int removed = int(rng() % (qMin(int(text.size()) - from, 5) + 1));
        text.replace(from, removed, pieces[rng() % std::size(pieces)]);
        // The starting range has the whole old text as prefix, which stands for no change yet;
        // afterEdit then works in this edit.
        const ChangedRange known = afterEdit(ChangedRange{before.size(), 0}, before.size(), from, removed);
        index.noteChange(before, text, known);
        ASSERT_EQ(index.starts(text), LineIndex::build(text)) << "step " << step;
    }
    // A change from a text the index does not hold is left to the comparison.
    index.noteChange(QStringLiteral("other"), QStringLiteral("other\n"), ChangedRange{5, 0});
    ASSERT_EQ(index.starts(text), LineIndex::build(text));
}

TEST(LineIndexTest, RepeatedTextsAndFreshIndexesAgree)
{
    // Edits inside runs of equal characters, where prefix and suffix can overlap.
    LineIndex index;
    // Going from three line ends to two, prefix and suffix both match 2 units, together more than
    // the new text holds.
    const QString texts[] = {QStringLiteral("\n\n\n"), QStringLiteral("\n\n"), QStringLiteral("\n\n\n\n"),
                             QStringLiteral("aaa"), QStringLiteral("a\na"), QStringLiteral(""),
                             QStringLiteral("\n"), QStringLiteral("a\n\na"), QStringLiteral("a\na")};
    for (const QString &text : texts)
        ASSERT_EQ(index.starts(text), LineIndex::build(text)) << text.toStdString();
}

struct OffsetCase
{
    const char *text;
    int offset;
    int line;
};

TEST(LineIndexTest, OffsetsAndLinesAreClamped)
{
    // "ab\n\ncd": lines start at 0, 3, 4.
    const QString text = QStringLiteral("ab\n\ncd");
    LineIndex index;
    const OffsetCase cases[] = {{"", -5, 0}, {"", 0, 0}, {"", 2, 0}, {"", 3, 1},
                                {"", 4, 2}, {"", 6, 2}, {"", 99, 2}};
    for (const OffsetCase &c : cases)
        EXPECT_EQ(index.lineOfOffset(text, c.offset), c.line) << c.offset;
    EXPECT_EQ(index.lineCount(text), 3);
    EXPECT_EQ(index.lineStartOffset(text, -1), 0);
    EXPECT_EQ(index.lineStartOffset(text, 1), 3);
    EXPECT_EQ(index.lineStartOffset(text, 3), 6);
    EXPECT_EQ(index.lineEndOffset(text, 0), 2);
    EXPECT_EQ(index.lineEndOffset(text, 1), 3);
    EXPECT_EQ(index.lineEndOffset(text, 2), 6);
    EXPECT_EQ(index.lineEndOffset(text, 40), 6);

    EXPECT_EQ(index.lineCount(QString()), 1);
    EXPECT_EQ(index.lineOfOffset(QString(), 3), 0);
    EXPECT_EQ(index.lineEndOffset(QString(), 0), 0);
    // A trailing line end opens one more empty line.
    EXPECT_EQ(countLines(QStringLiteral("a\n\n")), 3);
}

} // namespace
