/*
 * Checks three text helpers: the span of whole lines counted from the caret line, the parsing of a
 * typed line count, and the Markdown link written for an attachment. They share no state, and
 * tables of input and expected output drive them. The span tests build an editor value from a
 * caret and compare the text cut out, not the offsets.
 */
#include "editor/AttachmentRules.h"
#include "editor/LineTools.h"

#include <QList>

#include <gtest/gtest.h>

#include <limits>

namespace {

struct SpanCase
{
    const char *name;
    QString text;
    int caret;  // -1: no valid selection
    qint64 count;
    QString piece;
};

class LineCopySpanTest : public ::testing::TestWithParam<SpanCase>
{
};

TEST_P(LineCopySpanTest, TakesWholeLinesFromTheCaretLine)
{
    const SpanCase &c = GetParam();
    // A negative caret in the table stands for no selection, which must act like a caret on the
    // last line.
    EditorValue value{c.text, c.caret < 0 ? TextSelection::none() : TextSelection::collapsed(c.caret), TextRange::empty()};
    const LineSpan span = lineCopySpan(value, c.count);
    EXPECT_EQ(c.text.mid(span.start, span.end - span.start), c.piece);
}

// In PastTheLastLineHasNoEnd the caret 4 is the start of "c"; five lines are asked for and two
// remain, so the piece is "c\nd" with no line end added. With the largest 64-bit count, adding it
// to a line number would overflow, so the count has to be limited by the lines left. The names
// become test names and must be unique, without blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Spans, LineCopySpanTest,
    ::testing::Values(SpanCase{"OneLineWithItsEnd", QStringLiteral("a\nb\nc"), 0, 1, QStringLiteral("a\n")},
                      SpanCase{"PastTheLastLineHasNoEnd", QStringLiteral("a\nb\nc\nd"), 4, 5, QStringLiteral("c\nd")},
                      SpanCase{"CaretInsideALine", QStringLiteral("ab\ncd\nef"), 4, 1, QStringLiteral("cd\n")},
                      SpanCase{"NoSelectionIsTheLastLine", QStringLiteral("a\nb"), -1, 3, QStringLiteral("b")},
                      SpanCase{"TrailingLineEnd", QStringLiteral("a\nb\n"), 0, 9, QStringLiteral("a\nb\n")},
                      SpanCase{"HugeCountStopsAtTheEnd", QStringLiteral("a\nb"), 0,
                               std::numeric_limits<qint64>::max(), QStringLiteral("a\nb")},
                      SpanCase{"EmptyText", QString(), 0, 2, QString()}),
    [](const ::testing::TestParamInfo<SpanCase> &info) { return std::string(info.param.name); });

TEST(LineCountField, AcceptsWholeNumbersAboveZeroWithin64Bits)
{
    // Blanks around the number are dropped. 9223372036854775807 is the largest signed 64-bit
    // value, and one more gives no result instead of wrapping or being held at the limit.
    const QList<std::pair<QString, std::optional<qint64>>> cases = {
        {QStringLiteral("1"), 1},
        {QStringLiteral(" 12 "), 12},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("-1"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("1.5"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[field, expected] : cases)
        EXPECT_EQ(parseLineCount(field), expected) << field.toStdString();
}

// A file name must not break or redirect the link it becomes.
TEST(AttachmentLinkText, HostileFileNamesStayInsideTheLinkText)
{
    const QString path = QStringLiteral("attachment/1_5/0123456789abcdef.png");
    // An unescaped "]" would end the link text early, so brackets get a backslash. A backslash is
    // doubled, or it would cancel an escape after it. A line break becomes one blank, and "\r\n"
    // counts as one break, not two.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("plain.png"), QStringLiteral("plain.png")},
        {QStringLiteral("a]b.png"), QStringLiteral("a\\]b.png")},
        {QStringLiteral("x](http://evil.example/).png"), QStringLiteral("x\\](http://evil.example/).png")},
        {QStringLiteral("[nested].png"), QStringLiteral("\\[nested\\].png")},
        {QStringLiteral("back\\slash.png"), QStringLiteral("back\\\\slash.png")},
        {QStringLiteral("line\nbreak.png"), QStringLiteral("line break.png")},
        {QStringLiteral("crlf\r\nname.png"), QStringLiteral("crlf name.png")},
        {QStringLiteral("cr\rname.png"), QStringLiteral("cr name.png")},
        {QStringLiteral("sep\u2028name.png"), QStringLiteral("sep name.png")},
    };
    for (const auto &[name, text] : cases) {
        // The flag selects the image form with a leading "!"; both forms end with a line end.
        EXPECT_EQ(attachmentLink(name, path, true), QStringLiteral("![") + text + QStringLiteral("](") + path + QStringLiteral(")\n"))
            << name.toStdString();
        EXPECT_EQ(attachmentLink(name, path, false), QStringLiteral("[") + text + QStringLiteral("](") + path + QStringLiteral(")\n"));
    }
}

} // namespace
