#pragma once

#include "editor/TextDiff.h"

#include <QList>
#include <QString>

// Offsets at which the lines of a text begin: 0 and one past every "\n" (UTF-16 units). An empty
// text has one line. The list follows the text it is asked about: after an edit only the changed
// middle part is scanned again.
class LineIndex
{
public:
    // The line starts of text, updated from the previous text when it differs.
    const QList<int> &starts(const QString &text);

    int lineCount(const QString &text) { return int(starts(text).size()); }
    // The last line whose start is at most offset (held within 0..length).
    int lineOfOffset(const QString &text, int offset);
    // The start of line (held within the existing lines); the text length at or beyond the count.
    int lineStartOffset(const QString &text, int line);
    // The offset of the "\n" that ends line; the text length for the last line.
    int lineEndOffset(const QString &text, int line);

    // after was made from before, and the two share at least known: when the list is that of
    // before, it follows the edit without comparing the texts.
    void noteChange(const QString &before, const QString &after, const ChangedRange &known);

    // The line starts computed afresh.
    static QList<int> build(const QString &text);

private:
    bool update(const QString &text);
    bool update(const QString &text, const ChangedRange &range);

    QString m_text;
    QList<int> m_starts{0};
};

// The number of lines of text: one more than its "\n" count.
int countLines(const QString &text);
