/*
 * Slides a panel in over the parent widget and dims the rest. setOpen drives one animation whose
 * values pass through setProgress, and m_progress sets both the panel's place and the scrim's
 * strength. A tap on the scrim only emits closeRequested; the owner has to answer with
 * setOpen(false). An event filter on the parent keeps the drawer its size.
 */
#include "editor/ui/EditorDrawer.h"

#include "core/ui/AppStyle.h"
#include "core/ui/DrawerGeometry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

EditorDrawer::EditorDrawer(bool leftSide, QWidget *content, QWidget *parent)
    : QWidget(parent), m_left(leftSide), m_content(content), m_panel(new QWidget(this)),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(leftSide ? QStringLiteral("editorLeftDrawer") : QStringLiteral("editorRightDrawer"));
    m_panel->setObjectName(QStringLiteral("editorDrawerPanel"));
    m_panel->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_content) {
        m_content->setParent(m_panel);
        column->addWidget(m_content);
    }
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toDouble()); });
    if (parent)
        parent->installEventFilter(this);
    hide();
    place();
}

void EditorDrawer::setTakesFocus(bool on)
{
    m_takesFocus = on;
    setFocusPolicy(Qt::NoFocus);
    m_panel->setFocusPolicy(Qt::NoFocus);
    if (!on)
        keepFocusAway();
}

// Runs again at each opening, because the content may have gained buttons or views since the last
// time.
void EditorDrawer::keepFocusAway()
{
    for (QAbstractButton *button : m_panel->findChildren<QAbstractButton *>())
        button->setFocusPolicy(Qt::NoFocus);
    for (QAbstractItemView *view : m_panel->findChildren<QAbstractItemView *>())
        view->setFocusPolicy(Qt::NoFocus);
}

void EditorDrawer::setOpen(bool open, bool animate)
{
    const double target = open ? 1.0 : 0.0;
    // A repeated request is ignored when the drawer is at rest there or already on its way. The
    // opposite request gets through and turns the slide around from where it is.
    if (open == m_open && (m_progress == target || m_animation->state() == QAbstractAnimation::Running))
        return;
    // Set before any progress change, since setProgress hides the drawer at 0 only when m_open is
    // false.
    m_open = open;
    m_animation->stop();
    if (open) {
        place();
        show();
        raise();
        if (!m_takesFocus)
            keepFocusAway();
    }
    if (!animate) {
        setProgress(target);
    } else {
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(target);
        // The time shrinks with the distance left: closing from 0.25 takes 280 * 0.25 = 70 ms. The
        // lower bound of 1 keeps the duration above zero.
        m_animation->setDuration(std::max(1, int(std::lround(animationMs * std::abs(target - m_progress)))));
        m_animation->start();
    }
    if (open && m_takesFocus && m_content)
        m_content->setFocus(Qt::PopupFocusReason);
}

void EditorDrawer::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    place();
    update();
    // Progress 0 alone is not enough: an opening slide also starts at 0 and must stay visible.
    if (!m_open && m_progress <= 0)
        hide();
}

void EditorDrawer::place()
{
    if (QWidget *host = parentWidget())
        setGeometry(host->rect());
    m_panel->setGeometry(drawerPanelRect(rect(), m_progress, m_left));
    // The theme's background is read at each placement, so a changed theme shows from the next one
    // on.
    QPalette p = m_panel->palette();
    p.setColor(QPalette::Window, currentAppTheme().background);
    m_panel->setPalette(p);
}

void EditorDrawer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor scrim = QColor::fromRgba(scrimColor);
    // Scales the scrim's own alpha: 0x99 is 0.6, so halfway through the slide it is 0.3.
    scrim.setAlphaF(scrim.alphaF() * m_progress);
    painter.fillRect(rect(), scrim);
}

void EditorDrawer::mousePressEvent(QMouseEvent *event)
{
    // Press and release must both land on the scrim, so a drag that starts in the panel and ends
    // outside does not close it. Accepting the event keeps it from the page below.
    m_pressedOnScrim = m_open && !m_panel->geometry().contains(event->position().toPoint());
    event->accept();
}

void EditorDrawer::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressedOnScrim && m_open && !m_panel->geometry().contains(event->position().toPoint()))
        Q_EMIT closeRequested();
    m_pressedOnScrim = false;
    event->accept();
}

bool EditorDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}
