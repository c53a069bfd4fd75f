/*
 * Fixes by example which link targets the scanner finds, where they sit and what becomes of them
 * afterwards. Six arrays of cases share one parameterised test, which scans a row's text, compares
 * the targets in order and cuts each one out of the text again by its offsets. Further tests check
 * exact offsets and the code ranges of LinkScan, inside which links are ignored. The last tables
 * take isNonLocalTarget and decodeLinkTarget on their own, then findLinkReferences, whose results
 * show both at work together with trimming and removal of duplicates.
 */
#include "text/links/LinkScan.h"
#include "text/links/LinkScanner.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>
#include <vector>

// Stands outside the unnamed namespace because GoogleTest looks for PrintTo in the namespace of
// the printed type. Showing the offsets beside the target tells apart two occurrences with equal
// text.
void PrintTo(const LinkOccurrence &o, std::ostream *os)
{
    *os << "{" << o.start << ", " << o.end << ", \"" << o.target.toStdString() << "\"}";
}

void PrintTo(const LinkReference &r, std::ostream *os)
{
    *os << "{\"" << r.raw.toStdString() << "\", \"" << r.decoded.toStdString() << "\"}";
}

namespace {

struct ScanCase {
    const char *name;
    // Held as UTF-8 and converted in the test, so offsets in the results refer to the converted
    // QString and not to these bytes.
    const char *text;
    // Expected targets in order of position. An empty list means that no link is found, while a
    // list holding "" means one link with an empty target.
    std::vector<const char *> targets;
};

// GoogleTest uses this operator to show the parameter, so a failing row appears by name and not as
// raw bytes.
std::ostream &operator<<(std::ostream &os, const ScanCase &c)
{
    return os << c.name;
}

// Keeps order and duplicates, so comparing the result also catches a target reported twice or in
// the wrong place.
QStringList targetsOf(const QList<LinkOccurrence> &occurrences)
{
    QStringList targets;
    for (const LinkOccurrence &o : occurrences)
        targets << o.target;
    return targets;
}

class LinkOccurrenceTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(LinkOccurrenceTable, FindsExactlyTheTargets)
{
    const ScanCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const QList<LinkOccurrence> found = findLinkOccurrences(text);

