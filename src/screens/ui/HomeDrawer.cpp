/*
 * Slides a panel in over a host widget and dims the rest, with one number, m_progress, driving
 * both: 0 is closed and 1 is fully open. open() and close() flip m_open and start the animation,
 * whose ticks update m_progress and call place() to move the panel and repaint the scrim. The
 * drawer hides itself when a closing run ends. The edge strip sits on a page and calls open() once
 * a drag has gone far enough inwards.
 */
#include "screens/ui/HomeDrawer.h"

#include "core/ui/AppStyle.h"
#include "core/ui/DrawerGeometry.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

HomeDrawer::HomeDrawer(Edge edge, QWidget *host) : QWidget(host), m_edge(edge)
{
    setObjectName(edge == Edge::Start ? QStringLiteral("homeDrawer") : QStringLiteral("homeEndDrawer"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("drawerPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_panel->setGraphicsEffect(shadow);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(220);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        place();
    });
    // The handler looks at m_open, not at the end value, so a drawer opened again while it was
    // closing stays visible.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });
    // The host's resizes are watched through this filter, so host must not be null. The explicit
    // hide() keeps the drawer from appearing together with its host.
    host->installEventFilter(this);
    hide();
}

// Width limits left over from an earlier place are reset so that the panel's width decides. The
// returned widget has no parent any more, so the caller owns it.
QWidget *HomeDrawer::setContent(QWidget *content)
{
    QWidget *previous = takeContent();
    m_content = content;
    if (content) {
        content->setParent(m_panel);
        content->setMinimumWidth(0);
        content->setMaximumWidth(QWIDGETSIZE_MAX);
        m_panel->layout()->addWidget(content);
        content->show();
    }
    return previous;
}

QWidget *HomeDrawer::takeContent()
{
    QWidget *content = m_content;
    if (content) {
        m_panel->layout()->removeWidget(content);
        content->setParent(nullptr);
    }
    m_content = nullptr;
    return content;
}

void HomeDrawer::open()
{
    if (m_open)
        return;
    m_open = true;
    // Geometry is set before show(), because resizes of the host are ignored while the drawer is
    // hidden.
    place();
    show();
    raise();
    // Without the focus, Escape would not reach keyPressEvent().
    setFocus(Qt::OtherFocusReason);
    animateTo(1);
    Q_EMIT openChanged(true);
}

void HomeDrawer::close()
{
    if (!m_open)
        return;
    m_open = false;
    animateTo(0);
    Q_EMIT openChanged(false);
}

// If an animated close is already running, m_open is false and openChanged(false) has been sent,
// so it is not sent a second time.
void HomeDrawer::closeNow()
{
    m_animation->stop();
    const bool wasOpen = m_open;
    m_open = false;
    m_progress = 0;
    hide();
    if (wasOpen)
        Q_EMIT openChanged(false);
}

void HomeDrawer::animateTo(double progress)
{
    m_animation->stop();
    // Starting from the current progress avoids a jump when the direction changes halfway: closing
    // at 0.6 runs from 0.6 to 0.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(progress);
    m_animation->start();
}

void HomeDrawer::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    setGeometry(host->rect());
    m_panel->setGeometry(drawerPanelRect(rect(), m_progress, m_edge == Edge::Start));
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, currentAppTheme().background);
    m_panel->setPalette(palette);
    update();
}

bool HomeDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void HomeDrawer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The alpha grows with the progress: 0x59 is 89, so it is 45 at progress 0.5 and 89 of 255
    // when open.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::round(0x59 * m_progress))));
}

void HomeDrawer::mousePressEvent(QMouseEvent *event)
{
    // Both press and release must fall outside the panel to close it, so a drag that starts in the
    // panel and ends on the scrim does nothing. Accepting the events keeps them from passing on to
    // the host below.
    m_pressedOutside = !m_panel->geometry().contains(event->position().toPoint());
    event->accept();
}

void HomeDrawer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_pressedOutside && !m_panel->geometry().contains(event->position().toPoint()))
        close();
    m_pressedOutside = false;
}

void HomeDrawer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

DrawerEdgeStrip::DrawerEdgeStrip(HomeDrawer *drawer, QWidget *parent) : QWidget(parent), m_drawer(drawer)
{
    setObjectName(drawer->edge() == HomeDrawer::Edge::Start ? QStringLiteral("drawerEdgeStart")
                                                             : QStringLiteral("drawerEdgeEnd"));
    setAttribute(Qt::WA_NoSystemBackground, true);
    place();
}

void DrawerEdgeStrip::place()
{
    if (!parentWidget() || !m_drawer)
        return;
    // In a parent 400 wide the end strip starts at 400 - 12 = 388.
    const int x = m_drawer->edge() == HomeDrawer::Edge::Start ? 0 : parentWidget()->width() - stripWidth;
    setGeometry(x, 0, stripWidth, parentWidget()->height());
    raise();
}

void DrawerEdgeStrip::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_startX = event->globalPosition().x();
    event->accept();
}

void DrawerEdgeStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_drawer)
        return;
    const double dx = event->globalPosition().x() - m_startX;
    // For the start edge a press at x 5 opens the drawer once the pointer reaches 29; for the end
    // edge the sign is reversed.
    const bool inwards = m_drawer->edge() == HomeDrawer::Edge::Start ? dx >= dragDistance : dx <= -dragDistance;
    if (inwards) {
        // Cleared before opening, so that one drag opens the drawer only once.
        m_pressed = false;
        m_drawer->open();
    }
    event->accept();
}

void DrawerEdgeStrip::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    event->accept();
}
