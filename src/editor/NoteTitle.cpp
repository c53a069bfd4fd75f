/*
 * Derives a note's title from its text: the lines are walked from the top, each is trimmed and
 * freed of heading marks, and the first remainder with text is cut by leftCodePoints.
 */
#include "editor/NoteTitle.h"

#include <QStringView>

namespace {

// line without one to six leading "#" and the blanks after them.
QStringView stripHeadingMarks(QStringView line)
{
    qsizetype marks = 0;
    while (marks < line.size() && marks < 6 && line.at(marks) == QLatin1Char('#'))
        ++marks;
    // At most six marks go: "####### a" gives "# a", and a line of "#" alone gives an empty view,
    // so the search moves on.
    if (marks == 0)
        return line;
    qsizetype i = marks;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return line.mid(i);
}

} // namespace

QString leftCodePoints(const QString &text, int maxCodePoints)
{
    if (maxCodePoints <= 0)
        return QString();
    qsizetype i = 0;
    int count = 0;
    while (i < text.size() && count < maxCodePoints) {
        // A high surrogate without its low half counts as one code point by itself, and i never
        // passes text.size().
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
        ++count;
    }
    return text.left(i);
}

QString noteTitleFromContent(const QString &text, int maxCodePoints)
{
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        // The last line has no "\n" after it; start then becomes size + 1, which ends the loop.
        if (end < 0)
            end = all.size();
        const QStringView line = all.mid(start, end - start).trimmed();
        if (!line.isEmpty()) {
            const QStringView rest = stripHeadingMarks(line).trimmed();
            if (!rest.isEmpty())
                return leftCodePoints(rest.toString(), maxCodePoints);
        }
        start = end + 1;
    }
    return QString();
}
