#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// One visual line: the top and bottom of its line box.
struct EditorLineBox
{
    double top = 0;
    double bottom = 0;

    double height() const { return bottom - top; }
    bool operator==(const EditorLineBox &) const = default;
};

// The laid-out text of the editor field, as the paragraph painter and the caret follow measure
// it. Coordinates are those of the visible text area (the scroll offset already applied).
//
// The measuring methods have answers built from caretRectAt alone (bisection over offsets); a
// layout that knows its lines overrides them so that their cost follows the lines measured, not
// the text's length.
class EditorTextLayout
{
public:
    virtual ~EditorTextLayout() = default;

    // True once the text has been laid out at the current width.
    virtual bool isLaidOut() const = 0;
    // The length of the text the layout shows (UTF-16 units).
    virtual int layoutTextLength() const = 0;
    // The caret rectangle before the character at offset (downstream), none when the layout has
    // no line there.
    virtual std::optional<QRectF> caretRectAt(int offset) const = 0;
    // The height of one line of text; 0 when unknown.
    virtual double preferredLineHeight() const = 0;
    // The number of "\n" before offset in text (the paragraph index of offset); the default
    // counts.
    virtual int paragraphIndexAt(const QString &text, int offset) const;

    // The box one preferred line height tall centred on the caret rectangle at offset (held
    // within the text); the caret rectangle itself without a usable line height; none when the
    // caret rectangle is empty or not finite.
    std::optional<EditorLineBox> lineBoxAt(int offset) const;
    // The visual lines of the paragraph [start, end) from the top (the box at start for an empty
    // paragraph); the default finds each next line by bisection over the paragraph's offsets.
    virtual QList<EditorLineBox> paragraphLines(int start, int end) const;
    // The lines of paragraphLines(start, end) whose boxes reach into [top, bottom]; a layout that
    // knows its lines measures only those.
    virtual QList<EditorLineBox> paragraphLinesWithin(int start, int end, double top, double bottom) const;
    // The top of the paragraph's first line box and the bottom of its last one.
    virtual std::optional<EditorLineBox> paragraphExtent(int start, int end) const;
    // The smallest offset whose line box top is at least y; the text length when none is. The
    // default bisects over all offsets.
    virtual int firstOffsetWithTopAtLeast(double y) const;
};
