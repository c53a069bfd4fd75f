/*
 * Draws a row of level chips and reports the one on which the mouse is released. chipRect is the
 * single source of the geometry: the size hint, the painting and the hit test all use it. A click
 * only calls the change function; the highlighted chip changes when the owner calls
 * setCurrentLevel.
 */
#include "editor/ui/OutlineLevelChips.h"

#include "core/ui/AppStyle.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

OutlineLevelChips::OutlineLevelChips(int currentLevel, std::function<void(int)> onChange, QWidget *parent)
    : QWidget(parent), m_level(currentLevel), m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("outlineLevelChips"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OutlineLevelChips::setCurrentLevel(int level)
{
    // The change function is not called from here, so an owner can set the level without getting
    // it reported back.
    if (m_level == level)
        return;
    m_level = level;
    update();
}

QString OutlineLevelChips::chipLabel(int level) const
{
    return QStringLiteral("H%1").arg(level);
}

QFont OutlineLevelChips::chipFont(bool current) const
{
    QFont f = font();
    f.setWeight(current ? QFont::DemiBold : QFont::Normal);
    return f;
}

QRect OutlineLevelChips::chipRect(int level) const
{
    // Walks from the left and adds up widths and gaps. With labels 20 wide each chip is 20 + 2 *
    // 14 = 48 wide, so the chips start at 0, 54 and 108. A level outside 1 to 3 gives an empty
    // rectangle.
    int x = 0;
    for (int l = 1; l <= chipCount; ++l) {
        const QFontMetrics metrics(chipFont(l == m_level));
        // Widths do not change with the weight: measure at the heavier one.
        const QFontMetrics wide(chipFont(true));
        const int w = wide.horizontalAdvance(chipLabel(l)) + 2 * padH;
        const int h = metrics.height() + 2 * padV;
        if (l == level)
            return QRect(x, 0, w, h);
        x += w + gap;
    }
    return {};
}

QSize OutlineLevelChips::sizeHint() const
{
    // QRect::right() is the last column inside the rectangle, hence the 1: a last chip at 108, 48
    // wide, has its right at 155 and gives the width 156.
    const QRect last = chipRect(chipCount);
    return QSize(last.right() + 1, last.height());
}

void OutlineLevelChips::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = currentAppTheme();
    for (int level = 1; level <= chipCount; ++level) {
        const bool current = level == m_level;
        // The half pixel inset centres the one pixel outline on whole pixels and keeps it inside
        // the widget.
        const QRectF r = QRectF(chipRect(level)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(current ? QPen(theme.primary) : QPen(theme.outline));
        painter.setBrush(current ? theme.primary : theme.subtle);
        painter.drawRoundedRect(r, 8, 8);
        painter.setFont(chipFont(current));
        painter.setPen(current ? theme.onPrimary : theme.onSurface);
        painter.drawText(r, Qt::AlignCenter, chipLabel(level));
    }
}

void OutlineLevelChips::mouseReleaseEvent(QMouseEvent *event)
{
    // A release in a gap between chips matches none and is ignored. One on the current chip is
    // still reported.
    for (int level = 1; level <= chipCount; ++level) {
        if (chipRect(level).contains(event->position().toPoint())) {
            if (m_onChange)
                m_onChange(level);
            return;
        }
    }
}
