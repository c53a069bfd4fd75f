#include "editor/ui/OutlineRow.h"

#include "core/ui/AppStyle.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kInsetLeft = 6;
constexpr double kIndentPerLevel = 12;
constexpr double kInsetV = 5;
constexpr double kInsetRight = 8;
constexpr double kGap = 6;
constexpr double kSpaceRight = 6;
constexpr double kLineHeight = 1.3;

}  // namespace

OutlineRow::OutlineRow(const OutlineHeading &heading, bool hasChildren, double fontSize, std::function<void()> onTap,
                       std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent), m_heading(heading), m_hasChildren(hasChildren), m_fontSize(fontSize),
      m_onTap(std::move(onTap)), m_onToggle(std::move(onToggle))
{
    setObjectName(QStringLiteral("outlineRow"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(heading.title);
}

void OutlineRow::setHeading(const OutlineHeading &heading, bool hasChildren)
{
    const bool sameLook = heading.title == m_heading.title && heading.level == m_heading.level
        && heading.expanded == m_heading.expanded && hasChildren == m_hasChildren;
    const bool sameSize = heading.level == m_heading.level;
    m_heading = heading;
    m_hasChildren = hasChildren;
    if (sameLook)
        return;
    setToolTip(heading.title);
    if (!sameSize)
        updateGeometry();
    update();
}

void OutlineRow::setActions(std::function<void()> onTap, std::function<void()> onToggle)
{
    m_onTap = std::move(onTap);
    m_onToggle = std::move(onToggle);
}

double OutlineRow::titleSize() const
{
    return std::max(6.0, m_fontSize - 0.5 * depth());
}

QFont OutlineRow::titleFont() const
{
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(titleSize()))));
    f.setWeight(m_heading.level == 1 ? QFont::DemiBold : QFont::Normal);
    return f;
}

QRectF OutlineRow::toggleRect() const
{
    const double side = m_fontSize - 0.5 * depth() + 6;
    const double lineBox = titleSize() * kLineHeight;
    const double top = kInsetV + std::max(0.0, (lineBox - side) / 2);
    return QRectF(kInsetLeft + kIndentPerLevel * depth(), top, side, side);
}

QRectF OutlineRow::titleRect() const
{
    const QRectF toggle = toggleRect();
    const double left = toggle.right() + kGap;
    const double lineBox = std::max(titleSize() * kLineHeight, QFontMetricsF(titleFont()).height());
    const double right = width() - kInsetRight - kSpaceRight;
    return QRectF(left, kInsetV, std::max(0.0, right - left), std::max(lineBox, toggle.height()));
}

QString OutlineRow::shownTitle() const
{
    return QFontMetricsF(titleFont()).elidedText(m_heading.title, Qt::ElideRight, titleRect().width());
}

QSize OutlineRow::sizeHint() const
{
    const QRectF title = titleRect();
    return QSize(int(std::ceil(title.left() + 80 + kSpaceRight + kInsetRight)),
                 int(std::ceil(title.height() + 2 * kInsetV)));
}

QSize OutlineRow::minimumSizeHint() const
{
    return QSize(int(std::ceil(titleRect().left() + kSpaceRight + kInsetRight)), sizeHint().height());
}

void OutlineRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = currentAppTheme();
    if (m_hover)
        painter.fillRect(rect(), theme.subtle);
    if (m_hasChildren) {
        // A chevron: pointing right when collapsed, down when expanded.
        const QRectF box = toggleRect();
        const QPointF c = box.center();
        const double a = box.width() * 0.18;
        QPainterPath chevron;
        if (m_heading.expanded) {
            chevron.moveTo(c.x() - a, c.y() - a / 2);
            chevron.lineTo(c.x(), c.y() + a / 2);
            chevron.lineTo(c.x() + a, c.y() - a / 2);
        } else {
            chevron.moveTo(c.x() - a / 2, c.y() - a);
            chevron.lineTo(c.x() + a / 2, c.y());
            chevron.lineTo(c.x() - a / 2, c.y() + a);
        }
        painter.setPen(QPen(QColor(0x61, 0x61, 0x61), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
    }
    painter.setFont(titleFont());
    painter.setPen(theme.onSurface);
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

void OutlineRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (m_hasChildren && toggleRect().adjusted(-3, -3, 3, 3).contains(event->position())) {
        if (m_onToggle)
            m_onToggle();
        return;
    }
    if (m_onTap)
        m_onTap();
}

void OutlineRow::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void OutlineRow::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}