    QStringList expected;
    for (const char *t : c.targets)
        expected << QString::fromUtf8(t);
    EXPECT_EQ(targetsOf(found), expected) << "text: " << c.text;
    for (qsizetype i = 0; i < found.size(); ++i) {
        // Ties the offsets to the target: a correct string with shifted offsets would pass the
        // list comparison above but fails here.
        EXPECT_EQ(found[i].target, text.mid(found[i].start, found[i].end - found[i].start));
        if (i > 0) {
            EXPECT_LE(found[i - 1].start, found[i].start);
        }
    }
}

// The name ends up in the test name, so it must be unique within its array and free of blanks and
// punctuation.
std::string caseName(const ::testing::TestParamInfo<ScanCase> &info)
{
    return info.param.name;
}

// A bracket after a backslash opens no link, even if that backslash is itself escaped, yet inside
// a label "\\\\" does let the next bracket close. A blank followed by a quote starts a title, but
// a blank followed by a parenthesis does not: "my file (1).png" stays whole. After a line end or
// an angle target the parenthesis does start a title. Scanning resumes behind the target and not
// behind the title, so [a](b "[c](d)") gives b and then d.
const ScanCase kInlineCases[] = {
    {"PlainLink", "[a](b.png)", {"b.png"}},
    {"Image", "![pic](pic.png)", {"pic.png"}},
    {"TwoLinksOnALine", "[a](x.md) and [b](y.md)", {"x.md", "y.md"}},
    {"EscapedOpenBracket", "\\[a](b.png)", {}},
    {"EscapedBackslashStillBlocks", "\\\\[a](b.png)", {}},
    {"NestedBracketsInText", "[a [b] c](d.png)", {"d.png"}},
    {"EscapedCloseBracketInText", "[a\\]b](c.png)", {"c.png"}},
    {"EscapedBackslashBeforeCloseBracket", "[a\\\\](b.png)", {"b.png"}},
    {"EscapedBackslashBeforeCloseParen", "[a](b\\\\)", {"b\\\\"}},
    {"UnbalancedOuterBracket", "[[a](b.png)", {"b.png"}},
    {"ExtraCloseBracket", "[a]](b.png)", {}},
    {"BlankBeforeParen", "[a] (b.png)", {}},
    {"LineEndBeforeParen", "[a]\n(b.png)", {}},
    {"LabelSpansLines", "[a\nb](c.png)", {"c.png"}},
    {"ImageAsLinkLabel", "[![i](img.png)](page.md)", {"page.md"}},
    {"LinkInsideRemark", "[see [x](y.md) here]", {}},
    {"AngleWithBlanks", "[a](<my file.png>)", {"my file.png"}},
    {"AngleThenTitle", "[a](<b.png> \"t\")", {"b.png"}},
    {"AngleThenJunk", "[a](<b.png>c)", {}},
    {"AngleBrokenByLineEnd", "[a](<b\nc.png>)", {}},
    {"AngleUnclosed", "[a](<b.png)", {}},
    {"BareWithBlanks", "[a](my  file.png)", {"my  file.png"}},
    {"BareBlanksBeforeParen", "[a](  b.png  )", {"b.png"}},
    {"BareLeadingLineEnds", "[a](\n b.png\n)", {"b.png"}},
    {"DoubleQuotedTitle", "[a](b.png \"title\")", {"b.png"}},
    {"SingleQuotedTitle", "[a](b.png 'title')", {"b.png"}},
    {"ParenTitleAfterAngle", "[a](<b.png> (title))", {"b.png"}},
    {"ParenTitleAfterLineEnd", "[a](b.png\n(title))", {"b.png"}},
    {"ParenAfterBlankStaysInBare", "[a](my file (1).png)", {"my file (1).png"}},
    {"ParenTitleAfterBlankIsTarget", "[a](b.png (title))", {"b.png (title)"}},
    {"TabBeforeTitle", "[a](b.png\t\"t\")", {"b.png"}},
    {"TitleWithEscapedQuote", "[a](b.png \"a\\\"b\")", {"b.png"}},
    {"TitleOverLines", "[a](b.png \"one\ntwo\")", {"b.png"}},
    {"TitleUnclosed", "[a](b.png \"title)", {}},
    {"JunkAfterTitle", "[a](b.png \"t\" x)", {}},
    {"LinkInTitleFoundAfterTarget", "[a](b \"[c](d)\")", {"b", "d"}},
    {"BalancedParensInBare", "[a](b(c)d.png)", {"b(c)d.png"}},
    {"EscapedParenInBare", "[a](b\\)c.png)", {"b\\)c.png"}},
    {"EscapedBlankInBare", "[a](b\\ \"c.png)", {"b\\ \"c.png"}},
    {"UnclosedDestination", "[a](b.png", {}},
    {"BareGoesOnAfterLineEnd", "[a](b\nc)", {}},
    {"BlankRunAtEndOfText", "[a](b ", {}},
    {"BlankRunBeforeLineEnd", "[a](b.png \t\n)", {"b.png"}},
    {"EmptyDestination", "[a]()", {""}},
    {"EmptyDestinationBlanks", "[a](  )", {""}},
    {"EmptyAngleDestination", "[a](<>)", {""}},
    {"OnlyOpenParen", "[a](", {}},
    {"PercentAndBackslashKept", "[a](C:\\x%20y.png)", {"C:\\x%20y.png"}},
};
// The prefix keeps the arrays apart in the test names, so two arrays may use the same case name,
// as InCodeSpan does for code and for HTML.
INSTANTIATE_TEST_SUITE_P(Inline, LinkOccurrenceTable, ::testing::ValuesIn(kInlineCases), caseName);

// A code span needs a closing run of the same length, and runs inside a span are used up: in "`` `
// `` [a](b.png) `" the last backtick finds no partner, so the link counts. A fence stays open past
// a shorter run, the other fence character or a run followed by text, and without a closer it
// reaches the end. Label matching does not skip code: in "[a `]` b](c.png)" the bracket inside the
// span ends the label, no parenthesis follows, and nothing is found.
const ScanCase kCodeCases[] = {
    {"InCodeSpan", "`[a](b.png)`", {}},
    {"CodeSpanOverLines", "`x\n\n[a](b.png)\n`", {}},
    {"LoneBacktickHidesNothing", "`[a](b.png)", {"b.png"}},
    {"RunsOfOtherLength", "``[a](b.png)`", {"b.png"}},
    {"OuterPairWins", "` `` [a](b.png) `` `", {}},
    {"SkippedRunsDoNotPair", "`` ` `` [a](b.png) `", {"b.png"}},
    {"FencedBlock", "```\n[a](b.png)\n```\n[c](d.png)", {"d.png"}},
    {"FenceWithInfo", "```js x\n[a](b.png)\n```\n[c](d.png)", {"d.png"}},
    {"UnclosedFence", "[x](y.png)\n```\n[a](b.png)\n\n[c](d.png)", {"y.png"}},
    {"TildeFence", "~~~\n[a](b.png)\n```\n[c](d.png)\n~~~\n[e](f.png)", {"f.png"}},
    {"ShorterRunDoesNotClose", "````\n[a](b.png)\n```\n[c](d.png)\n````\n[e](f.png)", {"f.png"}},
    {"CloserWithTrailingBlanks", "```\n[a](b.png)\n``` \t\n[c](d.png)", {"d.png"}},
    {"CloserWithTextIsContent", "```\n[a](b.png)\n``` x\n[c](d.png)\n```\n[e](f.png)", {"f.png"}},
    {"IndentedThreeIsFence", "   ```\n[a](b.png)\n   ```\n[c](d.png)", {"d.png"}},
    {"IndentedFourIsNoFence", "    ```\n[a](b.png)", {"b.png"}},
    {"TwoBackticksNoFence", "``\n[a](b.png)", {"b.png"}},
    {"BackticksInFenceAreNoSpan", "```\n`\n```\n[a](b.png)`", {"b.png"}},
    {"BracketSearchIgnoresCode", "[a `]` b](c.png)", {}},
    {"SpanAcrossFence", "`\n```\n[a](b.png)\n```\n` [c](d.png)", {"d.png"}},
};
INSTANTIATE_TEST_SUITE_P(Code, LinkOccurrenceTable, ::testing::ValuesIn(kCodeCases), caseName);

// Definitions take a line of their own, indented by at most three blanks and not by a tab. They
// differ from inline links in two ways: an unclosed angle target runs to the line end instead of
// failing, and an empty target gives no occurrence instead of an empty one. A parenthesised title
// stays part of the target, and footnotes are read like any other definition.
const ScanCase kDefinitionCases[] = {
    {"Plain", "[a]: b.png", {"b.png"}},
    {"NoBlank", "[a]:b.png", {"b.png"}},
    {"Angle", "[a]: <my file.png>", {"my file.png"}},
    {"AngleUnclosedToLineEnd", "[a]: <my file.png\nx", {"my file.png"}},
    {"AngleEmpty", "[a]: <>", {}},
    {"DoubleQuotedTitle", "[a]: b.png \"Title\"", {"b.png"}},
    {"SingleQuotedTitle", "[a]: b.png\t'Title'", {"b.png"}},
    {"ParenTitleStays", "[a]: b.png (Title)", {"b.png (Title)"}},
    {"BlanksInside", "[a]: my file.png  ", {"my file.png"}},
    {"NothingAfterColon", "[a]:", {}},
    {"OnlyBlanksAfterColon", "[a]:  \t", {}},
    {"ThreeBlanksIndent", "   [a]: b.png", {"b.png"}},
    {"FourBlanksIndent", "    [a]: b.png", {}},
    {"TabIndent", "\t[a]: b.png", {}},
    {"EmptyLabel", "[]: b.png", {}},
    {"BlankBeforeColon", "[a] : b.png", {}},
    {"Footnote", "[^1]: note text", {"note text"}},
    {"SeveralLines", "[a]: b.png\ntext\n[c]: d.png", {"b.png", "d.png"}},
    {"InFence", "```\n[a]: b.png\n```", {}},
    {"StartInsideCodeSpan", "`x\n[a]: b.png\n`", {}},
    {"NotAtLineStart", "x [a]: b.png", {}},
};
INSTANTIATE_TEST_SUITE_P(Definition, LinkOccurrenceTable, ::testing::ValuesIn(kDefinitionCases), caseName);

// Windows line ends: the carriage return belongs to the line end wherever one counts.
const ScanCase kCrlfCases[] = {
    {"FenceCloses", "```\r\n[a](b.png)\r\n```\r\n[c](d.png)\r\n", {"d.png"}},
    {"TildeFenceWithBlanks", "~~~\r\n[a](b.png)\r\n~~~ \r\n![c](d.png)", {"d.png"}},
    {"Definitions", "[a]: b.png\r\n[c]: <d e.png>\r\n[f]: g.png \"T\"\r\n", {"b.png", "d e.png", "g.png"}},
    {"TitleOnNextLine", "[a](b.png\r\n\"Title\")", {"b.png"}},
    {"BlanksBeforeLineEnd", "[a](my file.png \r\n)", {"my file.png"}},
    {"LoneCarriageReturnIsText", "[a](b\rc.png)", {"b\rc.png"}},
};
// A carriage return belongs to the line end only when a line feed follows. Alone it is ordinary
// text, so "b\\rc.png" comes back whole.
INSTANTIATE_TEST_SUITE_P(Crlf, LinkOccurrenceTable, ::testing::ValuesIn(kCrlfCases), caseName);

// The name src needs a boundary before it but not a blank, so data-src matches and wins over a
// later src, while srcset fails because no equals sign follows. A > before src ends the tag, but
// one inside the quoted value belongs to the value. Matches do not overlap: "<img <img src=..."
// gives one target and not two.
const ScanCase kHtmlCases[] = {
    {"Double", "<img src=\"a.png\">", {"a.png"}},
    {"UpperCase", "<IMG SRC='a.png'>", {"a.png"}},
    {"BlanksAroundEquals", "<img src = \"a.png\" />", {"a.png"}},
    {"OverLines", "<img\nalt=\"x\"\nsrc=\"b.png\">", {"b.png"}},
    {"FirstSrcLikeName", "<img data-src=\"a.png\" src=\"b.png\">", {"a.png"}},
    {"SrcsetSkipped", "<img srcset=\"a.png\" src=\"b.png\">", {"b.png"}},
    {"EmptyValue", "<img src=\"\">", {""}},
    {"ValueHoldsGt", "<img src=\"a>b.png\">", {"a>b.png"}},
    {"SrcAfterTagEnd", "<img alt=\"x\">src=\"a.png\"", {}},
    {"NoBoundaryAfterImg", "<imgsrc=\"a.png\">", {}},
    {"OtherTag", "<image src=\"a.png\">", {}},
    {"Unquoted", "<img src=a.png>", {}},
    {"MismatchedQuotes", "<img src=\"a.png'>", {}},
    {"InCodeSpan", "`<img src=\"a.png\">`", {}},
    {"MatchesDoNotOverlap", "<img <img src=\"a.png\">", {"a.png"}},
    {"TwoTags", "<img src=\"a.png\"><img src='b.png'>", {"a.png", "b.png"}},
    {"NonAsciiBoundary", "<img\u4e2dsrc=\"a.png\">", {"a.png"}},
};
INSTANTIATE_TEST_SUITE_P(Html, LinkOccurrenceTable, ::testing::ValuesIn(kHtmlCases), caseName);

// Inline links, definitions and img tags must come out merged by the position of their targets,
// not grouped by kind. An img tag inside a label is reported as well as the link around it, and
// comes first because its target starts earlier.
const ScanCase kOrderCases[] = {
    {"ByPositionAcrossSources", "<img src=\"c.png\">\n[x]: b.png\n[y](a.png)", {"c.png", "b.png", "a.png"}},
    {"ByPositionMixed", "[y](a.png)\n<img src=\"c.png\">\n[x]: b.png", {"a.png", "c.png", "b.png"}},
    {"ImageInsideLinkText", "[<img src=\"x.png\">](y.png)", {"x.png", "y.png"}},
};
INSTANTIATE_TEST_SUITE_P(Order, LinkOccurrenceTable, ::testing::ValuesIn(kOrderCases), caseName);

TEST(LinkOccurrenceOffsets, CountUtf16CodeUnits)
{
    // The emoji takes two UTF-16 units and U+4E2D one, so the bracket is at 3 and the target
    // starts at 7. Counting code points would give 6, and counting UTF-8 bytes 11.
    const QString text = QString::fromUtf8("\U0001F600\u4e2d[a](b.png)");
    const QList<LinkOccurrence> found = findLinkOccurrences(text);
    // Stops the test on a wrong count, before the first element is read.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], (LinkOccurrence{7, 12, QStringLiteral("b.png")}));
}

// Both attributes hold the same text, at 10 and at 22. Finding the offset by searching the tag for
// the value would give the alt text's position.
TEST(LinkOccurrenceOffsets, SrcValueNotTheEqualAltValue)
{
    const QString text = QStringLiteral("<img alt=\"a.png\" src=\"a.png\">");
    const QList<LinkOccurrence> found = findLinkOccurrences(text);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], (LinkOccurrence{22, 27, QStringLiteral("a.png")}));
}

