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
    : m_edit(edit), m_lineHeight(std::move(lineHeight))
{
}

bool PositionSyncEditorView::hasLayout() const
{
    return m_edit && m_edit->isVisible() && m_edit->document()->documentLayout() &&
           m_edit->viewport()->width() > 0;
}

bool PositionSyncEditorView::isScrollAttached() const
{
    return m_edit && m_edit->isVisible();
}

double PositionSyncEditorView::scrollOffset() const
{
    return m_edit ? m_edit->verticalScrollBar()->value() : 0.0;
}

double PositionSyncEditorView::maxScrollOffset() const
{
    return m_edit ? m_edit->verticalScrollBar()->maximum() : 0.0;
}

double PositionSyncEditorView::viewportHeight() const
{
    return m_edit ? m_edit->viewport()->height() : 0.0;
}

double PositionSyncEditorView::lineHeight() const
{
    if (m_lineHeight)
        return m_lineHeight();
    return m_edit ? QFontInfo(m_edit->font()).pixelSize() * 1.6 : 0.0;
}

std::optional<QRectF> PositionSyncEditorView::rangeRect(int offset, int length) const
{
    if (!hasLayout())
        return std::nullopt;
    QTextDocument *doc = m_edit->document();
    const int size = std::max(0, doc->characterCount() - 1);
    const int start = std::clamp(offset, 0, size);
    const int end = std::clamp(offset + std::max(0, length), start, size);
    const QPointF scroll(m_edit->horizontalScrollBar()->value(), m_edit->verticalScrollBar()->value());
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
                const int a = std::max(start, block.position() + line.textStart());
                const int b = std::min(end, block.position() + line.textStart() + line.textLength());
                if (b <= a)
                    continue;
                const double x1 = line.cursorToX(a - block.position());
                const double x2 = line.cursorToX(b - block.position());
                const QRectF box(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1),
                                 line.height());
                united = united.isNull() ? box : united.united(box);
            }
        }
    }
    if (!united.isNull())
        return united.translated(-scroll);
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    return QRectF(m_edit->cursorRect(cursor));
}

void PositionSyncEditorView::setScrollOffset(double offset)
{
    if (m_edit)
        m_edit->verticalScrollBar()->setValue(int(std::lround(offset)));
}

void PositionSyncEditorView::setSelection(int anchor, int position)
{
    if (!m_edit)
        return;
    const int size = std::max(0, m_edit->document()->characterCount() - 1);
    QTextCursor cursor(m_edit->document());
    cursor.setPosition(std::clamp(anchor, 0, size));
    cursor.setPosition(std::clamp(position, 0, size), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
}

int PositionSyncEditorView::selectionStart() const
{
    return m_edit ? m_edit->textCursor().selectionStart() : 0;
}

int PositionSyncEditorView::selectionEnd() const
{
    return m_edit ? m_edit->textCursor().selectionEnd() : 0;
}

void PositionSyncEditorView::focusField()
{
    if (m_edit)
        m_edit->setFocus(Qt::OtherFocusReason);
}
