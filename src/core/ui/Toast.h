#pragma once

#include <QEasingCurve>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <chrono>

class QLabel;
class QVariantAnimation;
class QGraphicsOpacityEffect;
class QTimer;

// Shows a toast at the top of the window of context (the active window when context is null) and
// returns at once. A new toast in a window replaces the one shown there. Any thread may call it.
void showToast(QWidget *context, const QString &title, const QString &message,
               std::chrono::milliseconds duration = std::chrono::seconds(3));
void showToast(const QString &title, const QString &message,
               std::chrono::milliseconds duration = std::chrono::seconds(3));

// The in and out animation time, 1 s each way by default.
void setToastAnimationDuration(std::chrono::milliseconds duration);
// The ease-out curve cubic(0.075, 0.82, 0.165, 1.0) of the toast animation.
QEasingCurve toastEasingCurve();

// The floating notice: title over message, spanning the window's width less a margin.
class ToastWidget : public QFrame
{
    Q_OBJECT
public:
    static constexpr int sideMargin = 16;
    static constexpr int topMargin = 12;

    ToastWidget(QWidget *host, const QString &title, const QString &message, std::chrono::milliseconds duration);

    QString title() const;
    QString message() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void animateTo(double end, bool thenRemove);

    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QTimer *m_hold = nullptr;
    double m_progress = 0;  // 0 hidden above the top edge, 1 fully shown
    bool m_leaving = false;
};
