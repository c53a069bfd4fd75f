/*
 * Derives line boxes from caret rectangles and finds line starts by bisection over text offsets.
 * lineBoxAt turns one caret rectangle into a box, paragraphLines chains such boxes into the visual
 * lines of a paragraph, and paragraphLinesWithin and paragraphExtent reduce that list. The
 * searches rely on box tops that do not decrease as the offset grows. Nothing is cached, so each
 * call measures again.
 */
#include "editor/ui/EditorTextLayout.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

int EditorTextLayout::paragraphIndexAt(const QString &text, int offset) const
{
    const int end = qBound(0, offset, int(text.size()));
    return int(QStringView(text).first(end).count(u'\n'));
}

std::optional<EditorLineBox> EditorTextLayout::lineBoxAt(int offset) const
{
    const int clamped = std::clamp(offset, 0, layoutTextLength());
    const std::optional<QRectF> caret = caretRectAt(clamped);
    if (!caret || !(caret->width() > 0) || !(caret->height() > 0) || !std::isfinite(caret->top())
        || !std::isfinite(caret->height()))
        return std::nullopt;
    const double h = preferredLineHeight();
    if (h > 0 && std::isfinite(h)) {
        // Centring makes the box height independent of the caret's: a caret from 10 to 30 with a
        // line height of 32 gives a box from 4 to 36.
        const double centre = caret->top() + caret->height() / 2;
        return EditorLineBox{centre - h / 2, centre + h / 2};
    }
    return EditorLineBox{caret->top(), caret->bottom()};
}

QList<EditorLineBox> EditorTextLayout::paragraphLines(int start, int end) const
{
    QList<EditorLineBox> boxes;
    if (start >= end) {
        if (const auto box = lineBoxAt(start))
            boxes.append(*box);
        return boxes;
    }
    int g = start;
    while (true) {
        const std::optional<EditorLineBox> box = lineBoxAt(g);
        if (!box)
            break;
        // Tops within 0.5 of each other count as one line, so small rounding differences do not
        // split it.
        if (boxes.isEmpty() || std::abs(boxes.last().top - box->top) > 0.5)
            boxes.append(*box);
        // The first offset of the next visual line: the smallest offset in g + 1 .. end - 1 whose
        // line box lies on another line. An offset without a box narrows to the offsets before it.
        int lo = g + 1;
        int hi = end - 1;
        int next = -1;
        // For offsets 0 to 9 with a wrap at 6, the probes are 5 (same line), 7 (other line) and 6
        // (other line), which leaves next at 6. It is always greater than g, so the outer loop
        // ends.
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const std::optional<EditorLineBox> probe = lineBoxAt(mid);
            if (!probe) {
                hi = mid - 1;
                continue;
            }
            if (std::abs(probe->top - box->top) > 0.5) {
                next = mid;
                hi = mid - 1;
            } else {
                lo = mid + 1;
            }
        }
        if (next < 0)
            break;
        g = next;
    }
    if (boxes.isEmpty()) {
        if (const auto box = lineBoxAt(start))
            boxes.append(*box);
    }
    return boxes;
}

QList<EditorLineBox> EditorTextLayout::paragraphLinesWithin(int start, int end, double top, double bottom) const
{
    QList<EditorLineBox> boxes = paragraphLines(start, end);
    // A box that only touches top or bottom is kept.
    boxes.removeIf([top, bottom](const EditorLineBox &b) { return b.bottom < top || b.top > bottom; });
    return boxes;
}

std::optional<EditorLineBox> EditorTextLayout::paragraphExtent(int start, int end) const
{
    const QList<EditorLineBox> boxes = paragraphLines(start, end);
    if (boxes.isEmpty())
        return std::nullopt;
    return EditorLineBox{boxes.first().top, boxes.last().bottom};
}

int EditorTextLayout::firstOffsetWithTopAtLeast(double y) const
{
    const int length = layoutTextLength();
    int lo = 0;
    int hi = length;
    int found = length;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const std::optional<EditorLineBox> box = lineBoxAt(mid);
        // An offset without a box is treated like one above y: the search goes on behind it.
        if (box && box->top >= y) {
            found = mid;
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return found;
}