// An empty target still has a position, which is where a replacement would be inserted. In "[a]()"
// that is the closing parenthesis at 4, in "[a](<>)" the > at 5, and in the img tag the second
// quote at 10.
TEST(LinkOccurrenceOffsets, EmptyTargetsSitAtTheClosingCharacter)
{
    EXPECT_EQ(findLinkOccurrences(QStringLiteral("[a]()")), (QList<LinkOccurrence>{{4, 4, QString()}}));
    EXPECT_EQ(findLinkOccurrences(QStringLiteral("[a](<>)")), (QList<LinkOccurrence>{{5, 5, QString()}}));
    EXPECT_EQ(findLinkOccurrences(QStringLiteral("<img src=''>")), (QList<LinkOccurrence>{{10, 10, QString()}}));
}

// The definition starts on the second line, at offset 2, and offsets must count from the start of
// the text and not of the line. The angle bracket is at 9, so the target covers 10 up to 17,
// without the brackets or the title.
TEST(LinkOccurrenceOffsets, DefinitionOffsetsAreTextOffsets)
{
    const QString text = QStringLiteral("x\n  [a]: <b c.png> \"t\"");
    EXPECT_EQ(findLinkOccurrences(text), (QList<LinkOccurrence>{{10, 17, QStringLiteral("b c.png")}}));
}

