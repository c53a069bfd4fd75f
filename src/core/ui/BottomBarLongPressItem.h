#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class QTimer;

// Input wrapper of an enabled bar item with a long-press action: a press released before the
// hold duration is a tap, a press held for the hold duration is a long press (never both). It
// takes hits anywhere in its bounds and shows no ink. Elapsed time is read from nowMs().
class BottomBarLongPressItem : public QWidget
{
    Q_OBJECT
public:
    BottomBarLongPressItem(std::function<void()> onTap, std::function<void()> onLongPress,
                           std::chrono::milliseconds holdDuration, QWidget *content, QWidget *parent = nullptr);

    std::chrono::milliseconds holdDuration() const { return m_hold; }
    QWidget *content() const { return m_content; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fireLongPress();

    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    std::chrono::milliseconds m_hold;
    QWidget *m_content;
    QTimer *m_timer = nullptr;
    bool m_pressed = false;
    bool m_longPressed = false;
    bool m_inside = false;
    qint64 m_pressedAt = 0;
};
