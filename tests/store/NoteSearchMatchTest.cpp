/*
 * Tests note search without opening a database, in two parts. One part covers the SQL side: LIKE
 * patterns made from keywords, and the statement with its bound values. The other covers the
 * matcher, which decides from a row's title, tags and text whether the row stays and which lines
 * are shown as context. The matcher exists in several forms, inline or concurrent and over lowered
 * text or UTF-8 bytes, and these are held to the same results.
 */
#include "store/NoteSearch.h"
#include "store/NoteSearchMatcher.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace {

// Builds a row under the keys that matchSearchRows reads and returns. The pinyin keys are empty
// unless given, so a test that omits them can match only through title, text or tag names.
QVariantMap row(const QString &id, const QString &title, const QString &content, const QStringList &tags = {},
                const QString &titleKey = {}, const QStringList &tagKeys = {})
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("title_pinyin"), titleKey},
        {QStringLiteral("content"), content},
        {QStringLiteral("folder_id"), QStringLiteral("0000000000000001")},
        {QStringLiteral("created_at"), qint64(1)},
        {QStringLiteral("updated_at"), qint64(2)},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("tag_pinyins"), tagKeys},
    };
}

QVariantMap input(const QStringList &keywords, const QVariantList &rows)
{
    return {{QStringLiteral("keywords"), keywords}, {QStringLiteral("rows"), rows}};
}

struct ContextCase
{
    const char *name;
    QStringList keywords;
    QString title;
    QString content;
    QStringList tags;
    QString context;
    int lineIndex;
};

// Found by gtest through argument-dependent lookup; a failing case is then printed by name instead
// of as raw bytes.
void PrintTo(const ContextCase &c, std::ostream *os)
{
    *os << c.name;
}


class MatchContextTest : public ::testing::TestWithParam<ContextCase>
{
};

TEST_P(MatchContextTest, PicksBestLineWithItsNeighbours)
{
    const ContextCase &c = GetParam();
    const QList<QVariantMap> out =
        matchSearchRows(input(c.keywords, {row(QStringLiteral("a"), c.title, c.content, c.tags)}));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].value(QStringLiteral("context")).toString(), c.context);
    EXPECT_EQ(out[0].value(QStringLiteral("lineIndex")).toInt(), c.lineIndex);
    EXPECT_EQ(out[0].value(QStringLiteral("id")).toString(), QStringLiteral("a"));
    // Folding case and trimming affect only the comparison and the context; the content comes back
    // as it was given.
    EXPECT_EQ(out[0].value(QStringLiteral("content")).toString(), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MatchContextTest,
    ::testing::Values(
        ContextCase{"FirstLineGivesFirstTwo", {"kw"}, "T", "kw here\nsecond\nthird", {}, "kw here\nsecond", 0},
        ContextCase{"LastLineGivesLastTwo", {"kw"}, "T", "first\nsecond\nkw end", {}, "second\nkw end", 2},
        ContextCase{"MiddleLineGivesThree", {"kw"}, "T", "a\nb kw\nc\nd", {}, "a\nb kw\nc", 1},
        ContextCase{"TieKeepsEarlierLine", {"kw"}, "T", "x kw\ny\nz kw", {}, "x kw\ny", 0},
        ContextCase{"MoreKeywordsWin", {"kw", "two"}, "T", "kw\nmid\nkw two\nlast", {}, "mid\nkw two\nlast", 2},
        ContextCase{"TitleOnlyGivesTitle", {"kw"}, "Kw title", "nothing\nhere", {}, "Kw title", 0},
        ContextCase{"TagOnlyGivesTitle", {"kw"}, "Plain", "nothing", {"KW tag"}, "Plain", 0},
        ContextCase{"BlanksTrimmed", {"kw"}, "T", "  \n  kw  \n  ", {}, "kw", 1},
        ContextCase{"EmptyLinesCount", {"kw"}, "T", "\n\nkw", {}, "kw", 2},
        ContextCase{"CaseFoldedOriginalKept", {"KW"}, "T", "a kW b", {}, "a kW b", 0},
        ContextCase{"NonAsciiCaseFolded", {"ÄPFEL"}, "T", "x\nein äpfel", {}, "x\nein äpfel", 1},
        ContextCase{"KeywordsOnDifferentLines", {"one", "two"}, "T", "one\ntwo", {}, "one\ntwo", 0}),
    [](const auto &info) { return std::string(info.param.name); });

