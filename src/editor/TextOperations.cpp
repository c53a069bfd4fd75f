/*
 * Computes the editor value that follows an insertion at the caret or a Tab or Shift+Tab, leaving
 * the given value as it is. indentLines first settles the selection against the text, then either
 * replaces it in place or rewrites the whole lines it touches and shifts the selection by the
 * change in length.
 */
#include "editor/TextOperations.h"

#include <QStringList>

EditorValue insertAtCaret(const EditorValue &value, const QString &s)
{
    const int length = int(value.text.size());
    // A negative base means no selection; a base past the end is pulled back to it.
    const int p = value.selection.base < 0 ? length : qMin(value.selection.base, length);
    EditorValue result;
    result.text = value.text.left(p) + s + value.text.mid(p);
    result.selection = TextSelection::collapsed(p + int(s.size()));
    return result;
}

namespace {

QString outdented(const QString &line)
{
    // A leading tab is the only thing removed then. A tab behind spaces stays: two spaces and a
    // tab lose just the spaces.
    if (line.startsWith(QLatin1Char('\t')))
        return line.mid(1);
    int spaces = 0;
    while (spaces < 3 && spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
        ++spaces;
    return line.mid(spaces);
}

} // namespace

std::optional<EditorValue> indentLines(const EditorValue &value, bool indent)
{
    const QString &text = value.text;
    const int length = int(text.size());
    int start = value.selection.start();
    int end = value.selection.end();
    if (start < 0 || end < 0)
        start = end = length;
    // Offsets beyond the text are pulled in, and end never falls before start, so the slices below
    // stay in range.
    start = qBound(0, start, length);
    end = qBound(start, end, length);

    if (indent && !QStringView(text).mid(start, end - start).contains(QLatin1Char('\n'))) {
        EditorValue result;
        result.text = text.left(start) + kIndentUnit + text.mid(end);
        result.selection = TextSelection::collapsed(start + int(kIndentUnit.size()));
        return result;
    }

    // A selection that ends right at a line start leaves that line out.
    const int blockStart = start == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), start - 1)) + 1;
    // Searching from the last selected unit finds the line end that the selection itself contains.
    // In "a\nb" with 0 to 2 selected, last is 1 and blockEnd is 1, so only "a" is changed.
    const int last = start == end ? end : end - 1;
    int blockEnd = int(text.indexOf(QLatin1Char('\n'), last));
    if (blockEnd < 0)
        blockEnd = length;

    const QStringList lines = text.mid(blockStart, blockEnd - blockStart).split(QLatin1Char('\n'));
    QStringList changed;
    changed.reserve(lines.size());
    bool any = false;
    // first is the length change of the first line and moves the selection's start; total sums all
    // lines and moves its end.
    int first = 0;
    int total = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        QString next = line;
        if (indent) {
            if (!line.trimmed().isEmpty())
                next = kIndentUnit + line;
        } else {
            next = outdented(line);
        }
        const int delta = int(next.size() - line.size());
        if (delta != 0)
            any = true;
        if (i == 0)
            first = delta;
        total += delta;
        changed.append(next);
    }
    if (!any)
        return std::nullopt;

    EditorValue result;
    result.text = text.left(blockStart) + changed.join(QLatin1Char('\n')) + text.mid(blockEnd);
    const int newLength = int(result.text.size());
    // The lower bound matters when outdenting: a caret one unit into a line that loses three
    // spaces would land two units before the line, and is held at blockStart.
    const int newStart = qBound(blockStart, start + first, newLength);
    const int newEnd = qBound(newStart, end + total, newLength);
    result.selection = start == end ? TextSelection::collapsed(newStart) : TextSelection{newStart, newEnd};
    return result;
}