// Writes one mark per character, c for code, so that the whole range can be compared as a string.
// The range runs from the opening backticks at 2 through the closing ones at 10. The line end
// after the closer, at 11, is already outside.
TEST(CodeRanges, FenceRangeEndsAtTheClosingLineEnd)
{
    const QString text = QStringLiteral("a\n```\nx\n```\nb");
    LinkScan scan(text);
    QString marked;
    for (qsizetype i = 0; i < text.size(); ++i)
        marked += scan.isInCodeRange(i) ? QLatin1Char('c') : QLatin1Char('.');
    EXPECT_EQ(marked, QStringLiteral("..ccccccccc.."));
    // The position just past the last character may be asked for and is not code.
    EXPECT_FALSE(scan.isInCodeRange(text.size()));
}

// The single backtick at 5 has another length than the opening run and does not close the span. It
// goes on to the double run at 7 and 8, and both delimiting runs count as code.
TEST(CodeRanges, SpanCoversBothRuns)
{
    const QString text = QStringLiteral("x ``a`b`` y");
    LinkScan scan(text);
    QString marked;
    for (qsizetype i = 0; i < text.size(); ++i)
        marked += scan.isInCodeRange(i) ? QLatin1Char('c') : QLatin1Char('.');
    EXPECT_EQ(marked, QStringLiteral("..ccccccc.."));
}

