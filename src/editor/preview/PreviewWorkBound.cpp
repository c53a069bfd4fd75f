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

qint64 inlineCost(QStringView text)
{
    qint64 cost = 0;
    const qsizetype n = text.size();
    qsizetype nextStop = n;  // next white space or "<" at or after i
    qsizetype nextPiClose = n;
    qsizetype nextCdataClose = n;
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c.isSpace() || c == u'<')
            nextStop = i;
        if (c == u'?' && i + 1 < n && text[i + 1] == u'>')
            nextPiClose = i;
        if (c == u']' && text.sliced(i).startsWith(QStringLiteral("]]>")))
            nextCdataClose = i;
        if (c == u'w' && (i == 0 || !isAsciiAlnum(text[i - 1])) && text.sliced(i).startsWith(QStringLiteral("www.")))
            cost += kWebCost * (nextStop > i ? nextStop - i : 0);
        if (c == u'<' && i + 1 < n) {
            if (text[i + 1] == u'?')
                cost += kOpenerCost * (nextPiClose - i);
            else if (text.sliced(i).startsWith(QStringLiteral("<![CDATA[")))
                cost += kOpenerCost * (nextCdataClose - i);
        }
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
