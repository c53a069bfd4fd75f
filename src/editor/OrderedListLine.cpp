/*
 * Splits a line of an ordered list into indent, number and content, and builds such a prefix
 * again. parseOrderedListItem does the work on views; parseOrderedListLine copies its result into
 * strings.
 */
#include "editor/OrderedListLine.h"

#include <limits>

namespace {

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

} // namespace

std::optional<OrderedListItemView> parseOrderedListItem(QStringView line)
{
    const qsizetype size = line.size();
    qsizetype i = 0;
    while (i < size && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype digitsBegin = i;
    qint64 number = 0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    while (i < size && line[i] >= QLatin1Char('0') && line[i] <= QLatin1Char('9')) {
        const int digit = line[i].unicode() - u'0';
        // Tests before multiplying, so number never overflows: after 922337203685477580 a 7 still
        // fits, while an 8 gives a limit of 922337203685477579 and the line is rejected.
        if (number > (kMax - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
        ++i;
    }
    // "1." is rejected for want of the blank, "1. " is an item with empty content.
    if (i == digitsBegin || i + 1 >= size || line[i] != QLatin1Char('.') || line[i + 1] != QLatin1Char(' '))
        return std::nullopt;
    const QStringView content = line.mid(i + 2);
    for (QChar c : content) {
        if (isLineTerminator(c))
            return std::nullopt;
    }
    // The views point into the caller's text and are valid only as long as it is.
    return OrderedListItemView{line.left(digitsBegin), number, content};
}

std::optional<OrderedListLine> parseOrderedListLine(QStringView line)
{
    const auto view = parseOrderedListItem(line);
    if (!view)
        return std::nullopt;
    return OrderedListLine{view->indent.toString(), view->number, view->content.toString()};
}

// Leading zeros are not kept: "007. a" parses to 7 and is written back as "7. ".
QString orderedItemPrefix(QStringView indent, qint64 number)
{
    return indent.toString() + QString::number(number) + QStringLiteral(". ");
}

QString orderedItemPrefix(const OrderedListLine &item)
{
    return orderedItemPrefix(item.indent, item.number);
}

int indentWidth(QStringView indent)
{
    int width = 0;
    // A tab and two blanks give 3 + 1 + 1 = 5.
    for (QChar c : indent)
        width += c == QLatin1Char('\t') ? 3 : 1;
    return width;
}

QStringView leadingWhiteSpace(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i].isSpace())
        ++i;
    return line.left(i);
}
