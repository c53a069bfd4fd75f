/*
 * Shows short messages that slide down from the top of a window, stay for a while, slide out and
 * delete themselves. A request from any thread is passed to the UI thread, where a host window is
 * chosen and toasts already on it are replaced. One progress value from 0 to 1 drives both opacity
 * and position. Arrival and departure share one animation, and a timer starts the departure.
 */
#include "core/ui/Toast.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMainWindow>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <atomic>

namespace {

std::atomic<int> animationMs{1000};

// Tries the window of context, then the active window, then the first visible main window, then
// the first other visible top-level window. Tooltips and popups are passed over, as they soon
// vanish and would take the toast with them. Gives null when nothing fits.
QWidget *hostFor(QWidget *context)
{
    if (context)
        return context->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    QWidget *fallback = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
            continue;
        if (qobject_cast<QMainWindow *>(w))
            return w;
        if (!fallback)
            fallback = w;
    }
    return fallback;
}

void showOnUiThread(QPointer<QWidget> context, bool hadContext, const QString &title, const QString &message,
                    std::chrono::milliseconds duration)
{
    // A context that was given but deleted while the call was queued drops the toast; a context
    // that was null from the start goes on to the search for a host.
    if (hadContext && !context)
        return;
    QWidget *host = hostFor(context);
    if (!host) {
        qInfo().noquote() << "Toast: " + title + " " + message;
        return;
    }
    // Old toasts are hidden at once so that they don't show through the new one, but deleted
    // later, as this may run inside one of their events.
    for (ToastWidget *old : host->findChildren<ToastWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto *toast = new ToastWidget(host, title, message, duration);
    toast->show();
    toast->raise();
}

} // namespace

void setToastAnimationDuration(std::chrono::milliseconds duration)
{
    // Negative durations count as 0, which makes toasts appear and vanish without animation.
    animationMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, duration.count()));
}

// Rises steeply and then levels off. The segment ends at (1, 1), as an easing curve must to finish
// on its end value.
QEasingCurve toastEasingCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.075, 0.82), QPointF(0.165, 1.0), QPointF(1.0, 1.0));
    return curve;
}

void showToast(QWidget *context, const QString &title, const QString &message, std::chrono::milliseconds duration)
{
    QPointer<QWidget> guarded(context);
    const bool hadContext = context != nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        // Widgets may only be touched on the UI thread. The lambda captures copies, since the
        // caller's strings may be gone by the time it runs.
        QMetaObject::invokeMethod(app, [=] { showOnUiThread(guarded, hadContext, title, message, duration); },
                                  Qt::QueuedConnection);
        return;
    }
    showOnUiThread(guarded, hadContext, title, message, duration);
}

void showToast(const QString &title, const QString &message, std::chrono::milliseconds duration)
{
    showToast(nullptr, title, message, duration);
}

ToastWidget::ToastWidget(QWidget *host, const QString &title, const QString &message, std::chrono::milliseconds duration)
    : QFrame(host)
{
    setObjectName(QStringLiteral("showToast"));
    setAttribute(Qt::WA_StyledBackground, true);
    // Clicks go through the toast to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // close() at the end of the departure thereby also deletes the toast.
    setAttribute(Qt::WA_DeleteOnClose, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(2);
    m_title = new QLabel(title, this);
    m_message = new QLabel(message, this);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(16 * 0.75);
    titleFont.setWeight(QFont::ExtraBold);
    m_title->setFont(titleFont);
    QFont messageFont = m_message->font();
    messageFont.setPointSizeF(14 * 0.75);
    messageFont.setWeight(QFont::Light);
    m_message->setFont(messageFont);
    m_message->setWordWrap(true);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    m_message->setVisible(!message.isEmpty());

    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);

    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(toastEasingCurve());
    // Each animation step stores the progress before place() reads it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        m_opacity->setOpacity(m_progress);
        place();
    });

    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    m_hold->setInterval(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, duration.count())));
    connect(m_hold, &QTimer::timeout, this, [this] { animateTo(0, true); });

    // The host's resize events are watched so that the toast keeps spanning its width.
    host->installEventFilter(this);
    place();
    animateTo(1, false);
    // The hold time counts from the start of the arrival: with a duration of 3000 and an animation
    // of 1000, the toast stands still for about 2000 ms.
    m_hold->start();
}

QString ToastWidget::title() const
{
    return m_title->text();
}

QString ToastWidget::message() const
{
    return m_message->text();
}

bool ToastWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void ToastWidget::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const int width = std::max(0, host->width() - 2 * sideMargin);
    // heightForWidth gives the height of the wrapped text at this width; it is negative when the
    // layout has no such height, and the size hint is used instead.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    const int shownY = topMargin;
    const int hiddenY = -height;
    // At progress 0 the toast lies just above the host's top edge. With a height of 60 and a top
    // margin of 20, progress 0.5 gives -60 + 80 * 0.5 = -20.
    const int y = static_cast<int>(hiddenY + (shownY - hiddenY) * m_progress);
    setGeometry(sideMargin, y, width, height);
}

void ToastWidget::animateTo(double end, bool thenRemove)
{
    // Once the departure has begun, further calls are ignored, so it can't be reversed or started
    // twice.
    if (m_leaving)
        return;
    m_leaving = thenRemove;
    m_animation->stop();
    const int ms = animationMs.load();
    if (ms == 0) {
        m_progress = end;
        m_opacity->setOpacity(end);
        place();
        if (thenRemove)
            close();
        return;
    }
    // Starts from the progress reached so far, so a departure that cuts into the arrival goes on
    // without a jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(end);
    m_animation->setDuration(ms);
    // Connected only for the departure; the end of the arrival must not close the toast.
    if (thenRemove)
        connect(m_animation, &QVariantAnimation::finished, this, &QWidget::close, Qt::UniqueConnection);
    m_animation->start();
}
