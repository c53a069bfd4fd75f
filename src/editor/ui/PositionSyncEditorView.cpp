/*
 * Gives the position sync access to a text edit's scrolling, selection and text geometry. Each
 * call fetches the edit afresh through edit() and falls back to zero, nothing or no action when
 * there is none. Geometry is worked out in document coordinates and handed out in viewport
 * coordinates, so rangeRect() takes off the scroll offset as a last step.
 */
#include "editor/ui/PositionSyncEditorView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

PositionSyncEditorView::PositionSyncEditorView(QTextEdit *edit, std::function<double()> lineHeight)
    : m_fixed(edit), m_lineHeight(std::move(lineHeight))
{
}

PositionSyncEditorView::PositionSyncEditorView(std::function<QTextEdit *()> edit, std::function<double()> lineHeight)
    : m_provider(std::move(edit)), m_lineHeight(std::move(lineHeight))
{
}

QTextEdit *PositionSyncEditorView::edit() const
{
    // A provider wins over the fixed edit. The fixed one is held by a QPointer, which reads as
    // null once the edit is deleted.
    return m_provider ? m_provider() : m_fixed.data();
}

bool PositionSyncEditorView::hasLayout() const
{
    // True also implies that the edit exists, which rangeRect() relies on before it uses the
    // field.
    QTextEdit *const field = edit();
    return field && field->isVisible() && field->document()->documentLayout() &&
           field->viewport()->width() > 0;
}

bool PositionSyncEditorView::isScrollAttached() const
{
    QTextEdit *const field = edit();
    return field && field->isVisible();
}

double PositionSyncEditorView::scrollOffset() const
{
    QTextEdit *const field = edit();
    return field ? field->verticalScrollBar()->value() : 0.0;
}

double PositionSyncEditorView::maxScrollOffset() const
{
    QTextEdit *const field = edit();
    return field ? field->verticalScrollBar()->maximum() : 0.0;
}

double PositionSyncEditorView::viewportHeight() const
{
    QTextEdit *const field = edit();
    return field ? field->viewport()->height() : 0.0;
}

double PositionSyncEditorView::lineHeight() const
{
    QTextEdit *const field = edit();
    // The callback decides even when there is no edit. Otherwise a font of 16 pixels gives 16 *
    // 1.6 = 25.6.
    if (m_lineHeight)
        return m_lineHeight();
    return field ? QFontInfo(field->font()).pixelSize() * 1.6 : 0.0;
}

std::optional<QRectF> PositionSyncEditorView::rangeRect(int offset, int length) const
{
    QTextEdit *const field = edit();
    if (!hasLayout())
        return std::nullopt;
    QTextDocument *doc = field->document();
    // characterCount() includes the closing paragraph separator: "abc" counts 4, and 3 is the last
    // valid cursor position.
    const int size = std::max(0, doc->characterCount() - 1);
    const int start = std::clamp(offset, 0, size);
    // The end is taken from the unclamped offset, so a range that starts before the text loses
    // that part: offset -2 with length 5 becomes 0 to 3. A negative length counts as 0.
    const int end = std::clamp(offset + std::max(0, length), start, size);
    const QPointF scroll(field->horizontalScrollBar()->value(), field->verticalScrollBar()->value());
    QRectF united;
    if (end > start) {
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end;
             block = block.next()) {
            const QTextLayout *text = block.layout();
            if (!text)
                continue;
            const QPointF origin = layout->blockBoundingRect(block).topLeft();
            for (int i = 0; i < text->lineCount(); ++i) {
                const QTextLine line = text->lineAt(i);
                // Line positions count from the block's start, the range from the document's. For
                // a block at 10 with a line of 15 characters starting at 20, the line spans 30 to
                // 45; a range of 40 to 60 is cut to 40 to 45 here and measured at 30 and 35 within
                // the block.
                const int a = std::max(start, block.position() + line.textStart());
                const int b = std::min(end, block.position() + line.textStart() + line.textLength());
                if (b <= a)
                    continue;
                const double x1 = line.cursorToX(a - block.position());
                const double x2 = line.cursorToX(b - block.position());
                // In right-to-left text the end can lie left of the start, hence the smaller x and
                // the absolute width.
                const QRectF box(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1),
                                 line.height());
                united = united.isNull() ? box : united.united(box);
            }
        }
    }
    if (!united.isNull())
        return united.translated(-scroll);
    // An empty range, or one that covers just a paragraph break, has no box, so the caret's
    // rectangle stands in. cursorRect() is already in viewport coordinates and must not be shifted
    // by the scroll.
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    return QRectF(field->cursorRect(cursor));
}

void PositionSyncEditorView::setScrollOffset(double offset)
{
    QTextEdit *const field = edit();
    // The scroll bar takes whole pixels and limits the value to its own range.
    if (field)
        field->verticalScrollBar()->setValue(int(std::lround(offset)));
}

void PositionSyncEditorView::setSelection(int anchor, int position)
{
    // The setter receives the positions as given; the clamping below applies only to the edit's
    // own cursor.
    if (m_setSelection) {
        m_setSelection(anchor, position);
        return;
    }
    QTextEdit *const field = edit();
    if (!field)
        return;
    const int size = std::max(0, field->document()->characterCount() - 1);
    QTextCursor cursor(field->document());
    cursor.setPosition(std::clamp(anchor, 0, size));
    // Moving with KeepAnchor keeps the direction, so a position before the anchor makes a backward
    // selection; selectionStart() still returns the smaller end.
    cursor.setPosition(std::clamp(position, 0, size), QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
}

int PositionSyncEditorView::selectionStart() const
{
    QTextEdit *const field = edit();
    return field ? field->textCursor().selectionStart() : 0;
}

int PositionSyncEditorView::selectionEnd() const
{
    QTextEdit *const field = edit();
    return field ? field->textCursor().selectionEnd() : 0;
}

void PositionSyncEditorView::focusField()
{
    QTextEdit *const field = edit();
    if (field)
        field->setFocus(Qt::OtherFocusReason);
}
