/*
 * Feeds random and deliberately awkward texts to the link scanner and checks properties of the
 * results rather than fixed answers. Occurrences must equal what literalLinkOccurrences gives and
 * must be ordered slices of the text. References must be trimmed, local and distinct, and decoding
 * is checked by encoding its result again. The hostile shapes are run small for equality and then
 * at two large sizes, where the step counter of LinkScan must grow in proportion to the text.
 */
#include "LiteralLinkScanner.h"

#include "text/links/LinkScan.h"
#include "text/links/LinkScanner.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <random>

namespace {

// Pieces of the link grammar, mixed at random.
const char *const kPieces[] = {
    "[", "]", "(", ")", "<", ">", "\\", "`", "``", "```", "~~~", "\n", "\n```\n", " ", "  ", "\t",
    "\"", "'", "!", ":", "#", "^", "a", "b.png", "my file", "<img", "<IMG", " src", "src=", "=",
    "\n[x]: ", "\n   ", "\n    ", "%20", "%e4%b8%ad", "%zz", "+", "http:", "C:\\", "//", "\u4e2d",
    "\U0001F600", "_", "[a](", "](", "](<", "\\\\", "\\]", "\\)", " \"t\")", "\n(",
};

QString randomText(std::mt19937 &rng, int maxPieces)
{
    std::uniform_int_distribution<int> count(0, maxPieces);
    // The upper bound is inclusive, hence one less than the number of pieces.
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    QString text;
    // The count is drawn once and may be zero, so empty texts take part too.
    for (int i = count(rng); i > 0; --i)
        text += QString::fromUtf8(kPieces[piece(rng)]);
    return text;
}

// Each target must be exactly the slice from start to end, and starts may repeat but not go
// backwards. A failed ASSERT leaves only this function, so the caller carries on after it.
void expectWellFormed(const QString &text, const QList<LinkOccurrence> &found)
{
    for (qsizetype i = 0; i < found.size(); ++i) {
        const LinkOccurrence &o = found[i];
        ASSERT_LE(0, o.start);
        ASSERT_LE(o.start, o.end);
        ASSERT_LE(o.end, text.size());
        ASSERT_EQ(o.target, text.mid(o.start, o.end - o.start));
        if (i > 0) {
            ASSERT_LE(found[i - 1].start, o.start);
        }
    }
}

TEST(LinkScannerProperty, RandomMixesMatchTheLiteralRules)
{
    // With a fixed seed the same standard library gives the same texts on every run, so the round
    // number in a failure message is enough to find the text again.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 4000; ++round) {
        const QString text = randomText(rng, 60);
        const QList<LinkOccurrence> found = findLinkOccurrences(text);
        expectWellFormed(text, found);
        ASSERT_EQ(found, literalLinkOccurrences(text)) << "round " << round << ": " << text.toStdString();

        // Only the raw form has to be distinct: "a%20b" and "a b" decode alike and may both be
        // listed.
        QSet<QString> raws;
        for (const LinkReference &r : findLinkReferences(text)) {
            ASSERT_FALSE(r.raw.isEmpty());
            ASSERT_EQ(r.raw, r.raw.trimmed());
            ASSERT_FALSE(isNonLocalTarget(r.raw));
            ASSERT_FALSE(raws.contains(r.raw));
            ASSERT_EQ(r.decoded, decodeLinkTarget(r.raw));
            raws.insert(r.raw);
        }
    }
}

TEST(LinkScannerProperty, DecodingNeverLosesAnInvalidTarget)
{
    std::mt19937 rng(7);
    const char *const pieces[] = {"%", "2", "0", "e4", "b8", "ad", "FF", "C0", "80", "+", "a", "\u4e2d"};
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    for (int round = 0; round < 2000; ++round) {
        QString target;
        for (int i = 0; i < 8; ++i)
            target += QString::fromUtf8(pieces[piece(rng)]);
        const QString decoded = decodeLinkTarget(target);
        // Decoding is undone by encoding everything but "+"; otherwise the target came back whole.
        if (decoded != target) {
            // Both sides are brought to one spelling, with everything but + as upper-case escapes.
            // For the target %e4%b8%ada+ the decoded text is U+4E2D, a, +, and both sides become
            // %E4%B8%AD%61+.
            QString reencoded;
            for (char byte : decoded.toUtf8()) {
                if (byte == '+')
                    reencoded += QLatin1Char('+');
                else
                    reencoded += QString::asprintf("%%%02X", unsigned(static_cast<unsigned char>(byte)));
            }
            QString upper;
            for (qsizetype i = 0; i < target.size(); ++i) {
                const QChar c = target[i];
                if (c == u'%') {
                    // Decoding changes a target only if all its escapes are complete, so three
                    // characters can be taken here. Skipping two more leaves the loop's own
                    // increment to pass the third.
                    upper += target.mid(i, 3).toUpper();
                    i += 2;
                } else if (c == u'+') {
                    upper += c;
                } else {
                    upper += QString::asprintf("%%%02X", unsigned(c.unicode()));
                }
            }
            // An escaped plus and a bare one both decode to +, which the re-encoding leaves bare,
            // so the two spellings are merged before comparing.
            upper.replace(QStringLiteral("%2B"), QStringLiteral("+"));
            ASSERT_EQ(reencoded, upper) << target.toStdString();
        }
    }
}

struct HostileCase {
    const char *name;
    std::function<QString(qsizetype)> make; // text of about the given length
};

