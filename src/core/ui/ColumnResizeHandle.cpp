/*
 * Turns left-button drags on a narrow strip into callbacks. A press marks the drag as running and
 * reports the start, move events report the horizontal distance since the previous one, and the
 * left release reports the end. Events outside a drag go on to QWidget.
 */
#include "core/ui/ColumnResizeHandle.h"

#include "core/ui/AppStyle.h"
#include "core/ui/ErrorGuard.h"

#include <QMouseEvent>
#include <QPainter>

ColumnResizeHandle::ColumnResizeHandle(std::function<void(double dx)> onDragUpdate, std::function<void()> onDragStart,
                                       std::function<void()> onDragEnd, QWidget *parent)
    : QWidget(parent), m_onDragUpdate(std::move(onDragUpdate)), m_onDragStart(std::move(onDragStart)),
      m_onDragEnd(std::move(onDragEnd))
{
    setObjectName(QStringLiteral("ColumnResizeHandle"));
    setFixedWidth(handleWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::SplitHCursor);
}

void ColumnResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With a width of 10 this is (10 - 3) / 2 = 3, so the line covers x 3 to 5.
    const int x = (width() - lineWidth) / 2;
    painter.fillRect(QRect(x, 0, lineWidth, height()), currentAppTheme().outline);
}

void ColumnResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // Global coordinates, because the strip can move along with the column it resizes and a local
    // x would shift with it.
    m_lastGlobalX = event->globalPosition().x();
    event->accept();
    if (m_onDragStart)
        guardUi(this, std::function<void()>(m_onDragStart));
}

void ColumnResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    const double x = event->globalPosition().x();
    const double dx = x - m_lastGlobalX;
    m_lastGlobalX = x;
    event->accept();
    // A purely vertical movement gives dx 0 and is not reported.
    if (dx != 0 && m_onDragUpdate)
        guardUi(this, [update = m_onDragUpdate, dx] { update(dx); });
}

void ColumnResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    event->accept();
    if (m_onDragEnd)
        guardUi(this, std::function<void()>(m_onDragEnd));
}
