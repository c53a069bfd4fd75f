/*
 * Checks the short sort key made from a title or tag name: letters are lower-cased, digits kept,
 * Chinese characters replaced by the initial of their reading, other characters dropped, and the
 * result cut at eight. A table of cases covers mixed and odd input through pinyinSortKey(). The
 * remaining tests compare traditional with simplified forms, walk the whole character range of the
 * underlying table, and try its edges. pinyinInitial() answers for one UTF-16 unit, and the key
 * must agree with it.
 */
#include "store/Pinyin.h"
#include "store/PinyinTable.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringView>

namespace {

struct KeyCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    const char16_t *input;
    const char *expected;
};

// UTF-16 literals so lone surrogates can be written as code units.
const KeyCase kKeyCases[] = {
    {"Empty", u"", ""},
    {"LatinCutAtEight", u"Hello World 2024", "hellowor"},
    {"DefaultNotebook", u"默认笔记", "mrbj"},
    {"ConflictTag", u"冲突", "ct"},
    {"FullWidthLatin", u"ＡＢ", ""},
    {"FullWidthDigits", u"１２３", ""},
    {"Digits", u"2024", "2024"},
    {"UpperCaseLowered", u"ABCxyz", "abcxyz"},
    {"PunctuationDropped", u"a-b_c.d!e,f", "abcdef"},
    {"Ling", u"〇", "l"},
    {"LingInText", u"二〇二四", "eles"},
    // Readings that begin with a tone-marked letter.
    {"ToneA", u"阿爱安", "aaa"},
    {"ToneE", u"二鹅恶恩", "eeee"},
    {"ToneO", u"欧偶哦", "ooo"},
    {"SyllabicN", u"嗯", "n"},
    {"SyllabicM", u"呣", "m"},
    {"MixedScripts", u"Qt6笔记", "qt6bj"},
    {"ChineseCutAtEight", u"中华人民共和国万岁", "zhrmghgw"},
    {"ExactlyEight", u"abcdefgh", "abcdefgh"},
    {"DroppedUnitsDoNotCount", u"a b c d e f g h i", "abcdefgh"},
    {"FirstInRange", u"\u4E00", "y"},
    {"LastInRange", u"\u9FA5", "y"},
    {"JustPastRange", u"\u9FA6", ""},
    {"JustBeforeRange", u"\u4DFF", ""},
    {"ExtensionA", u"\u3400", ""},
    {"SurrogatePairHan", u"a\U00020000b", "ab"},
    {"SurrogatePairEmoji", u"x\U0001F600y", "xy"},
    {"LoneSurrogates", u"\xD800" u"1\xDC00" u"2", "12"},
    {"CharacterWithoutReading", u"兙a", "a"},
    {"TraditionalChangCheng", u"長城", "zc"},
    {"TraditionalMixed", u"東書愛國", "dsag"},
    {"KanaDropped", u"かなカナ", ""},
    {"HangulDropped", u"한글", ""},
    {"LatinAccentsDropped", u"éü", ""},
};

class PinyinSortKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(PinyinSortKeyTest, MakesKey)
{
    const KeyCase &c = GetParam();
    // QStringView measures the literal up to its terminating zero and copies the units unchanged,
    // so lone surrogates reach the function as written. For "LoneSurrogates" both halves are
    // dropped and "12" is left. The cut at eight counts what is kept, not what is read: "Hello
    // World 2024" loses its blank and ends as "hellowor".
    const QString input = QStringView(c.input).toString();
    EXPECT_EQ(pinyinSortKey(input).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PinyinSortKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

// A traditional character carries the key of its simplified form.
TEST(PinyinSortKey, TraditionalMatchesSimplified)
{
    const struct
    {
        const char16_t *traditional;
        const char16_t *simplified;
    } pairs[] = {
        {u"長", u"长"}, {u"東", u"东"}, {u"書", u"书"}, {u"愛", u"爱"}, {u"國", u"国"},
        {u"記", u"记"}, {u"筆", u"笔"}, {u"衝", u"冲"}, {u"龍", u"龙"}, {u"鳥", u"鸟"},
    };
    for (const auto &p : pairs) {
        const QString t = QStringView(p.traditional).toString();
        const QString s = QStringView(p.simplified).toString();
        // Without this check two empty keys would count as equal, and a pair missing from the
        // table would pass.
        EXPECT_FALSE(pinyinSortKey(s).isEmpty()) << s.toStdString();
        EXPECT_EQ(pinyinSortKey(t), pinyinSortKey(s)) << t.toStdString();
    }
}

// Over the whole table: every entry is one letter a-z or nothing, and nearly all have one.
TEST(PinyinSortKey, TableHoldsOnlyLowerCaseInitials)
{
    int withInitial = 0;
    // The range holds 20,902 characters, so the minimum of 20,800 below leaves room for at most
    // 102 without a reading.
    for (char32_t cp = 0x4E00; cp <= 0x9FA5; ++cp) {
        const char16_t unit = static_cast<char16_t>(cp);
        // A zero character means no reading is known. The key must then be empty, which ties the
        // two functions together for each character.
        const char initial = pinyinInitial(unit);
        const QString key = pinyinSortKey(QString(QChar(unit)));
        if (initial) {
            ASSERT_TRUE(initial >= 'a' && initial <= 'z') << std::hex << unsigned(cp);
            ASSERT_EQ(key, QString(QLatin1Char(initial))) << std::hex << unsigned(cp);
            ++withInitial;
        } else {
            ASSERT_TRUE(key.isEmpty()) << std::hex << unsigned(cp);
        }
    }
    EXPECT_GE(withInitial, 20800);
}

TEST(PinyinSortKey, NoInitialOutsideTheRange)
{
    // 0x3006 and 0x3008 are the neighbours of 〇 (0x3007), which has a reading although it lies
    // outside the main range. Plain letters and digits have no initial either; pinyinSortKey()
    // keeps them by another path.
    const char16_t outside[] = {0x0000, u'a', u'A', u'0', 0x3006, 0x3008, 0x4DFF, 0x9FA6, 0xD800, 0xDFFF, 0xFF21, 0xFFFF};
    for (char16_t u : outside)
        EXPECT_EQ(pinyinInitial(u), '\0') << std::hex << unsigned(u);
}

TEST(PinyinSortKey, LongTextStopsAtEight)
{
    // Two initials leave room for six of the 10,000 letters.
    const QString text = QStringLiteral("笔记") + QString(10000, QLatin1Char('X'));
    EXPECT_EQ(pinyinSortKey(text), QStringLiteral("bjxxxxxx"));
}

} // namespace