struct LocalCase {
    const char *target;
    bool nonLocal;
};

void PrintTo(const LocalCase &c, std::ostream *out)
{
    *out << c.target;
}

class NonLocalTargetTable : public ::testing::TestWithParam<LocalCase> {};

// Passes the target as it stands, without trimming or decoding, so the table shows the
// classification alone.
TEST_P(NonLocalTargetTable, Classifies)
{
    EXPECT_EQ(isNonLocalTarget(QString::fromUtf8(GetParam().target)), GetParam().nonLocal)
        << GetParam().target;
}

// A scheme needs at least two characters, which keeps drive letters such as C: local while "ab:"
// is not. It starts with a letter and goes on with letters, digits, plus, dot or minus, so "1ab:x"
// and "a_b:x" are local. A leading // or # is non-local too, but a # further on is not looked at.
// The empty target counts as local, so dropping empty references is a separate step.
INSTANTIATE_TEST_SUITE_P(Targets, NonLocalTargetTable,
                         ::testing::Values(LocalCase{"http://x/a.png", true},
                                           LocalCase{"HTTPS://x", true},
                                           LocalCase{"mailto:a@b.c", true},
                                           LocalCase{"data:image/png;base64,AA", true},
                                           LocalCase{"//cdn/a.png", true},
                                           LocalCase{"#top", true},
                                           LocalCase{"ab:", true},
                                           LocalCase{"a+b.c-9:x", true},
                                           LocalCase{"C:\\notes\\a.png", false},
                                           LocalCase{"c:/a.png", false},
                                           LocalCase{"attachment/1_2/a.png", false},
                                           LocalCase{"./a.png", false},
                                           LocalCase{"../a.png", false},
                                           LocalCase{"/abs/a.png", false},
                                           LocalCase{"a.png#frag", false},
                                           LocalCase{"1ab:x", false},
                                           LocalCase{"a_b:x", false},
                                           LocalCase{"a b:x", false},
                                           LocalCase{"\u4e2d\u6587:x", false},
                                           LocalCase{"/#x", false},
                                           LocalCase{"", false}),
                         [](const ::testing::TestParamInfo<LocalCase> &info) { return indexedTestName(info.index, info.param.target); });

