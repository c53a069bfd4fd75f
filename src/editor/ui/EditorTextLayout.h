#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// The laid-out text of the editor field, as the paragraph painter and the caret follow measure
// it. Coordinates are those of the visible text area (the scroll offset already applied).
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
    // counts, a layout that knows its paragraphs answers faster.
    virtual int paragraphIndexAt(const QString &text, int offset) const;
};