struct KeepCase
{
    const char *name;
    QStringList keywords;
    bool kept;
};

void PrintTo(const KeepCase &c, std::ostream *os)
{
    *os << c.name;
}


class MatchKeepTest : public ::testing::TestWithParam<KeepCase>
{
};

// Every keyword must be in the title, title key, a tag name, a tag key or a line.
TEST_P(MatchKeepTest, EveryKeywordSomewhere)
{
    const KeepCase &c = GetParam();
    // The five places hold different words, so a case shows which place was searched: "rpt" occurs
    // only in the title key and "gz" only in the tag key.
    const QVariantMap r = row(QStringLiteral("a"), QStringLiteral("Report"), QStringLiteral("line one\nline two"),
                              {QStringLiteral("工作")}, QStringLiteral("rpt"), {QStringLiteral("gz")});
    EXPECT_EQ(matchSearchRows(input(c.keywords, {r})).size(), c.kept ? 1 : 0);
}

// The text does contain "one\nline", but a keyword has to lie within a single line. The keywords
// of a row may still be spread over different places, as in TitleAndLine.
INSTANTIATE_TEST_SUITE_P(Keywords, MatchKeepTest,
                         ::testing::Values(KeepCase{"TitleAndLine", {"report", "two"}, true},
                                           KeepCase{"TitleKeyAndTagKey", {"RPT", "gz"}, true},
                                           KeepCase{"TagNameAndLine", {"工作", "one"}, true},
                                           KeepCase{"OneMissing", {"report", "three"}, false},
                                           KeepCase{"AcrossLinesIsNotOneWord", {"one\nline"}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MatchSearchRows, KeepsRowOrderAndDropsMisses)
{
    // Row 3 matches because "xx" contains the keyword; a whole word is not required. Row 4 has
    // null content and simply counts as a miss.
    const QList<QVariantMap> out = matchSearchRows(input(
        {"x"}, {row("1", "a", "x"), row("2", "b", "y"), row("3", "c", "xx"), row("4", "d", QString())}));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].value("id").toString(), "1");
    EXPECT_EQ(out[1].value("id").toString(), "3");
}

// Many rows of different shapes: the chunked run returns exactly the inline result.
TEST(MatchSearchRows, ConcurrentRunEqualsInline)
{
    QVariantList rows;
    for (int i = 0; i < 500; ++i) {
        QString content;
        for (int l = 0; l < i % 7; ++l)
            content += QStringLiteral("line %1 %2\n").arg(l).arg(l == (i % 5) ? QStringLiteral("Needle") : QString());
        rows.append(row(QString::number(i), QStringLiteral("title %1").arg(i), content,
                        i % 11 == 0 ? QStringList{QStringLiteral("needle tag")} : QStringList{}));
    }
    const QVariantMap in = input({"needle", "line"}, rows);
    const QList<QVariantMap> inline_ = matchSearchRows(in);
    // Guards the comparison below, which would prove little if both runs returned next to nothing.
    EXPECT_GT(inline_.size(), 100);
    EXPECT_EQ(matchSearchRowsConcurrently(in), inline_);
}