struct DecodeCase {
    const char *target;
    const char *decoded;
};

void PrintTo(const DecodeCase &c, std::ostream *out)
{
    *out << c.target;
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, Decodes)
{
    EXPECT_EQ(decodeLinkTarget(QString::fromUtf8(GetParam().target)), QString::fromUtf8(GetParam().decoded))
        << GetParam().target;
}

// Decoding is all or nothing: one incomplete escape, one byte sequence that is not valid UTF-8 or
// one raw non-ASCII character leaves the whole target as it was, including escapes that are fine
// by themselves. That is why U+4E2D followed by %20 keeps its %20. The invalid sequences include
// an overlong form (%C0%80), a surrogate (%ED%A0%80) and a value above U+10FFFF (%F4%90%80%80). A
// plus is not turned into a blank.
INSTANTIATE_TEST_SUITE_P(Targets, DecodeTable,
                         ::testing::Values(DecodeCase{"my%20file.png", "my file.png"},
                                           DecodeCase{"a+b.png", "a+b.png"},
                                           DecodeCase{"a%2Bb", "a+b"},
                                           DecodeCase{"%25", "%"},
                                           DecodeCase{"%e4%b8%ad.png", "\u4e2d.png"},
                                           DecodeCase{"%EF%BB%BFa", "\uFEFFa"},
                                           DecodeCase{"%F0%9F%98%80", "\U0001F600"},
                                           DecodeCase{"100%", "100%"},
                                           DecodeCase{"a%2", "a%2"},
                                           DecodeCase{"a%zz", "a%zz"},
                                           DecodeCase{"%E4%B8", "%E4%B8"},
                                           DecodeCase{"%FF", "%FF"},
                                           DecodeCase{"%C0%80", "%C0%80"},
                                           DecodeCase{"%ED%A0%80", "%ED%A0%80"},
                                           DecodeCase{"%F4%90%80%80", "%F4%90%80%80"},
                                           DecodeCase{"%80", "%80"},
                                           DecodeCase{"\u4e2d%20.png", "\u4e2d%20.png"},
                                           DecodeCase{"%20\u00e9", "%20\u00e9"},
                                           DecodeCase{"", ""}),
                         [](const ::testing::TestParamInfo<DecodeCase> &info) { return indexedTestName(info.index, info.param.target); });

