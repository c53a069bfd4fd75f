#pragma once

#include "editor/TextDiff.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class QTextDocument;

// The editor's exact text and the document that shows it, position for position. The document
// hands some characters back as others (a line separator as a line end, a non-breaking space as
// a space) and keeps "\r" only as a paragraph of its own; the mirror holds the text as it was
// given and typed, and shows every unit of it at the same position in the document.
class EditorTextMirror
{
public:
    // From this many units removed and inserted, show() has the document laid out anew, in steps.
    static constexpr qsizetype kLargeChange = 200000;

    explicit EditorTextMirror(QTextDocument &document);

    const QString &text() const { return m_text; }
    // One more than the number of "\n".
    int lineCount() const;
    // The number of "\n" before offset; the document's block number when every block is a line.
    int paragraphIndexAt(int offset) const;
    // Whether every line end of the document is a "\n" of the text.
    bool blocksAreLines() const { return m_extraBreaks == 0; }
    // Whether the document holds one position per unit of the text.
    bool inStep() const;

    // Makes the document show target, replacing only the part that differs. The change reaches
    // the document's contentsChange like any other; the caller keeps it from being taken again.
    // shown runs once the document holds target (before a large change is laid out).
    void show(const QString &target, const std::function<void()> &shown = {});
    // Takes an edit made in the document itself, as contentsChange reported it. A report that
    // does not add up reads the whole text back from the document (and says so in the log).
    void take(int position, int added);

    // Remembers the text of now: changes from here on are tracked.
    void mark();
    // Where the text differs at most from before, when before is the text of the last mark (the
    // same string); none otherwise.
    std::optional<ChangedRange> knownChangeFrom(const QString &before) const;

    // The text as the document is given it: "\r" as a paragraph separator of its own, so that
    // "\r\n" stays two positions.
    static QString toDocumentText(QStringView text);

private:
    QString documentText(int position, int length) const;

    void noteEdit(qsizetype position, qsizetype removed);

    QTextDocument &m_document;
    QString m_text;
    QString m_markText;
    ChangedRange m_sinceMark;
    int m_extraBreaks = 0;  // characters other than "\n" the document shows as a line end
};