// The matcher over UTF-8 bytes gives what the lower-casing matcher gives over the decoded text,
// for contents and keywords where byte folding could go wrong.
TEST(MatchRowUtf8, SameAsLoweredText)
{
    // The Kelvin sign U+212A lowers to a plain k, and U+0130 to an i followed by a combining dot.
    // Such characters change their byte length when lowered, so a byte matcher that folds only
    // ASCII or reuses offsets would give different results.
    const QString contents[] = {
        QStringLiteral("Alpha\nbeta GAMMA\ngamma beta\n"),
        QStringLiteral("\n\nlast line has it: Beta"),
        QStringLiteral("beta\n"),
        QStringLiteral("中文 笔记\n第二行 BETA 笔记\n"),
        QStringLiteral("Kelvin \u212A here\nplain k\n"),
        QStringLiteral("\u0130stanbul\nistanbul i\u0307\n"),
        QStringLiteral("ÄPFEL und Birnen\nПривет мир\näpfel"),
        QStringLiteral("emoji 😀 beta\n\tBETA\t\n  "),
        QStringLiteral(""),
    };
    const QStringList keywordSets[] = {
        {"beta"}, {"BETA", "gamma"}, {"k"}, {"i"}, {"笔记"}, {"笔记", "beta"}, {"äpfel"}, {"привет"},
        {"istanbul"}, {"😀"}, {"a", "b", "c"}, {"line has"}, {"missing"}, {"beta\ngamma"},
    };
    for (const QString &content : contents) {
        for (const QStringList &words : keywordSets) {
            // Both matchers get their keywords from the same preparation, so a difference in the
            // results must come from the matching itself.
            const SearchKeywords prepared = SearchKeywords::prepare(words);
            const auto expected = matchRowValues(QStringLiteral("Title"), QStringLiteral("tk"), {QStringLiteral("Tag")},
                                                 {QStringLiteral("tg")}, content, prepared.lowered);
            const auto actual = matchRowUtf8(QStringLiteral("Title"), QStringLiteral("tk"), {QStringLiteral("Tag")},
                                             {QStringLiteral("tg")}, content.toUtf8(), prepared);
            // Both must agree on whether there is a match before the optionals are read below.
            ASSERT_EQ(actual.has_value(), expected.has_value()) << content.toStdString() << " / " << words.join(u' ').toStdString();
            if (expected) {
                EXPECT_EQ(actual->context, expected->context) << content.toStdString() << " / " << words.join(u' ').toStdString();
                EXPECT_EQ(actual->lineIndex, expected->lineIndex) << content.toStdString() << " / " << words.join(u' ').toStdString();
            }
        }
    }
    // The text takes 1 + 3 + 4 + 1 = 9 bytes in UTF-8 but 1 + 1 + 2 + 1 = 5 units in UTF-16, where
    // the emoji is a surrogate pair.
    EXPECT_EQ(utf16Length(QStringLiteral("a中😀\n").toUtf8()), QStringLiteral("a中😀\n").size());
}

struct ThresholdCase
{
    qsizetype rows;
    qint64 chars;
    bool background;
};

// Either limit is enough to move the work to the background: more than 8 rows or more than 65536
// characters. Both limits themselves still run inline, as the first case shows.
TEST(MatchSearchRows, BackgroundThreshold)
{
    const ThresholdCase cases[] = {
        {8, 65536, false}, {9, 0, true}, {8, 65537, true}, {1, 65537, true}, {0, 0, false}, {1, 10, false},
    };
    for (const ThresholdCase &c : cases)
        EXPECT_EQ(searchMatchRunsInBackground(c.rows, c.chars), c.background) << c.rows << " rows, " << c.chars;
}

struct PatternCase
{
    const char *name;
    QString keyword;
    // Empty when the keyword leaves no fixed character to search for, so that no useful pattern
    // exists.
    std::optional<QString> pattern;
};

void PrintTo(const PatternCase &c, std::ostream *os)
{
    *os << c.name;
}


class LikePatternTest : public ::testing::TestWithParam<PatternCase>
{
};

