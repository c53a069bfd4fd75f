/*
 * Checks the way from source code to coloured text: a highlighter answers through futures and
 * remembers results by language and code, a parser turns span markup into offsets into the plain
 * code, and a style look-up maps class names to colours. A span lists its classes from the
 * outermost to the innermost. The style look-up relies on that order, as an inner class overrides
 * an outer one.
 */
#include "editor/preview/CodeHighlightTheme.h"
#include "editor/preview/CodeHighlighter.h"

#include <gtest/gtest.h>

namespace {

QString spanText(const QString &code, const CodeSpan &span)
{
    return code.mid(span.start, span.length);
}

// The innermost class of every span, with its text.
QList<std::pair<QString, QString>> innermost(const QString &code, const QList<CodeSpan> &spans)
{
    // Needs at least one class in each span, because last() may not be called on an empty list.
    QList<std::pair<QString, QString>> out;
    for (const CodeSpan &s : spans)
        out.append({s.classes.last(), spanText(code, s)});
    return out;
}

TEST(CodeHighlighter, HighlightsCppWithClassNames)
{
    CodeHighlighter highlighter;
    // Holds quotes, "<" and "&&", which HTML would escape. Finding "a<b" whole shows that offsets
    // count characters of the plain code and not of escaped markup.
    const QString code = QStringLiteral("int main() {\n    return \"a<b\" && 'x'; // done\n}");
    QFuture<CodeHighlight> future = highlighter.highlight(QStringLiteral("cpp"), code);
    future.waitForFinished();
    const CodeHighlight result = future.result();
    ASSERT_TRUE(result.highlighted);
    const QList<std::pair<QString, QString>> spans = innermost(code, result.spans);
    EXPECT_TRUE(spans.contains(std::pair(QStringLiteral("hljs-keyword"), QStringLiteral("int"))));
    EXPECT_TRUE(spans.contains(std::pair(QStringLiteral("hljs-keyword"), QStringLiteral("return"))));
    EXPECT_TRUE(spans.contains(std::pair(QStringLiteral("hljs-string"), QStringLiteral("\"a<b\""))));
    EXPECT_TRUE(spans.contains(std::pair(QStringLiteral("hljs-comment"), QStringLiteral("// done"))));
    for (const CodeSpan &s : result.spans) {
        EXPECT_GE(s.start, 0);
        EXPECT_LE(s.start + s.length, code.size());
    }

    // Cached by language and code: the same pair answers at once, another language does not.
    ASSERT_TRUE(highlighter.cached(QStringLiteral("cpp"), code));
    EXPECT_EQ(highlighter.cached(QStringLiteral("cpp"), code)->spans, result.spans);
    // Asks without waiting, so only an answer that is ready at once passes.
    EXPECT_TRUE(highlighter.highlight(QStringLiteral("cpp"), code).isFinished());
    EXPECT_FALSE(highlighter.cached(QStringLiteral("python"), code));
}

TEST(CodeHighlighter, UnknownLanguageAndDefaultLanguageGiveNoSpans)
{
    CodeHighlighter highlighter;
    // Both requests are made before either is waited for, so the second one is queued without the
    // first being collected.
    QFuture<CodeHighlight> unknown = highlighter.highlight(QStringLiteral("no-such-language"), QStringLiteral("x = 1"));
    QFuture<CodeHighlight> plain = highlighter.highlight(QString(), QStringLiteral("if (a < b) return;"));
    unknown.waitForFinished();
    plain.waitForFinished();
    EXPECT_FALSE(unknown.result().highlighted);
    EXPECT_TRUE(unknown.result().spans.isEmpty());
    // An empty language name is reported back as "plaintext".
    EXPECT_EQ(plain.result().language, QStringLiteral("plaintext"));
    EXPECT_TRUE(plain.result().spans.isEmpty());
}

TEST(CodeHighlighter, DestroyedWithRequestsPending)
{
    QList<QFuture<CodeHighlight>> futures;
    {
        // The inner scope destroys the highlighter right after the last request, while the futures
        // live on outside it. arg() fills both places, so i = 3 gives "var a3 = 3;" and no request
        // repeats an earlier one.
        CodeHighlighter highlighter;
        for (int i = 0; i < 20; ++i)
            futures.append(highlighter.highlight(QStringLiteral("javascript"), QStringLiteral("var a%1 = %1;").arg(i)));
    }
    // Nothing waits here: the futures must be finished once the destructor returns, or a caller
    // waiting on one could hang. Whether they hold a result is left open.
    for (QFuture<CodeHighlight> &f : futures)
        EXPECT_TRUE(f.isFinished());
}

TEST(HighlightMarkup, DecodesEntitiesAndNestsClasses)
{
    const QString code = QStringLiteral("a<b & \"c\" 'd'");
    const QString markup = QStringLiteral(
        "<span class=\"hljs-x\">a&lt;<span class=\"hljs-y\">b</span></span> &amp; &quot;c&quot; &#x27;d&#39;");
    const std::optional<QList<CodeSpan>> spans = parseHighlightMarkup(markup, code);
    ASSERT_TRUE(spans);
    // "a&lt;" decodes to two characters, giving start 0 and length 2; "b" follows at 2 and carries
    // both classes. Text outside the spans yields no entry.
    EXPECT_EQ(*spans, (QList<CodeSpan>{{0, 2, {"hljs-x"}}, {2, 1, {"hljs-x", "hljs-y"}}}));

    // Each of these gives no result at all: a tag other than span, text that differs from the
    // code, a span left open, and an unknown entity, even where the code has the same characters.
    EXPECT_FALSE(parseHighlightMarkup(QStringLiteral("<b>x</b>"), QStringLiteral("x")));
    EXPECT_FALSE(parseHighlightMarkup(QStringLiteral("x"), QStringLiteral("y")));
    EXPECT_FALSE(parseHighlightMarkup(QStringLiteral("<span class=\"a\">x"), QStringLiteral("x")));
    EXPECT_FALSE(parseHighlightMarkup(QStringLiteral("&bogus;"), QStringLiteral("&bogus;")));
}

TEST(CodeHighlightTheme, ColoursByClass)
{
    // Names work with and without the "hljs-" prefix, and an unknown class gives the default
    // style.
    EXPECT_EQ(codeHighlightStyle(QStringLiteral("hljs-keyword")).color, QRgb(0xFF7928A1));
    EXPECT_EQ(codeHighlightStyle(QStringLiteral("string")).color, QRgb(0xFF008000));
    EXPECT_EQ(codeHighlightStyle(QStringLiteral("hljs-built_in")).color, QRgb(0xFFAA5D00));
    EXPECT_TRUE(codeHighlightStyle(QStringLiteral("hljs-emphasis")).italic);
    EXPECT_EQ(codeHighlightStyle(QStringLiteral("hljs-strong")).weight, 700);
    EXPECT_EQ(codeHighlightStyle(QStringLiteral("hljs-unknown")), CodeHighlightStyle());
    EXPECT_EQ(codeRootStyle().background, QRgb(0xFFFEFEFE));
    // Inner classes win: a title inside a function takes the title colour.
    EXPECT_EQ(codeHighlightStyle(QStringList{"hljs-function", "hljs-title"}).color, QRgb(0xFF007FAA));
    // An unknown inner class sets no colour, so that of "hljs-meta" stays.
    EXPECT_EQ(codeHighlightStyle(QStringList{"hljs-meta", "hljs-unknown"}).color, QRgb(0xFFAA5D00));
}

}  // namespace
