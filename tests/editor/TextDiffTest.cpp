/*
 * Compares the text diff with slow but obvious reference results on random texts. The first test
 * recomputes the common prefix and suffix unit by unit; the second carries a known range through
 * several edits and checks that using it as a hint never alters an answer. Both generators have
 * fixed seeds, so a failing round can be repeated, and the round number is printed with the
 * failure.
 */
#include "editor/TextDiff.h"

#include <QString>
#include <gtest/gtest.h>

#include <random>

namespace {

// Against the unit-by-unit definition, on texts long enough for the block comparison.
TEST(TextDiffTest, MatchesTheDefinitionOnLongTexts)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        QString a;
        const int size = int(rng() % 3000);
        // Two letters only, so that units often match by chance around the edit and the true range
        // differs from the edited one.
        for (int i = 0; i < size; ++i)
            a += QChar(u'a' + char16_t(rng() % 2));
        QString b = a;
        const int at = int(rng() % (a.size() + 1));
        // The + 1 allows removal up to the very end and keeps the divisor above zero when the edit
        // sits at the end of the text.
        const int removed = int(rng() % qMin<qsizetype>(a.size() - at + 1, 600));
        b.replace(at, removed, QString(int(rng() % 600), QLatin1Char('a')));

        const ChangedRange got = changedRange(a, b);
        const qsizetype shorter = qMin(a.size(), b.size());
        qsizetype prefix = 0;
        while (prefix < shorter && a[prefix] == b[prefix])
            ++prefix;
        qsizetype suffix = 0;
        // The suffix may not reach into the prefix. For "aa" and "aaa" the prefix is 2, so the
        // suffix is 0 although the last units match.
        while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
            ++suffix;
        ASSERT_EQ(got.prefix, prefix) << round;
        ASSERT_EQ(got.suffix, suffix) << round;
    }
    const QString same = QString(1000, QLatin1Char('x'));
    EXPECT_EQ(changedRange(same, same).prefix, 1000);
    EXPECT_EQ(changedRange(same, same).suffix, 0);
    EXPECT_EQ(changedRange(QString(), same).suffix, 0);
}

// The edit's range spares the comparison of what it covers, and stays true over later edits.
TEST(TextDiffTest, KnownRangesAgreeWithComparing)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        QString a;
        const int size = 1 + int(rng() % 200);
        for (int i = 0; i < size; ++i)
            a += QChar(u'a' + char16_t(rng() % 3));
        QString b = a;
        // The texts start out equal, so the whole length is known as prefix and nothing is left
        // for the suffix.
        ChangedRange known{a.size(), 0};
        for (int edit = 0; edit < 3; ++edit) {
            const qsizetype at = qsizetype(rng() % (b.size() + 1));
            const qsizetype removed = qsizetype(rng() % (b.size() - at + 1));
            // Needs the length from before the edit, so it must run ahead of the replace.
            known = afterEdit(known, b.size(), at, removed);
            b.replace(at, removed, QString(int(rng() % 4), QChar(u'a' + char16_t(rng() % 3))));
        }
        ASSERT_LE(known.prefix + known.suffix, qMin(a.size(), b.size())) << round;
        const ChangedRange exact = changedRange(a, b);
        // The known prefix may fall short of the exact one, since inserted letters can happen to
        // equal those they replace, but it may never claim more.
        ASSERT_LE(known.prefix, exact.prefix) << round;
        for (qsizetype n = 0; n <= qMin(a.size(), b.size()); ++n) {
            ASSERT_EQ(samePrefix(a, b, n, &known), samePrefix(a, b, n)) << round << " " << n;
            ASSERT_EQ(sameSuffix(a, b, n, &known), sameSuffix(a, b, n)) << round << " " << n;
            ASSERT_EQ(samePrefix(a, b, n), a.left(n) == b.left(n)) << round << " " << n;
            ASSERT_EQ(sameSuffix(a, b, n), a.right(n) == b.right(n)) << round << " " << n;
        }
    }
}

} // namespace