struct ReferenceCase {
    const char *name;
    const char *text;
    // Pairs of raw and decoded target, in the order in which the raw forms first occur.
    std::vector<std::pair<const char *, const char *>> references;
};

std::ostream &operator<<(std::ostream &os, const ReferenceCase &c)
{
    return os << c.name;
}

class LinkReferenceTable : public ::testing::TestWithParam<ReferenceCase> {};

// Compares whole lists, so a missing, extra or misplaced reference fails, as does a wrong decoded
// form.
TEST_P(LinkReferenceTable, GivesDistinctLocalTargets)
{
    QList<LinkReference> expected;
    for (const auto &[raw, decoded] : GetParam().references)
        expected.append({QString::fromUtf8(raw), QString::fromUtf8(decoded)});
    EXPECT_EQ(findLinkReferences(QString::fromUtf8(GetParam().text)), expected);
}

std::string referenceName(const ::testing::TestParamInfo<ReferenceCase> &info)
{
    return info.param.name;
}

// Targets are trimmed before they are compared, so "< b.png >" and "b.png" give one reference, and
// a target of blanks alone gives none. Duplicates are judged by the raw form and with case:
// "a%20b" and "a b" both stay although they decode alike. The decoded form never replaces the raw
// one, and a fragment such as #page=2 remains in both.
const ReferenceCase kReferenceCases[] = {
    {"NonLocalDropped",
     "[a](http://x/a.png) [b](https://x) [c](mailto:a@b) [d](data:x) [e](//cdn/x) [f](#top) "
     "[g](ab:c) <img src=\"ftp://x\">",
     {}},
    {"DriveLetterKept", "[a](C:\\notes\\a.png)", {{"C:\\notes\\a.png", "C:\\notes\\a.png"}}},
    {"FirstOccurrenceOrder", "[a](b.png) [c](a.png) [d](b.png)", {{"b.png", "b.png"}, {"a.png", "a.png"}}},
    {"TrimmedThenDeduplicated", "[a](< b.png >) [c](b.png)", {{"b.png", "b.png"}}},
    {"UnicodeBlanksTrimmed", "[a](<\u3000b.png\u00a0>)", {{"b.png", "b.png"}}},
    {"CaseKept", "[a](A.png) [b](a.png)", {{"A.png", "A.png"}, {"a.png", "a.png"}}},
    {"PercentDecodedOnlyInDecoded", "[a](my%20file.png)", {{"my%20file.png", "my file.png"}}},
    {"RawAndDecodedFormsDistinct", "[a](a%20b) [b](<a b>)", {{"a%20b", "a b"}, {"a b", "a b"}}},
    {"PlusKept", "[a](a+b.png)", {{"a+b.png", "a+b.png"}}},
    {"BadPercentLeftRaw", "[a](a%2.png)", {{"a%2.png", "a%2.png"}}},
    {"NonAsciiLeftRaw", "[a](\u56fe%20a.png)", {{"\u56fe%20a.png", "\u56fe%20a.png"}}},
    {"EmptyDestinationNoReference", "[a]() [b](<  >)", {}},
    {"AllSources", "[x]: d.png\n<img src=\"i.png\">\n![a](attachment/1_2/a.png)",
     {{"d.png", "d.png"}, {"i.png", "i.png"}, {"attachment/1_2/a.png", "attachment/1_2/a.png"}}},
    {"FragmentKeptInTarget", "[a](attachment/x.pdf#page=2)", {{"attachment/x.pdf#page=2", "attachment/x.pdf#page=2"}}},
    {"CodeSkipped", "`[a](b.png)` [c](d.png)", {{"d.png", "d.png"}}},
};
INSTANTIATE_TEST_SUITE_P(References, LinkReferenceTable, ::testing::ValuesIn(kReferenceCases), referenceName);

} // namespace
