/*
 * Checks the filter rule on a table of names, keys and filter texts: the filter is split into
 * words, and a row matches when each word occurs in its name or in its pinyin key.
 */
#include "screens/ui/FilterWords.h"
#include "support/TestNames.h"
#include "text/keywords/KeywordSplit.h"

#include <gtest/gtest.h>

struct MatchCase
{
    const char *name;
    // Given by the case and not worked out from the name, so only the matching is under test.
    const char *pinyin;
    const char *filter;
    bool match;
};

class FilterWordsMatch : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(FilterWordsMatch, EveryWordInNameOrPinyinKey)
{
    const MatchCase c = GetParam();
    EXPECT_EQ(matchesFilterWords(QString::fromUtf8(c.name), QString::fromUtf8(c.pinyin),
                                 splitKeywords(QString::fromUtf8(c.filter))),
              c.match)
        << c.filter;
}

// The index goes into the test name as well, because gtest needs unique, non-empty names and
// filters such as the blank ones cannot supply them.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterWordsMatch,
    ::testing::Values(MatchCase{"工作笔记", "gzbj", "", true},           // no words
                      MatchCase{"工作笔记", "gzbj", "   ", true},        // blanks only
                      MatchCase{"工作笔记", "gzbj", "笔记", true},       // in the name
                      MatchCase{"工作笔记", "gzbj", "gz", true},         // in the key
                      MatchCase{"工作笔记", "gzbj", "工作 bj", true},    // one word each
                      MatchCase{"工作笔记", "gzbj", "工作 xx", false},   // one word in neither
                      MatchCase{"工作笔记", "gzbj", "GZ", true},         // case-insensitive key
                      MatchCase{"Travel", "travel", "TRAV", true},       // case-insensitive name
                      MatchCase{"读书", "ds", "读书 ds 书", true},
                      MatchCase{"读书", "ds", "读写", false}),
    [](const ::testing::TestParamInfo<MatchCase> &info) { return indexedTestName(info.index, info.param.filter); });
