#pragma once

#include "editor/ui/EditorTextLayout.h"

#include <QTextBlock>
#include <QTextLine>

class EditorTextMirror;
class QTextEdit;

// The editor field's laid-out text, read from the lines its document laid out: caret
// rectangles, line boxes and paragraph extents in the visible area's coordinates, found by
// bisection so that the cost follows the lines measured. It reads the field's document, viewport
// and scroll bars and the mirror's text; it belongs to the field and lives as long as it, on the
// UI thread.
class EditorFieldLayout : public EditorTextLayout
{
public:
    static constexpr double lineHeightFactor = 1.6;
    static constexpr int caretWidth = 2;

    // Neither is read before the first measurement.
    EditorFieldLayout(const QTextEdit &field, const EditorTextMirror &mirror);

    // The font size in logical pixels; a line is 1.6 times as tall.
    void setFontSize(double fontSize) { m_fontSize = fontSize; }

    bool isLaidOut() const override;
    int layoutTextLength() const override;
    std::optional<QRectF> caretRectAt(int offset) const override;
    double preferredLineHeight() const override;
    int paragraphIndexAt(const QString &text, int offset) const override;
    QList<EditorLineBox> paragraphLines(int start, int end) const override;
    QList<EditorLineBox> paragraphLinesWithin(int start, int end, double top, double bottom) const override;
    std::optional<EditorLineBox> paragraphExtent(int start, int end) const override;
    int firstOffsetWithTopAtLeast(double y) const override;

    // The text offset at the top of the visible area.
    int firstVisibleOffset() const;
    // The height the document has laid out (content coordinates).
    double measuredTextBottom() const;
    // The bottom of the text: its lines at one line height each, or the laid-out height when
    // that is more.
    double textBottom() const;

private:
    // The box of a laid-out line of the block whose top is blockTop (content coordinates).
    EditorLineBox lineBoxOf(double blockTop, const QTextLine &line) const;
    // The lines of the paragraph [start, end) (start < end) whose boxes reach into [top, bottom].
    QList<EditorLineBox> laidOutLines(int start, int end, double top, double bottom) const;
    // The last block whose top is at or above y (content coordinates).
    QTextBlock blockAtContentY(double y) const;

    const QTextEdit &m_field;
    const EditorTextMirror &m_mirror;
    double m_fontSize = 16;
};
