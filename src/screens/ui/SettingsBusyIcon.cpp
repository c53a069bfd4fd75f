/*
 * Swaps a button's icon for a turning arc while work goes on and puts the old icon back
 * afterwards. A timer redraws the arc 30 degrees further every 80 ms, so a full turn takes 12
 * frames, or 960 ms.
 */
#include "screens/ui/SettingsBusyIcon.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>

SettingsBusyIcon::SettingsBusyIcon(QAbstractButton *button, QColor color)
    : QObject(button), m_button(button), m_color(std::move(color))
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, &SettingsBusyIcon::advance);
}

void SettingsBusyIcon::setRunning(bool running)
{
    // A repeated start must stop here, or a spinner frame would be saved as the idle icon.
    if (!m_button || running == isRunning())
        return;
    if (running) {
        m_idleIcon = m_button->icon();
        m_angle = 0;
        advance();
        m_timer.start();
    } else {
        m_timer.stop();
        m_button->setIcon(m_idleIcon);
    }
}

void SettingsBusyIcon::advance()
{
    if (!m_button) {
        m_timer.stop();
        return;
    }
    m_button->setIcon(frame(m_button->iconSize().height(), m_color, m_angle));
    m_angle = (m_angle + 30) % 360;
}

QIcon SettingsBusyIcon::frame(int size, const QColor &color, int angle)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max(1.5, size / 8.0));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = pen.widthF();
    const QRectF box(inset, inset, size - 2 * inset, size - 2 * inset);
    // Qt counts sixteenths of a degree anticlockwise, so the negative start turns the
    // three-quarter arc clockwise.
    painter.drawArc(box, -angle * 16, 270 * 16);
    return QIcon(pixmap);
}
