/*
 * Shows modal dialogs inside a window: a barrier widget covers the host and holds one draggable
 * frame with the content. showAppDialog() builds the pair, and appDialogResult() wraps it in a
 * future. The barrier keeps keyboard, wheel and focus events away from widgets behind it through
 * an application-wide event filter, with a shared list of open barriers deciding which one is in
 * charge. Dismissals and closeAppDialog() end in DraggableDialog::done(), which releases the
 * barrier, reports the result and schedules deletion.
 */
#include "core/ui/DraggableDialog.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Open barriers, the most recent last; only the last one of a window takes input.
QList<AppDialogBarrier *> &openBarriers()
{
    static QList<AppDialogBarrier *> barriers;
    return barriers;
}

// Searches from the newest barrier back; the first with the same host decides. If A and B were
// opened in one window and then C in another, B and C are on top and A is not.
bool isTopBarrierOf(const AppDialogBarrier *barrier)
{
    const QList<AppDialogBarrier *> &all = openBarriers();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if ((*it)->parentWidget() == barrier->parentWidget())
            return *it == barrier;
    }
    return false;
}

// Focuses the first enabled, tab-focusable widget below root that is not hidden within it. If
// there is none, root itself is asked to take the focus.
void focusFirstIn(QWidget *root)
{
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    root->setFocus(Qt::OtherFocusReason);
}

} // namespace

int dialogContentWidth(const QWidget *anyInWindow)
{
    const int width = anyInWindow ? anyInWindow->window()->width() : 0;
    // A window 500 wide gives 425, one 300 wide gives 320 and one 1000 wide gives 560. Null counts
    // as width 0 and gives 320.
    return std::clamp(static_cast<int>(width * 0.85), 320, 560);
}

AppDialogBarrier::AppDialogBarrier(QWidget *host, bool dismissible) : QWidget(host), m_dismissible(dismissible)
{
    setObjectName(QStringLiteral("showAppDialog"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host->rect());
    // Remembered before the dialog takes the focus, so that release() can give it back.
    m_focusBefore = QApplication::focusWidget();
    host->installEventFilter(this);
    // The filter on the host follows its size; this one sees input on its way to widgets behind
    // the barrier.
    qApp->installEventFilter(this);
    openBarriers().append(this);
}

AppDialogBarrier::~AppDialogBarrier()
{
    // Needed when the barrier is destroyed without release(), for example together with its host;
    // otherwise the list would keep a dangling pointer.
    openBarriers().removeAll(this);
}

void AppDialogBarrier::release()
{
    if (m_released)
        return;
    m_released = true;
    // Leaving the list and the filter comes before the focus change. Otherwise this barrier would
    // see the focus arrive outside and pull it back into the closing dialog.
    openBarriers().removeAll(this);
    qApp->removeEventFilter(this);
    hide();
    QWidget *before = m_focusBefore.data();
    // The old widget may have been deleted, hidden or disabled while the dialog was open, and then
    // the focus is not moved to it.
    if (before && before != this && !isAncestorOf(before) && before->isVisible() && before->isEnabled()) {
        before->activateWindow();
        before->setFocus(Qt::OtherFocusReason);
    }
}

void AppDialogBarrier::setDialog(DraggableDialog *dialog)
{
    m_dialog = dialog;
}

void AppDialogBarrier::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(barrierColor));
}

void AppDialogBarrier::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AppDialogBarrier::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release must both be left-button events on the barrier. A left press on the
    // dialog's frame is accepted there, so dragging it and letting go outside does not dismiss it.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && m_dismissible && m_dialog)
        m_dialog->done();
}

void AppDialogBarrier::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_dismissible && m_dialog) {
        m_dialog->done();
        return;
    }
    // Accepted even though unused, so that the key does not travel on to the host.
    event->accept();
}

// Tells whether target belongs to the barrier's window but not to the barrier or its content. A
// shortcut counts by its parent widget, and an action is outside only when it has owners and all
// of them are outside. Other windows and objects without a widget are not outside, so their events
// pass.
bool AppDialogBarrier::isOutside(QObject *target) const
{
    QWidget *widget = qobject_cast<QWidget *>(target);
    if (!widget) {
        if (auto *shortcut = qobject_cast<QShortcut *>(target))
            widget = qobject_cast<QWidget *>(shortcut->parent());
        else if (auto *action = qobject_cast<QAction *>(target)) {
            const QList<QObject *> owners = action->associatedObjects();
            return !owners.isEmpty() && std::all_of(owners.begin(), owners.end(), [this](QObject *o) { return isOutside(o); });
        }
    }
    if (!widget)
        return false;
    if (widget->window() != parentWidget()->window())
        return false;
    return widget != this && !isAncestorOf(widget);
}

bool AppDialogBarrier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            // The dialog's place depends on the barrier's size, so it follows after the barrier
            // has been fitted. The event itself is left to the host.
            if (m_dialog)
                m_dialog->place();
        }
        return false;
    }
    // Lower barriers in the same window stay passive. To the top one their dialogs are outside
    // too, as the barriers are siblings.
    if (!isTopBarrierOf(this))
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
        if (isOutside(watched)) {
            // Escape works even if the focus is still behind the barrier; like the other blocked
            // keys, it does not reach its target.
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
        return false;
    case QEvent::FocusIn:
        // The focus is moved, not blocked. The focus event this causes inside the dialog is no
        // longer outside, so the filter does not repeat itself.
        if (isOutside(watched) && m_dialog)
            focusFirstIn(m_dialog);
        return false;
    default:
        return false;
    }
}

