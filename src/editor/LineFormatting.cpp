#include "editor/LineFormatting.h"

#include "editor/OrderedListLine.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QRegularExpression &headingPattern()
{
    static const QRegularExpression re(QStringLiteral("^#{1,5}\\s+"));
    return re;
}

const QRegularExpression &quotePattern()
{
    static const QRegularExpression re(QStringLiteral("^>\\s?"));
    return re;
}

const QRegularExpression &bulletPattern()
{
    static const QRegularExpression re(QStringLiteral("^[-*+]\\s+"));
    return re;
}

const QRegularExpression &numberPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\d+\\.\\s+"));
    return re;
}

int leadingBlankCount(const QString &line)
{
    int i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return i;
}

// r without the match of re at its start; r itself when there is none.
bool stripMatch(const QString &r, const QRegularExpression &re, QString &rest)
{
    const QRegularExpressionMatch m = re.match(r);
    if (!m.hasMatch())
        return false;
    rest = r.mid(m.capturedEnd());
    return true;
}

} // namespace

bool isHeadingKey(const QString &key)
{
    return !headingPrefix(key).isEmpty();
}

bool isLineFormatKey(const QString &key)
{
    return isHeadingKey(key) || key == QStringLiteral("列表") || key == QStringLiteral("有序")
           || key == QStringLiteral("引用");
}

QString headingPrefix(const QString &key)
{
    if (key.size() != 2 || key.at(0) != QLatin1Char('H'))
        return {};
    const int level = key.at(1).digitValue();
    if (level < 1 || level > 5)
        return {};
    return QString(level, QLatin1Char('#')) + QLatin1Char(' ');
}

bool hasHeadingPrefix(const QString &line)
{
    return headingPattern().match(line.mid(leadingBlankCount(line))).hasMatch();
}

int lineStartAt(const QString &text, int offset)
{
    if (offset < 1)
        return 0;
    const int from = std::min(offset, int(text.size())) - 1;
    return int(text.lastIndexOf(QLatin1Char('\n'), from)) + 1;
}

int lineEndAt(const QString &text, int offset)
{
    const int from = std::clamp(offset, 0, int(text.size()));
    const qsizetype at = text.indexOf(QLatin1Char('\n'), from);
    return at < 0 ? int(text.size()) : int(at);
}

QString blankLineBefore(const QString &text, int s)
{
    if (s <= 0)
        return {};
    if (s == 1)
        return QStringLiteral("\n");
    s = std::min(s, int(text.size()));
    if (text.at(s - 1) == QLatin1Char('\n') && text.at(s - 2) == QLatin1Char('\n'))
        return {};
    return QStringLiteral("\n");
}

QString toggleLinePrefix(const QString &key, const QString &line)
{
    const int n = leadingBlankCount(line);
    const QString w = line.left(n);
    const QString r = line.mid(n);
    if (isHeadingKey(key)) {
        QString rest = r;
        stripMatch(r, headingPattern(), rest);
        return w + headingPrefix(key) + rest;
    }
    if (key == QStringLiteral("引用")) {
        QString rest;
        if (stripMatch(r, quotePattern(), rest))
            return w + rest;
        return w + QStringLiteral("> ") + r;
    }
    return line;
}

QStringList numberListLines(const QStringList &lines, bool ordered)
{
    const QRegularExpression &marker = ordered ? numberPattern() : bulletPattern();
    QList<ListLevel> stack;
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        const int n = leadingBlankCount(line);
        const QString w = line.left(n);
        const QString r = line.mid(n);
        if (r.isEmpty()) {
            if (lines.size() == 1) {
                out.append(w + (ordered ? QStringLiteral("1. ") : QStringLiteral("- ")));
            } else {
                stack.clear();
                out.append(line);
            }
            continue;
        }
        QString rest;
        if (stripMatch(r, marker, rest)) {
            out.append(w + rest);
            continue;
        }
        const int a = indentWidth(w);
        while (!stack.isEmpty() && stack.last().indentWidth > a)
            stack.removeLast();
        if (stack.isEmpty() || stack.last().indentWidth < a) {
            ListLevel level;
            level.indentWidth = a;
            level.linePrefix = stack.isEmpty()
                                   ? QString(a, QLatin1Char(' '))
                                   : stack.last().linePrefix + QString(stack.last().markerWidth, QLatin1Char(' '));
            stack.append(level);
        }
        ListLevel &top = stack.last();
        ++top.itemCounter;
        const QString mark = ordered ? QString::number(top.itemCounter) + QStringLiteral(". ") : QStringLiteral("- ");
        top.markerWidth = int(mark.size());
        out.append(top.linePrefix + mark + r);
    }
    return out;
}

QString formatLines(const QString &key, const QString &block)
{
    QStringList lines = block.split(QLatin1Char('\n'));
    if (key == QStringLiteral("列表") || key == QStringLiteral("有序"))
        return numberListLines(lines, key == QStringLiteral("有序")).join(QLatin1Char('\n'));
    for (QString &line : lines)
        line = toggleLinePrefix(key, line);
    return lines.join(QLatin1Char('\n'));
}
