/*
 * Derives one row's geometry from the heading's level, the font size and the width, and paints
 * from it. titleSize() feeds toggleRect(), and both feed titleRect(); the size hint, the cut
 * title, the hit test and the painting all read these same boxes, so what is drawn and what reacts
 * to a press stay aligned. Nothing is stored between calls, so a change to one inset moves
 * everything that depends on it.
 */
#include "editor/ui/OutlineRow.h"

#include "core/ui/AppStyle.h"

#include <QFontMetricsF>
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

OutlineRow::OutlineRow(const OutlineHeading &heading, bool hasChildren, double fontSize, int width,
                       const QFont &baseFont)
    : m_heading(heading), m_hasChildren(hasChildren), m_fontSize(fontSize), m_width(width), m_baseFont(baseFont)
{
}

double OutlineRow::titleSize() const
{
    // Half a pixel less per level: at font size 16 a level 3 heading gets 16 - 0.5 * 2 = 15. The
    // floor of 6 holds for the title only; the toggle's side is worked out without it.
    return std::max(6.0, m_fontSize - 0.5 * depth());
}

QFont OutlineRow::titleFont() const
{
    QFont f = m_baseFont;
    // A pixel size must be a whole number above zero, so 15.5 (level 2 at size 16) rounds up to
    // 16.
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
    const double right = m_width - kInsetRight - kSpaceRight;
    // In a row too narrow for any text the width becomes 0 instead of negative. The height covers
    // the toggle too, whether or not it is drawn.
    return QRectF(left, kInsetV, std::max(0.0, right - left), std::max(lineBox, toggle.height()));
}

QString OutlineRow::shownTitle() const
{
    return QFontMetricsF(titleFont()).elidedText(m_heading.title, Qt::ElideRight, titleRect().width());
}

bool OutlineRow::hitsToggle(QPointF pos) const
{
    // Without children no point counts as the toggle, so a press in that empty space belongs to
    // the row.
    return m_hasChildren && toggleRect().adjusted(-3, -3, 3, 3).contains(pos);
}

QSize OutlineRow::sizeHint() const
{
    const QRectF title = titleRect();
    // The height comes from the level and the fonts alone, never from the title, the width or the
    // children; the delegate's size cache relies on this.
    return QSize(int(std::ceil(title.left() + kSpaceRight + kInsetRight)), int(std::ceil(title.height() + 2 * kInsetV)));
}

void OutlineRow::paint(QPainter &painter, bool hover) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = currentAppTheme();
    if (hover)
        painter.fillRect(QRectF(0, 0, m_width, sizeHint().height()), theme.subtle);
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
    painter.restore();
}
