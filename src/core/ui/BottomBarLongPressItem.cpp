#include "core/ui/BottomBarLongPressItem.h"

#include "core/ui/ErrorGuard.h"
#include "store/Clock.h"

#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

BottomBarLongPressItem::BottomBarLongPressItem(std::function<void()> onTap, std::function<void()> onLongPress,
                                               std::chrono::milliseconds holdDuration, QWidget *content, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_onLongPress(std::move(onLongPress)), m_hold(holdDuration),
      m_content(content)
{
    setObjectName(QStringLiteral("BottomBarLongPressItem"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_content) {
        m_content->setParent(this);
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        layout->addWidget(m_content);
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, m_hold.count())));
    connect(m_timer, &QTimer::timeout, this, &BottomBarLongPressItem::fireLongPress);
}

void BottomBarLongPressItem::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || m_pressed)
        return;
    m_pressed = true;
    m_longPressed = false;
    m_inside = true;
    m_pressedAt = nowMs();
    m_timer->start();
}

void BottomBarLongPressItem::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_pressed)
        m_inside = rect().contains(event->position().toPoint());
}

void BottomBarLongPressItem::fireLongPress()
{
    if (!m_pressed || m_longPressed)
        return;
    m_longPressed = true;
    if (m_onLongPress)
        guardUi(this, std::function<void()>(m_onLongPress));
}

void BottomBarLongPressItem::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_timer->stop();
    m_pressed = false;
    if (m_longPressed)
        return;
    // The hold counts by the clock too, so a late timer cannot turn a long press into a tap.
    if (nowMs() - m_pressedAt >= m_hold.count()) {
        m_longPressed = true;
        if (m_onLongPress)
            guardUi(this, std::function<void()>(m_onLongPress));
        return;
    }
    if (rect().contains(event->position().toPoint()) && m_onTap)
        guardUi(this, std::function<void()>(m_onTap));
}
