#include "editor/ui/EditorFieldLayout.h"

#include "editor/ui/EditorTextMirror.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

EditorFieldLayout::EditorFieldLayout(const QTextEdit &field, const EditorTextMirror &mirror)
    : m_field(field), m_mirror(mirror)
{
}

bool EditorFieldLayout::isLaidOut() const
{
    return m_field.viewport()->width() > 0 && m_field.document()->textWidth() > 0 && m_field.document()->documentLayout();
}

int EditorFieldLayout::layoutTextLength() const
{
    return m_field.document()->characterCount() - 1;
}

namespace {

// The first index in [lo, hi) for which pred holds, pred false then true over the range; hi when
// it never holds.
template <typename Pred>
int firstIndexWhere(int lo, int hi, Pred pred)
{
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace

std::optional<QRectF> EditorFieldLayout::caretRectAt(int offset) const
{
    QTextDocument *doc = m_field.document();
    const int position = std::clamp(offset, 0, doc->characterCount() - 1);
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return std::nullopt;
    const int relative = position - block.position();
    // The last line starting at or before the position, found by bisection (a paragraph may hold
    // thousands of lines).
    const int after = firstIndexWhere(0, layout->lineCount(),
                                      [&](int i) { return layout->lineAt(i).textStart() > relative; });
    const QTextLine line = layout->lineAt(std::max(0, after - 1));
    const double x = line.cursorToX(relative);
    const double left = blockRect.left() + x - m_field.horizontalScrollBar()->value();
    const double top = blockRect.top() + line.y() - m_field.verticalScrollBar()->value();
    return QRectF(left, top, caretWidth, line.height());
}

double EditorFieldLayout::preferredLineHeight() const
{
    return m_fontSize * lineHeightFactor;
}

int EditorFieldLayout::paragraphIndexAt(const QString &text, int offset) const
{
    if (&text == &m_mirror.text())
        return m_mirror.paragraphIndexAt(offset);
    return EditorTextLayout::paragraphIndexAt(text, offset);
}


EditorLineBox EditorFieldLayout::lineBoxOf(double blockTop, const QTextLine &line) const
{
    const double h = preferredLineHeight();
    const double top = blockTop + line.y() - m_field.verticalScrollBar()->value();
    const double centre = top + line.height() / 2;
    return h > 0 ? EditorLineBox{centre - h / 2, centre + h / 2} : EditorLineBox{top, top + line.height()};
}

QList<EditorLineBox> EditorFieldLayout::laidOutLines(int start, int end, double top, double bottom) const
{
    // The lines the document laid out for the paragraph's blocks; no caret is measured. Within a
    // block the lines are found by bisection, so the cost follows the lines returned.
    QList<EditorLineBox> boxes;
    QTextDocument *doc = m_field.document();
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            break;
        const int count = layout->lineCount();
        if (count == 0)
            continue;
        const double blockTop = doc->documentLayout()->blockBoundingRect(block).top();
        const int from = start - block.position();
        // Lines ending at or before start are left out, except the block's last.
        const int first = std::max(firstIndexWhere(0, count - 1,
                                                   [&](int i) {
                                                       const QTextLine line = layout->lineAt(i);
                                                       return line.textStart() + line.textLength() > from;
                                                   }),
                                   firstIndexWhere(0, count, [&](int i) {
                                       return lineBoxOf(blockTop, layout->lineAt(i)).bottom >= top;
                                   }));
        for (int i = first; i < count; ++i) {
            const QTextLine line = layout->lineAt(i);
            if (block.position() + line.textStart() >= end)
                return boxes;
            const EditorLineBox box = lineBoxOf(blockTop, line);
            if (box.top > bottom)
                return boxes;
            if (boxes.isEmpty() || std::abs(boxes.last().top - box.top) > 0.5)
                boxes.append(box);
        }
    }
    return boxes;
}

QList<EditorLineBox> EditorFieldLayout::paragraphLines(int start, int end) const
{
    const double inf = std::numeric_limits<double>::infinity();
    return paragraphLinesWithin(start, end, -inf, inf);
}

QList<EditorLineBox> EditorFieldLayout::paragraphLinesWithin(int start, int end, double top, double bottom) const
{
    const int length = layoutTextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    QList<EditorLineBox> boxes;
    if (start < end)
        boxes = laidOutLines(start, end, top, bottom);
    if (boxes.isEmpty()) {
        if (const auto box = lineBoxAt(start); box && !(box->bottom < top || box->top > bottom))
            boxes.append(*box);
    }
    return boxes;
}

std::optional<EditorLineBox> EditorFieldLayout::paragraphExtent(int start, int end) const
{
    const int length = layoutTextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    if (start >= end)
        return lineBoxAt(start);
    const double inf = std::numeric_limits<double>::infinity();
    const QList<EditorLineBox> head = laidOutLines(start, start + 1, -inf, inf);
    if (head.isEmpty())
        return lineBoxAt(start);
    // The last line holding a character before end.
    QTextDocument *doc = m_field.document();
    const QTextBlock block = doc->findBlock(end - 1);
    const QTextLayout *layout = block.layout();
    if (!block.isValid() || !layout || layout->lineCount() == 0)
        return head.first();
    const int relative = end - 1 - block.position();
    const int after = firstIndexWhere(0, layout->lineCount(),
                                      [&](int i) { return layout->lineAt(i).textStart() > relative; });
    const QTextLine last = layout->lineAt(std::max(0, after - 1));
    const EditorLineBox tail = lineBoxOf(doc->documentLayout()->blockBoundingRect(block).top(), last);
    return EditorLineBox{head.first().top, std::max(head.first().bottom, tail.bottom)};
}

QTextBlock EditorFieldLayout::blockAtContentY(double y) const
{
    // Every line is at least one line height tall, so the block at y is at most y / line height
    // blocks down: the bisection stays within the laid-out part above y.
    QTextDocument *doc = m_field.document();
    const double lh = preferredLineHeight();
    const int last = doc->blockCount() - 1;
    int lo = 0;
    int hi = lh > 0 ? std::clamp(int(y / lh) + 1, 0, last) : last;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(mid)).top() <= y)
            lo = mid;
        else
            hi = mid - 1;
    }
    return doc->findBlockByNumber(lo);
}

