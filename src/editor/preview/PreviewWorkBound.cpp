#include "editor/preview/PreviewWorkBound.h"

#include <QString>

namespace {

// Nanoseconds per unit of extra work, measured on the parser in use.
constexpr qint64 kTableCost = 24;     // per character of paragraph read again at a delimiter row
constexpr qint64 kWebCost = 5;        // per character after "www." scanned for the address's end
constexpr qint64 kOpenerCost = 1;     // per character searched for "?>" or "]]>"
constexpr qint64 kParseCost = 70;     // per character of ordinary text
constexpr qint64 kAllowance = 2000000;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmed(QStringView line)
{
    qsizetype a = 0;
    qsizetype b = line.size();
    while (a < b && (isBlank(line[a]) || line[a] == u'\r'))
        ++a;
    while (b > a && (isBlank(line[b - 1]) || line[b - 1] == u'\r'))
        --b;
    return line.sliced(a, b - a);
}

// Cells of a table row: the pipes that separate them, an outer pipe on either side not counted.
int cellCount(QStringView line)
{
    QStringView t = trimmed(line);
    if (t.startsWith(u'|'))
        t = t.sliced(1);
    if (t.endsWith(u'|') && !t.endsWith(QStringLiteral("\\|")))
        t.chop(1);
    int cells = 1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'\\')
            ++i;
        else if (t[i] == u'|')
            ++cells;
    }
    return cells;
}

// A delimiter row: pipes, dashes, colons and blanks only, with at least one pipe and one dash.
bool isDelimiterRow(QStringView line)
{
    const QStringView t = trimmed(line);
    bool pipe = false;
    bool dash = false;
    for (const QChar c : t) {
        if (c == u'|')
            pipe = true;
        else if (c == u'-')
            dash = true;
        else if (c != u':' && !isBlank(c))
            return false;
    }
    return pipe && dash;
}

qint64 tableCost(QStringView text)
{
    qint64 cost = 0;
    if (!text.contains(u'|'))
        return cost;
    qint64 paragraph = 0;  // characters of the open paragraph
    int previousCells = -1;
    bool inTable = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        start = end + 1;
        if (trimmed(line).isEmpty()) {
            paragraph = 0;
            previousCells = -1;
            inTable = false;
            continue;
        }
        if (inTable)
            continue;
        if (isDelimiterRow(line)) {
            if (cellCount(line) == previousCells) {
                inTable = true;  // the rows that follow are the table's
                paragraph = 0;
                continue;
            }
            cost += kTableCost * paragraph;
        }
        paragraph += line.size() + 1;
        previousCells = line.contains(u'|') ? cellCount(line) : 1;
    }
    return cost;
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// The sum, over each opener, of the distance to the first closer at or after it (the end of the
// text when none). Closers are found once each, so the scan is linear.
template <typename NextCloser>
qint64 distancesToCloser(QStringView text, QLatin1StringView opener, NextCloser nextCloser)
{
    qint64 sum = 0;
    qsizetype closer = -1;
    for (qsizetype at = text.indexOf(opener); at >= 0; at = text.indexOf(opener, at + 1)) {
        if (closer < at)
            closer = nextCloser(at);
        sum += closer - at;
    }
    return sum;
}

qint64 inlineCost(QStringView text)
{
    const qsizetype n = text.size();
    const auto found = [n](qsizetype at) { return at < 0 ? n : at; };
    qint64 cost = 0;
    if (text.contains(QLatin1StringView("www."))) {
        // The address runs to the next white space or "<"; "www." inside a word starts none.
        qint64 sum = 0;
        qsizetype stop = -1;
        for (qsizetype at = text.indexOf(QLatin1StringView("www.")); at >= 0;
             at = text.indexOf(QLatin1StringView("www."), at + 1)) {
            if (at > 0 && isAsciiAlnum(text[at - 1]))
                continue;
            if (stop < at) {
                stop = at;
                while (stop < n && !text[stop].isSpace() && text[stop] != u'<')
                    ++stop;
            }
            sum += stop - at;
        }
        cost += kWebCost * sum;
    }
    if (text.contains(u'<')) {
        cost += kOpenerCost * distancesToCloser(text, QLatin1StringView("<?"), [&](qsizetype at) {
            return found(text.indexOf(QLatin1StringView("?>"), at));
        });
        cost += kOpenerCost * distancesToCloser(text, QLatin1StringView("<![CDATA["), [&](qsizetype at) {
            return found(text.indexOf(QLatin1StringView("]]>"), at));
        });
    }
    return cost;
}

}  // namespace

qint64 estimatedQuadraticParseCost(QStringView chunkText)
{
    return tableCost(chunkText) + inlineCost(chunkText);
}

bool exceedsParseWorkBound(QStringView chunkText)
{
    return estimatedQuadraticParseCost(chunkText) > kParseCost * 2 * chunkText.size() + kAllowance;
}
