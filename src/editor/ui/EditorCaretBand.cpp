/*
 * Paints the caret band and remembers its rectangle, so that moveTo can invalidate just the places
 * that changed.
 */
#include "editor/ui/EditorCaretBand.h"

#include <QPainter>
#include <QWidget>

void EditorCaretBand::paint(QPainter &painter, const std::optional<QRectF> &band, const QColor &colour)
{
    if (band)
        painter.fillRect(*band, colour);
    m_last = band.value_or(QRectF());
}

void EditorCaretBand::moveTo(const std::optional<QRectF> &band)
{
    const QRectF next = band.value_or(QRectF());
    if (next == m_last)
        return;
    // Rounded outward to whole pixels plus one row above and below, so no fractional edge of the
    // band stays behind.
    if (!m_last.isEmpty())
        m_viewport.update(m_last.toAlignedRect().adjusted(0, -1, 0, 1));
    if (!next.isEmpty())
        m_viewport.update(next.toAlignedRect().adjusted(0, -1, 0, 1));
    m_last = next;
}
