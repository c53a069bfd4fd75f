#pragma once

#include "text/links/LinkScanner.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The engine behind findLinkOccurrences. The text is indexed once (escapes,
// code, bracket pairs, delimiters, paren depth), so every lookup while walking
// is a table read or a binary search and no stretch of text is rescanned,
// however hostile the input. steps() counts the work done, for tests.
class LinkScan
{
public:
    explicit LinkScan(const QString &text);

    // Every target, sorted by start offset.
    QList<LinkOccurrence> occurrences();

    // True when the offset lies in a fenced code block or a code span.
    bool isInCodeRange(qsizetype offset) const;

    qint64 steps() const { return m_steps; }

private:
    struct Span {
        qsizetype start;
        qsizetype end;
    };
    struct Bracket {
        qsizetype open;
        qsizetype close; // -1 when nothing closes it
    };
    struct SrcAttribute {
        qsizetype valueStart; // one past the opening quote
        qsizetype valueEnd;   // offset of the closing quote
    };

    void indexText();
    void findCodeRanges();
    void markCode(qsizetype start, qsizetype end);
    void findInlineLinks(std::vector<LinkOccurrence> &out);
    void findDefinitions(std::vector<LinkOccurrence> &out);
    std::optional<Span> definitionTarget(qsizetype lineStart, qsizetype lineEnd) const;
    void findHtmlImages(std::vector<LinkOccurrence> &out);
    std::optional<Span> parseLinkDestination(qsizetype p);
    std::optional<qsizetype> bareTargetEnd(qsizetype q);
    qsizetype skipWhitespace(qsizetype p);
    // The end of a line's content: before the carriage return of a "\r\n" line end.
    qsizetype contentEnd(qsizetype lineStart, qsizetype lineEnd) const;
    qsizetype nextIn(const std::vector<qsizetype> &sorted, qsizetype from);
    LinkOccurrence occurrence(qsizetype start, qsizetype end) const;

    QString m_text;
    const char16_t *m_s = nullptr;
    qsizetype m_n = 0;
    qint64 m_steps = 0;

    std::vector<bool> m_escaped; // second character of a backslash escape
    std::vector<bool> m_inCode;
    std::vector<Bracket> m_brackets;     // every unescaped "[", by offset
    std::vector<qsizetype> m_rawLineEnds;
    std::vector<qsizetype> m_rawGt;
    std::vector<qsizetype> m_rawDoubleQuotes;
    std::vector<qsizetype> m_rawSingleQuotes;
    std::vector<qsizetype> m_lineEnds;   // unescaped
    std::vector<qsizetype> m_doubleQuotes;
    std::vector<qsizetype> m_singleQuotes;
    std::vector<qsizetype> m_closeParens;
    std::vector<qsizetype> m_parens;             // unescaped "(" and ")"
    std::vector<qsizetype> m_parenDepthAfter;    // depth after each of m_parens
    std::vector<std::pair<qsizetype, qsizetype>> m_closeParensByDepth; // (depth after, offset)
    std::vector<qsizetype> m_endingBlankRuns;    // blank runs that end a bare target
    std::vector<Span> m_whitespaceRuns;          // runs of blanks, tabs and line ends
};
