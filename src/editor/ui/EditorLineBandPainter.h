#pragma once

#include "editor/EditorValue.h"
#include "editor/ui/EditorTextLayout.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// Paints the paragraph aids of the editor field: behind the text a band over the whole
// paragraph that holds the caret (only while the field has the focus), and in the strip at the
// left edge one bar per visual line in two shades that alternate from paragraph to paragraph.
// A paragraph is the text between two "\n"; everything is measured on the laid-out text, and a
// paint measures only the paragraph of the caret and the paragraphs around the canvas.
class EditorLineBandPainter
{
public:
    static constexpr int bandShade = -10;
    static constexpr int evenBarShade = -40;
    static constexpr int oddBarShade = -20;
    static constexpr double bandWidth = 2.5;
    static constexpr double barWidth = 8.0;

    struct Bar
    {
        QRectF rect;
        QColor color;
    };

    EditorLineBandPainter(const EditorTextLayout *layout, QColor base, bool bandOn, bool barsOn, double width);

    // The colour with red, green and blue each changed by d and held within 0..255; alpha kept.
    static QColor shade(const QColor &color, int d);

    // The layout's line box at offset (EditorTextLayout::lineBoxAt).
    static std::optional<EditorLineBox> lineBoxAtOffset(const EditorTextLayout &layout, int offset);
    // The visual lines of the paragraph [start, end) (EditorTextLayout::paragraphLines).
    static QList<EditorLineBox> paragraphLineBoxes(const EditorTextLayout &layout, int start, int end);

    // The band for the caret's paragraph; none without focus, with a range, or unmeasurable.
    // dy is the layout origin's vertical position in the canvas.
    std::optional<QRectF> bandRect(QSizeF canvas, double dy, const QString &text, const TextSelection &selection,
                                   bool focused) const;
    // The bars of the paragraphs around the canvas, in order from the top.
    QList<Bar> bars(QSizeF canvas, double dy, const QString &text) const;
    void paint(QPainter &painter, QSizeF canvas, double dy, const QString &text, const TextSelection &selection,
               bool focused) const;

    const EditorTextLayout *layout() const { return m_layout; }
    bool bandOn() const { return m_bandOn; }
    bool barsOn() const { return m_barsOn; }
    double width() const { return m_width; }

private:
    const EditorTextLayout *m_layout;
    QColor m_base;
    bool m_bandOn;
    bool m_barsOn;
    double m_width;
};