// SQLite's LIKE ignores case for ASCII letters only. A non-ASCII letter that has case therefore
// becomes the one-character wildcard: "Äpfel" gives "%_pfel%". In "привет" that would replace the
// whole word, so there is no pattern. Characters without case, such as "笔记", stay as they are.
TEST_P(LikePatternTest, EscapesAndFolds)
{
    EXPECT_EQ(likePatternForKeyword(GetParam().keyword), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, LikePatternTest,
    ::testing::Values(PatternCase{"Plain", "abc", QString("%abc%")},
                      PatternCase{"Percent", "50%", QString("%50\\%%")},
                      PatternCase{"Underscore", "a_b", QString("%a\\_b%")},
                      PatternCase{"BackslashFirst", "\\%", QString("%\\\\\\%%")},
                      PatternCase{"Quotes", "it's \"x\"", QString("%it's \"x\"%")},
                      PatternCase{"Chinese", "笔记", QString("%笔记%")},
                      PatternCase{"CasedNonAsciiIsOneChar", "Äpfel", QString("%_pfel%")},
                      PatternCase{"OnlyCasedNonAscii", "привет", std::nullopt},
                      PatternCase{"NonBmpKept", QString::fromUtf8("a😀"), QString::fromUtf8("%a😀%")}),
    [](const auto &info) { return std::string(info.param.name); });

// The byte budget includes both outer percent signs. "%中文%" takes 1 + 3 + 3 + 1 = 8 bytes and a
// third character would make 11, over the 10 allowed. For "a%" the full pattern "%a\%%" needs 5
// bytes, one more than the 4 given.
TEST(LikePattern, CutAtCodePointWithinBudget)
{
    // 3 bytes per character: 10 bytes hold "%" + two characters + "%", never half of one.
    EXPECT_EQ(likePatternForKeyword(QStringLiteral("中文字"), 10), QStringLiteral("%中文%"));
    // An escape is never split from its character.
    EXPECT_EQ(likePatternForKeyword(QStringLiteral("a%"), 4), QStringLiteral("%a%"));
    // A surrogate pair is 4 bytes: it fits whole or not at all.
    EXPECT_EQ(likePatternForKeyword(QString::fromUtf8("a😀"), 6), QStringLiteral("%a%"));
    // With one byte per character no room is left over at the cut, so the pattern must fill the
    // limit exactly.
    const QString longKeyword(100000, u'a');
    EXPECT_EQ(likePatternForKeyword(longKeyword)->toUtf8().size(), kSearchMaxPatternBytes);
}

// The backslash has to be escaped before the other two characters. Done last, it would also double
// the backslashes just added in front of the percent sign and the underscore.
TEST(LikePattern, EscapeOrder)
{
    EXPECT_EQ(escapeLikeKeyword(QStringLiteral("\\%_")), QStringLiteral("\\\\\\%\\_"));
}

// One statement whatever the number of tag ids: up to a slice bound one by one, more as one
// JSON array; repeats dropped either way.
TEST(SearchQueries, TagIdsDedupedAndBoundInOneStatement)
{
    const struct
    {
        const char *name;
        int ids;
        int distinct;
        bool json;
    } cases[] = {{"OneSlice", 450, 400, false}, {"MoreThanASlice", 850, 801, true}};
    for (const auto &c : cases) {
        QStringList tags;
        // The remainder produces the repeats: 450 ids over 400 distinct values repeat the first
        // 50, and 850 over 801 repeat the first 49.
        for (int i = 0; i < c.ids; ++i)
            tags << QString::number(i % c.distinct);
        // The keyword "a" is given twice and must count once. Two distinct keywords with five
        // values each, plus the notebook, make the 11 binds that are subtracted below to find the
        // tag part.
        const SearchQuery q = buildSearchQuery({"a", "a", "b"}, QString("nb"), tags);
        EXPECT_EQ(q.sql.count(u'?'), q.binds.size()) << c.name;
        EXPECT_EQ(q.binds.first(), "nb") << c.name;
        // The notebook id may appear only among the bound values, not in the statement text.
        EXPECT_FALSE(q.sql.contains("nb")) << c.name;
        // notebook + tags + two distinct keywords x 5
        const QStringList tagBinds = q.binds.mid(1, q.binds.size() - 11);
        QStringList seen = tagBinds;
        if (c.json) {
            ASSERT_EQ(tagBinds.size(), 1) << c.name;
            EXPECT_TRUE(q.sql.contains("json_each(?)")) << c.name;
            seen.clear();
            for (const QJsonValue &v : QJsonDocument::fromJson(tagBinds[0].toUtf8()).array())
                seen << v.toString();
        }
        EXPECT_LE(tagBinds.size(), kSearchIdSliceSize) << c.name;
        EXPECT_EQ(seen.size(), c.distinct) << c.name;
        EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), c.distinct) << c.name;
        // The row id settles the order of notes with the same change time.
        EXPECT_TRUE(q.sql.endsWith(" ORDER BY d.updated_at DESC, d.rowid")) << c.name;
    }
}

TEST(SearchQueries, KeywordCountCapped)
{
    QStringList keywords;
    for (int i = 0; i < 2000; ++i)
        keywords << QStringLiteral("w%1").arg(i);
    // No notebook and no tags are given, so the binds come from keywords alone, five for each. Of
    // the 2000 distinct keywords only the capped number reaches the statement, which keeps its
    // size bounded.
    EXPECT_EQ(buildSearchQuery(keywords, std::nullopt, std::nullopt).binds.size(), kSearchMaxSqlKeywords * 5);
}

} // namespace