DraggableDialog::DraggableDialog(QWidget *content, QWidget *parent) : QFrame(parent), m_content(content)
{
    setObjectName(QStringLiteral("DraggableDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // The layout makes the dialog the content's parent, so the content is deleted with it.
    if (content)
        layout->addWidget(content);
}

QSizeF DraggableDialog::windowSize() const
{
    return parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF();
}

// Limits the offset from the centre to 40 % of the window on both axes: for 1000x800 that is 400
// across and 320 down, either way.
QPointF DraggableDialog::clampOffset(QPointF offset, QSizeF window)
{
    const double w = window.width();
    const double h = window.height();
    return {std::clamp(offset.x(), -0.4 * w, 0.4 * w), std::clamp(offset.y(), -0.4 * h, 0.4 * h)};
}

// Converts an offset to a position from -1 to 1, where 0 is centred: 400 in a window 1000 wide
// gives 400 / 500 = 0.8. The limit of 0.95 matters when the window shrinks after the drag: at a
// width of 600, 400 / 300 is cut to 0.95. An empty window gives 0 instead of a division by zero.
QPointF DraggableDialog::alignmentFor(QPointF offset, QSizeF window)
{
    const auto axis = [](double value, double half) { return half == 0 ? 0.0 : std::clamp(value / half, -0.95, 0.95); };
    return {axis(offset.x(), window.width() / 2), axis(offset.y(), window.height() / 2)};
}

void DraggableDialog::panBy(QPointF delta)
{
    // The limited offset is stored, so movement beyond the limit is not collected and the dialog
    // turns back as soon as the pointer does.
    m_offset = clampOffset(m_offset + delta, windowSize());
    place();
}

void DraggableDialog::setOffset(QPointF offset)
{
    m_offset = clampOffset(offset, windowSize());
    place();
}

void DraggableDialog::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const QSize available(std::max(0, host->width() - 2 * horizontalInset), std::max(0, host->height() - 2 * verticalInset));
    const QSize hint = sizeHint().expandedTo(minimumSizeHint());
    const QSize size(std::min(hint.width(), available.width()), std::min(hint.height(), available.height()));
    const QPointF align = alignmentFor(m_offset, windowSize());
    // The alignment shares out the free space: with 400 pixels free, 0 puts 200 on the left and
    // 0.5 puts 300. A dialog that fills the available width has none free and does not move
    // sideways.
    const int x = horizontalInset + static_cast<int>((available.width() - size.width()) / 2.0 * (1 + align.x()));
    const int y = verticalInset + static_cast<int>((available.height() - size.height()) / 2.0 * (1 + align.y()));
    setGeometry(x, y, size.width(), size.height());
}

bool DraggableDialog::event(QEvent *event)
{
    const bool handled = QFrame::event(event);
    // Content that grows or shrinks is placed again.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        place();
    return handled;
}

void DraggableDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    m_dragging = true;
    // Global, because the dialog moves under the pointer during the drag.
    m_lastGlobal = event->globalPosition();
    event->accept();
}

void DraggableDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QFrame::mouseMoveEvent(event);
    const QPointF global = event->globalPosition();
    panBy(global - m_lastGlobal);
    m_lastGlobal = global;
    event->accept();
}

void DraggableDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QFrame::mouseReleaseEvent(event);
    m_dragging = false;
    event->accept();
}

void DraggableDialog::done(const QVariant &result)
{
    // The first result counts; a second call, such as Escape after a button, does nothing.
    if (m_done)
        return;
    m_done = true;
    QWidget *barrier = parentWidget();
    // The barrier goes first, so handlers of finished() run with the dialog hidden and can open
    // another one. A parent of another type is hidden and deleted as well, so it must not be a
    // widget that has to survive the dialog.
    if (auto *owner = qobject_cast<AppDialogBarrier *>(barrier))
        owner->release();
    else if (barrier)
        barrier->hide();
    Q_EMIT finished(result);
    if (barrier)
        barrier->deleteLater();
    else
        deleteLater();
}

DraggableDialog *showAppDialog(QWidget *parent, QWidget *content, bool barrierDismissible,
                               std::function<void(const QVariant &)> onClosed)
{
    QWidget *host = parent ? parent->window() : QApplication::activeWindow();
    // The content has not been given a parent at this point, so it stays with the caller.
    if (!host)
        return nullptr;
    auto *barrier = new AppDialogBarrier(host, barrierDismissible);
    auto *dialog = new DraggableDialog(content, barrier);
    barrier->setDialog(dialog);
    if (onClosed)
        QObject::connect(dialog, &DraggableDialog::finished, dialog, std::move(onClosed));
    barrier->show();
    barrier->raise();
    dialog->show();
    // Placed after show(), when the sizes of the content can be asked for, and before the focus
    // moves in.
    dialog->place();
    focusFirstIn(dialog);
    return dialog;
}

QFuture<QVariant> appDialogResult(QWidget *parent, QWidget *content, bool barrierDismissible)
{
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> result = promise->future();
    const auto finish = [promise](const QVariant &value) {
        // Both finished() and destroyed() lead here, and a promise can be completed only once. The
        // earlier call sets the result.
        if (promise->future().isFinished())
            return;
        promise->addResult(value);
        promise->finish();
    };
    DraggableDialog *dialog = showAppDialog(parent, content, barrierDismissible, finish);
    if (!dialog) {
        finish(QVariant());
        return result;
    }
    // Covers a dialog deleted without done(), for example with its window: the future then ends
    // with an empty value instead of staying open.
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(QVariant()); });
    return result;
}

// Closes the nearest dialog around widget, which may be widget itself. True means that a dialog
// was found, even if it had already been closed; null gives false.
bool closeAppDialog(QWidget *widget, const QVariant &result)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<DraggableDialog *>(w)) {
            dialog->done(result);
            return true;
        }
    }
    return false;
}
