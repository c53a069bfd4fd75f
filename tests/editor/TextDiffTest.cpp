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
        for (int i = 0; i < size; ++i)
            a += QChar(u'a' + char16_t(rng() % 2));
        QString b = a;
        const int at = int(rng() % (a.size() + 1));
        const int removed = int(rng() % qMin<qsizetype>(a.size() - at + 1, 600));
        b.replace(at, removed, QString(int(rng() % 600), QLatin1Char('a')));

        const ChangedRange got = changedRange(a, b);
        const qsizetype shorter = qMin(a.size(), b.size());
        qsizetype prefix = 0;
        while (prefix < shorter && a[prefix] == b[prefix])
            ++prefix;
        qsizetype suffix = 0;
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

} // namespace
