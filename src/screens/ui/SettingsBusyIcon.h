#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractButton;

// The small progress spinner a busy button shows in place of its icon. It turns only while
// running, so an idle screen has no timer.
class SettingsBusyIcon : public QObject
{
    Q_OBJECT
public:
    SettingsBusyIcon(QAbstractButton *button, QColor color);

    void setRunning(bool running);
    bool isRunning() const { return m_timer.isActive(); }
    void setColor(const QColor &color) { m_color = color; }

    // One frame of the spinner: an arc turned by the angle.
    static QIcon frame(int size, const QColor &color, int angle);

private:
    void advance();

    QPointer<QAbstractButton> m_button;
    QColor m_color;
    QIcon m_idleIcon;
    QTimer m_timer;
    int m_angle = 0;
};