int EditorFieldLayout::firstOffsetWithTopAtLeast(double y) const
{
    // From the block at that height (and the one above it), the first line whose box top is at
    // least y: usually that line or the next.
    QTextDocument *doc = m_field.document();
    const int length = layoutTextLength();
    const double h = preferredLineHeight();
    const double scroll = m_field.verticalScrollBar()->value();
    QTextBlock block = blockAtContentY(std::max(0.0, y + scroll));
    if (block.isValid() && block.previous().isValid())
        block = block.previous();
    for (; block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QRectF rect = doc->documentLayout()->blockBoundingRect(block);
        if (!layout || layout->lineCount() == 0)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double top = rect.top() + line.y() - scroll;
            const double boxTop = h > 0 ? top + line.height() / 2 - h / 2 : top;
            if (boxTop >= y)
                return std::min(length, block.position() + line.textStart());
        }
    }
    return length;
}

int EditorFieldLayout::firstVisibleOffset() const
{
    const QTextBlock block = blockAtContentY(m_field.verticalScrollBar()->value());
    const QTextLayout *layout = block.layout();
    if (!block.isValid() || !layout)
        return 0;
    const double y = m_field.verticalScrollBar()->value() - m_field.document()->documentLayout()->blockBoundingRect(block).top();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (line.y() + line.height() > y)
            return block.position() + line.textStart();
    }
    return block.position();
}

double EditorFieldLayout::measuredTextBottom() const
{
    // The height the document has laid out: the bottom of its last laid-out line (the document
    // has no margin). Measuring the last line itself would lay out the whole text.
    return m_field.document()->documentLayout()->documentSize().height();
}

double EditorFieldLayout::textBottom() const
{
    return std::max(m_mirror.lineCount() * m_fontSize * lineHeightFactor, measuredTextBottom());
}
