/*
 * Watches a pointer drag that starts on a thin edge strip and calls m_onOpen once it has gone far
 * enough inward, without waiting for the release.
 */
#include "editor/ui/EditorEdgeSwipeStrip.h"

#include <QMouseEvent>

EditorEdgeSwipeStrip::EditorEdgeSwipeStrip(bool leftEdge, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_left(leftEdge), m_onOpen(std::move(onOpen))
{
    setObjectName(leftEdge ? QStringLiteral("editorLeftEdgeSwipe") : QStringLiteral("editorRightEdgeSwipe"));
    setFixedWidth(stripWidth);
    setFocusPolicy(Qt::NoFocus);
}

void EditorEdgeSwipeStrip::mousePressEvent(QMouseEvent *event)
{
    m_down = event->globalPosition();
    m_fired = false;
    event->accept();
}

void EditorEdgeSwipeStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_down || m_fired)
        return;
    const double dx = event->globalPosition().x() - m_down->x();
    // The distance must exceed 16: at the right edge a press at x 1000 fires at 983, not at 984.
    // m_fired then blocks further calls until the next press or release.
    if ((m_left && dx > swipeDistance) || (!m_left && -dx > swipeDistance)) {
        m_fired = true;
        if (m_onOpen)
            m_onOpen();
    }
}

void EditorEdgeSwipeStrip::mouseReleaseEvent(QMouseEvent *)
{
    m_down.reset();
    m_fired = false;
}
