/*
 * Checks how a note title is derived from the note text, as a table of inputs plus one length
 * test. The expected rule is: drop up to six leading # marks from a line, trim blanks, skip the
 * line if nothing is left, and cut the result to 255 code points. Text without such a line gives
 * an empty title.
 */
#include "editor/EditorController.h"

#include <gtest/gtest.h>

namespace {

struct TitleCase
{
    // Serves twice: as the failure message and, with its punctuation replaced, as the test name,
    // so it must stay unique after that replacement.
    const char *name;
    QString text;
    QString expected;
};

QString repeated(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one code point, two UTF-16 units

class TitleFromContent : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(TitleFromContent, GivesTheFirstLineWithText)
{
    const TitleCase &c = GetParam();
    const QString title = EditorController::titleFromContent(c.text);
    EXPECT_EQ(title, c.expected) << c.name;
}

// Marks come off once and at most six deep, so "####### x" keeps its seventh as "# x". In the
// mixed emoji row the letter uses one of the 255 places, which leaves 254 emoji.
INSTANTIATE_TEST_SUITE_P(
    Table, TitleFromContent,
    ::testing::Values(
        TitleCase{"plain", QStringLiteral("计划\n正文"), QStringLiteral("计划")},
        TitleCase{"one mark", QStringLiteral("# 标题"), QStringLiteral("标题")},
        TitleCase{"six marks", QStringLiteral("###### 六级"), QStringLiteral("六级")},
        TitleCase{"seven marks keep one", QStringLiteral("####### x"), QStringLiteral("# x")},
        TitleCase{"mark without blank", QStringLiteral("##标题"), QStringLiteral("标题")},
        TitleCase{"marks then tab and blanks", QStringLiteral("###\t  t  "), QStringLiteral("t")},
        TitleCase{"only marks and a blank skipped", QStringLiteral("### \nword"), QStringLiteral("word")},
        TitleCase{"only marks skipped", QStringLiteral("#\n##\n######\nabc"), QStringLiteral("abc")},
        TitleCase{"blank lines skipped", QStringLiteral("  \n\t\n   hello  \nnext"), QStringLiteral("hello")},
        TitleCase{"ideographic blank trimmed", QStringLiteral("#\u3000标题\u3000"), QStringLiteral("标题")},
        TitleCase{"carriage return trimmed", QStringLiteral("\r\n  a b \r\n"), QStringLiteral("a b")},
        TitleCase{"empty", QString(), QString()},
        TitleCase{"only blanks and marks", QStringLiteral(" \n#\n  ##  \n"), QString()},
        TitleCase{"mark inside the line stays", QStringLiteral("a # b"), QStringLiteral("a # b")},
        TitleCase{"300 chinese cut to 255", repeated(QStringLiteral("字"), 300), repeated(QStringLiteral("字"), 255)},
        TitleCase{"255 kept whole", repeated(QStringLiteral("a"), 255), repeated(QStringLiteral("a"), 255)},
        TitleCase{"emoji count once", repeated(kEmoji, 300), repeated(kEmoji, 255)},
        TitleCase{"emoji across the cut", QStringLiteral("a") + repeated(kEmoji, 260),
                  QStringLiteral("a") + repeated(kEmoji, 254)},
        TitleCase{"lone surrogate counts once", repeated(QString(QChar(0xD800)), 256) + QStringLiteral("z"),
                  repeated(QString(QChar(0xD800)), 255)}),
    [](const ::testing::TestParamInfo<TitleCase> &info) {
        std::string name = info.param.name;
        for (char &ch : name) {
            // GoogleTest parameter names may hold only ASCII letters, digits and underscores. The
            // cast matters because std::isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

TEST(TitleFromContentLength, CutsByCodePointsNotUnits)
{
    const QString title = EditorController::titleFromContent(repeated(kEmoji, 300));
    // 255 emoji at two UTF-16 units each make 510, so a cut by units would give a different size
    // here.
    EXPECT_EQ(title.size(), 510);
    EXPECT_EQ(title.toUcs4().size(), 255);
}

} // namespace
