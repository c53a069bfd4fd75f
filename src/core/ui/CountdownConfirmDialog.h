#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// Dialog content whose one filled button unlocks after a countdown: while seconds remain it reads
// "<label> (<n>)" and is disabled; at 0 it reads the label and runs the on-confirm action.
class CountdownConfirmDialog : public QWidget
{
    Q_OBJECT
public:
    CountdownConfirmDialog(const QString &title, const QString &content, const QString &confirmLabel, int seconds,
                           std::function<void()> onConfirm, QWidget *parent = nullptr,
                           std::chrono::milliseconds tick = std::chrono::seconds(1));

    int remaining() const { return m_remaining; }
    QPushButton *confirmButton() const { return m_button; }

Q_SIGNALS:
    void remainingChanged(int remaining);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onTick();
    void refresh();

    QString m_confirmLabel;
    int m_remaining;
    std::function<void()> m_onConfirm;
    QLabel *m_title = nullptr;
    QLabel *m_content = nullptr;
    QPushButton *m_button = nullptr;
    QTimer *m_timer = nullptr;
    bool m_started = false;
};
