/*
 * Paints two backgrounds for the editor's text: a band behind the caret's paragraph and a column
 * of bars whose shade alternates by paragraph. paint() asks bandRect() and bars() for geometry,
 * and both read line boxes from the layout and add dy to reach canvas coordinates. Offsets come
 * from the text passed in, so it should match what the layout has laid out. Without a laid-out
 * layout both give nothing.
 */
#include "editor/ui/EditorLineBandPainter.h"

#include "editor/ui/EditorTextLayout.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Start of the paragraph holding offset: one past the last "\n" before it, or 0.
int paragraphStart(const QString &text, int offset)
{
    // At offset 0 the search below would start at -1, which QString takes as the last character,
    // and would find a later paragraph's start.
    if (offset <= 0)
        return 0;
    // In "ab\ncd" offset 4 finds the break at 2 and gives 3. Offset 2, on the break itself,
    // searches from 1 and gives 0, so a break belongs to the paragraph it ends.
    const qsizetype nl = text.lastIndexOf(u'\n', offset - 1);
    return nl < 0 ? 0 : int(nl + 1);
}

// End of the paragraph holding offset: the first "\n" at or after it, or the text's end.
int paragraphEnd(const QString &text, int offset)
{
    const qsizetype nl = text.indexOf(u'\n', offset);
    return nl < 0 ? int(text.size()) : int(nl);
}

bool isFiniteValue(double v)
{
    return std::isfinite(v);
}

} // namespace

EditorLineBandPainter::EditorLineBandPainter(const EditorTextLayout *layout, QColor base, bool bandOn, bool barsOn,
                                             double width)
    : m_layout(layout), m_base(base), m_bandOn(bandOn), m_barsOn(barsOn), m_width(width)
{
}

QColor EditorLineBandPainter::shade(const QColor &color, int d)
{
    // Clamping keeps each channel valid: 250 shifted by 10 gives 255, and 5 shifted by -10 gives
    // 0. Alpha is left as it is.
    const auto channel = [d](int v) { return std::clamp(v + d, 0, 255); };
    return QColor(channel(color.red()), channel(color.green()), channel(color.blue()), color.alpha());
}

std::optional<EditorLineBox> EditorLineBandPainter::lineBoxAtOffset(const EditorTextLayout &layout, int offset)
{
    return layout.lineBoxAt(offset);
}

QList<EditorLineBox> EditorLineBandPainter::paragraphLineBoxes(const EditorTextLayout &layout, int start, int end)
{
    return layout.paragraphLines(start, end);
}

std::optional<QRectF> EditorLineBandPainter::bandRect(QSizeF canvas, double dy, const QString &text,
                                                      const TextSelection &selection, bool focused) const
{
    if (!m_bandOn || !focused || !m_layout || !m_layout->isLaidOut())
        return std::nullopt;
    if (!selection.isValid() || !selection.isCollapsed())
        return std::nullopt;
    // The caret may lie beyond the text given here, so it is held within it before the paragraph
    // search.
    const int c = std::clamp(selection.base, 0, int(text.size()));
    const int start = c == 0 ? 0 : paragraphStart(text, c);
    const int end = paragraphEnd(text, c);
    const std::optional<EditorLineBox> extent = m_layout->paragraphExtent(start, end);
    if (!extent)
        return std::nullopt;
    const double top = extent->top + dy;
    const double bottom = extent->bottom + dy;
    // Written as a negation so that a NaN edge is refused along with an empty or inverted extent.
    if (!(bottom > top))
        return std::nullopt;
    return QRectF(QPointF(0, top), QPointF(canvas.width(), bottom));
}

QList<EditorLineBandPainter::Bar> EditorLineBandPainter::bars(QSizeF canvas, double dy, const QString &text) const
{
    QList<Bar> result;
    if (!m_barsOn || !m_layout || !m_layout->isLaidOut())
        return result;
    const EditorTextLayout &layout = *m_layout;
    const double h = layout.preferredLineHeight();
    // Two line heights, for example 51.2 for a line of 25.6; the fixed 48 stands in when the
    // height is zero or not finite.
    const double margin = (h > 0 && isFiniteValue(h)) ? 2 * h : 48;
    const double canvasHeight = canvas.height();
    const int length = int(text.size());

    // The first paragraph to draw: the one holding the first line at most the margin above the
    // canvas, then one paragraph further back.
    int first = 0;
    if (length > 0) {
        // Canvas y is layout y plus dy, so the canvas height -margin is asked for as -margin - dy.
        // The result is clamped because it comes from the layout's own length.
        const int found = std::clamp(layout.firstOffsetWithTopAtLeast(-margin - dy), 0, length);
        first = paragraphStart(text, found);
        if (first > 0)
            first = paragraphStart(text, first - 1);
    }
    // Parity comes from the paragraph's index in the whole text, not from the first one drawn, so
    // a paragraph keeps its shade while scrolling.
    int parity = layout.paragraphIndexAt(text, first) % 2;

    struct Record
    {
        double top;
        double bottom;
        bool even;
    };
    QList<Record> records;
    int start = first;
    while (true) {
        const int end = paragraphEnd(text, start);
        // Only the lines near the canvas are measured: a paragraph may have thousands.
        const std::optional<EditorLineBox> extent = layout.paragraphExtent(start, end);
        // Later paragraphs lie lower still, so the walk can end at the first one starting below
        // the margin.
        if (extent && extent->top + dy > canvasHeight + margin)
            break;
        const QList<EditorLineBox> boxes =
            layout.paragraphLinesWithin(start, end, -margin - dy, canvasHeight + margin - dy);
        // All lines of a wrapped paragraph share its parity, so its bars form one block of colour.
        for (const EditorLineBox &box : boxes)
            records.append({box.top + dy, box.bottom + dy, parity == 0});
        // For "ab\n" the first paragraph ends at 2, short of length 3, so the loop goes on to the
        // empty paragraph at 3 and ends there.
        if (end >= length)
            break;
        parity ^= 1;
        start = end + 1;
    }
    if (records.isEmpty())
        return result;
    // A stable sort keeps text order among lines with equal tops, which decides whose bar is left
    // out below.
    std::stable_sort(records.begin(), records.end(), [](const Record &a, const Record &b) { return a.top < b.top; });
    const QColor even = shade(m_base, evenBarShade);
    const QColor odd = shade(m_base, oddBarShade);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Record &r = records[i];
        // Each bar reaches down to the next one's top, so no gap shows between lines; the last
        // keeps its own bottom. Lines at 0 and 30 give a first bar from 0 to 30 even if its box
        // ends at 26.
        const double barBottom = i + 1 < records.size() ? records[i + 1].top : r.bottom;
        // Of two lines with the same top, the earlier gets no height and is dropped.
        if (!(barBottom > r.top))
            continue;
        // Lines from the margin have done their part by setting a neighbour's edge and are not
        // drawn themselves.
        if (barBottom < 0 || r.top > canvasHeight)
            continue;
        result.append({QRectF(QPointF(0, r.top), QPointF(m_width, barBottom)), r.even ? even : odd});
    }
    return result;
}

void EditorLineBandPainter::paint(QPainter &painter, QSizeF canvas, double dy, const QString &text,
                                  const TextSelection &selection, bool focused) const
{
    // The band goes first, so the bars cover its left end where the two overlap.
    if (const auto band = bandRect(canvas, dy, text, selection, focused))
        painter.fillRect(*band, shade(m_base, bandShade));
    for (const Bar &bar : bars(canvas, dy, text))
        painter.fillRect(bar.rect, bar.color);
}

