#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <chrono>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QVBoxLayout;

// One entry of the settings accordion: a header with icon and title that reports taps, and a
// body that opens and closes with a short animation.
class SettingsAccordionEntry : public QWidget
{
    Q_OBJECT
public:
    SettingsAccordionEntry(const QIcon &icon, const QString &title, QWidget *parent = nullptr);

    // The open and close animation time; 200 ms by default, 0 jumps at once.
    static void setAnimationDuration(std::chrono::milliseconds duration);

    QPushButton *header() const { return m_header; }
    QString title() const;
    // The section's content; set once.
    void setBody(QWidget *content);
    QWidget *content() const { return m_content; }
    bool isOpen() const { return m_open; }
    void setOpen(bool open);

Q_SIGNALS:
    void tapped();

private:
    QPushButton *m_header = nullptr;
    QLabel *m_chevron = nullptr;
    QWidget *m_bodyFrame = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPointer<QWidget> m_content;
    QPropertyAnimation *m_animation = nullptr;
    bool m_open = false;
};