std::ostream &operator<<(std::ostream &os, const HostileCase &c)
{
    return os << c.name;
}

// Appends whole pieces until the length is reached, so the result may run over by less than one
// piece: "[a" with length 5 gives 6 characters. The piece must not be empty, or the loop would not
// end.
QString repeated(const char *piece, qsizetype length)
{
    const QString p = QString::fromUtf8(piece);
    QString text;
    text.reserve(length + p.size());
    while (text.size() < length)
        text += p;
    return text;
}

QString manyRunLengths(qsizetype length)
{
    // Unclosed runs of every length first, then many short closed spans.
    QString text;
    // Runs of different lengths do not pair, so none of these closes. Starting at two leaves
    // single backticks to the second half; one placed here would pair with the first of those and
    // hide everything between.
    for (qsizetype run = 2; text.size() < length / 2; ++run)
        text += QString(run, QLatin1Char('`')) + QStringLiteral("[a](b) ");
    return text + repeated("`x` [c](d) ", length - text.size());
}

// Many of these shapes repeat an opener whose closer is missing or far away, which would cost
// quadratic time if every opener searched the rest of the text afresh.
const HostileCase kHostile[] = {
    {"OpenBrackets", [](qsizetype n) -> QString { return repeated("[", n); }},
    {"OpenBracketsOneClose", [](qsizetype n) -> QString { return repeated("[a", n) + QStringLiteral("](x)"); }},
    {"DeepNestingClosed",
     [](qsizetype n) -> QString { return repeated("[", n / 2) + repeated("]", n / 2) + QStringLiteral("(x)"); }},
    {"AlternatingBacktickRuns", [](qsizetype n) -> QString { return repeated("`a``b", n); }},
    {"ManyBacktickRunLengths", manyRunLengths},
    {"UnclosedImgTags", [](qsizetype n) -> QString { return repeated("<img ", n); }},
    {"ImgWithSrcButNoValue", [](qsizetype n) -> QString { return repeated("<img src ", n); }},
    {"ImgOneFarSrc", [](qsizetype n) -> QString { return repeated("<img a ", n) + QStringLiteral("src=\"x\">"); }},
    {"UnclosedParens", [](qsizetype n) -> QString { return repeated("[](x", n); }},
    {"UnclosedParenTitles", [](qsizetype n) -> QString { return repeated("[](a\n(", n); }},
    {"UnclosedQuoteTitles", [](qsizetype n) -> QString { return repeated("[](a 'x", n); }},
    {"UnclosedAngles", [](qsizetype n) -> QString { return repeated("[](<", n); }},
    {"SharedWhitespace",
     [](qsizetype n) -> QString { return repeated("[](x", n / 2) + QLatin1Char('\n') + repeated(" ", n / 2) + QLatin1Char('y'); }},
    {"Backslashes", [](qsizetype n) -> QString { return repeated("\\", n); }},
    {"EscapedBrackets", [](qsizetype n) -> QString { return repeated("\\[a](b)", n); }},
    {"BareBlankRuns", [](qsizetype n) -> QString { return repeated("[](a  b  ", n); }},
    {"DefinitionLines", [](qsizetype n) -> QString { return repeated("[a]: <x y\n", n); }},
    {"LongDefinitionLine", [](qsizetype n) -> QString { return QStringLiteral("[a]: ") + repeated("x ", n); }},
    {"UnclosedFence", [](qsizetype n) -> QString { return QStringLiteral("```\n") + repeated("[a](b)\n", n); }},
    {"ManyFences", [](qsizetype n) -> QString { return repeated("```\n`[a](b)\n```\n`", n); }},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

// The counter is read after occurrences() has done the scan, so it covers the work of finding
// every link.
qint64 stepsFor(const QString &text)
{
    LinkScan scan(text);
    const QList<LinkOccurrence> found = scan.occurrences();
    expectWellFormed(text, found);
    return scan.steps();
}

TEST_P(HostileInput, SmallSizeMatchesTheLiteralRules)
{
    const QString text = GetParam().make(1500);
    EXPECT_EQ(findLinkOccurrences(text), literalLinkOccurrences(text));
}

// Counts steps instead of measuring time, so the result does not depend on the machine. The text
// grows about tenfold and the steps may grow about fifteenfold, while quadratic work would grow a
// hundredfold.
TEST_P(HostileInput, WorkGrowsLinearly)
{
    const QString small = GetParam().make(20000);
    const QString large = GetParam().make(200000);
    const qint64 smallSteps = stepsFor(small);
    const qint64 largeSteps = stepsFor(large);
    EXPECT_LE(largeSteps, 20 * large.size()) << "steps " << largeSteps << " for " << large.size();
    EXPECT_LE(double(largeSteps) / double(smallSteps), 1.5 * double(large.size()) / double(small.size()));
}

std::string hostileName(const ::testing::TestParamInfo<HostileCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileInput, ::testing::ValuesIn(kHostile), hostileName);

// Joins random mixes into one long text, so that constructs left open in one mix reach into the
// next. Only the limit of 20 steps per character is checked here.
TEST(LinkScannerProperty, LargeRandomMixIsLinear)
{
    std::mt19937 rng(99);
    QString text;
    while (text.size() < 200000)
        text += randomText(rng, 60);
    EXPECT_LE(stepsFor(text), 20 * text.size());
}

} // namespace
