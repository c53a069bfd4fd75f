/*
 * Holds at most one pending press and turns the next release into a callback or nothing.
 */
#include "editor/preview/PreviewBlockTapDetector.h"

#include <cmath>

PreviewBlockTapDetector::PreviewBlockTapDetector(int blockIndex, OnTap onTap)
    : m_blockIndex(blockIndex), m_onTap(std::move(onTap))
{
}

void PreviewBlockTapDetector::pointerDown(QPointF position, Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        m_down = position;
}

void PreviewBlockTapDetector::pointerCancel()
{
    m_down.reset();
}

bool PreviewBlockTapDetector::pointerUp(QPointF position, std::optional<double> boxHeight)
{
    if (!m_down)
        return false;
    const QPointF down = *m_down;
    // Cleared before the checks, so a rejected release also uses up the press.
    m_down.reset();
    if (std::hypot(position.x() - down.x(), position.y() - down.y()) > maxTapDistance)
        return false;
    // The negated comparison refuses a NaN height along with zero, which keeps the division below
    // meaningful.
    if (!boxHeight || !(*boxHeight > 0))
        return false;
    if (m_onTap)
        m_onTap(m_blockIndex, position.y() / *boxHeight);
    return true;
}
