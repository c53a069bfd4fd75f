/*
 * Draws side-list rows and computes where their trailing buttons lie. The functions in
 * SideListLook hold no state: painting and hit testing both take their geometry from buttonRect,
 * so what is drawn and what is hit agree as long as both get the same count. SideListRow is a
 * widget on top of them that keeps the hover, press and selection flags and runs its callback on a
 * completed left click.
 */
#include "screens/ui/SideListRow.h"

#include "core/ui/AppStyle.h"
#include "core/ui/ErrorGuard.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace SideListLook {

QFont titleFont(bool selected)
{
    AppTextStyle style = currentAppTheme().style(TextRole::BodyMedium);
    // A theme size of zero or less falls back to 14, which gives 15 after the increment.
    style.size = (style.size > 0 ? style.size : 14) + 1;
    QFont font = appFont(style);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

QColor selectedBackground()
{
    QColor color = currentAppTheme().primary;
    // The product is an opacity of 0.175.
    color.setAlphaF(0.5 * 0.35);
    return color;
}

// Slots are laid out from the right edge. In a row 200 wide starting at 0, with two slots, right
// is 199 - 6 = 193, so slot 0 starts at 138 and slot 1 at 166, ending at 193. The + 1 is there
// because QRect::right() is the last pixel inside.
QRect buttonRect(const QRect &row, int index, int count)
{
    const int right = row.right() - sidePadding / 2;
    const int x = right - (count - index) * buttonSize + 1;
    return QRect(x, row.top() + (row.height() - buttonSize) / 2, buttonSize, buttonSize);
}

// The count must be the slot count used for painting, or the areas shift against the drawn
// buttons. The result can then be a slot that holds no button.
int buttonAt(const QRect &row, int count, const QPoint &point)
{
    for (int i = 0; i < count; ++i) {
        if (buttonRect(row, i, count).contains(point))
            return i;
    }
    return -1;
}

void paint(QPainter &painter, const QRect &row, const QIcon &icon, const QString &title, bool selected, bool hovered,
           bool pressed, const QList<SideListButton> &buttons, int hoveredButton, int slotCount)
{
    slotCount = std::max(slotCount, static_cast<int>(buttons.size()));
    const AppTheme &theme = currentAppTheme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(row).adjusted(4, 1, -4, -1);
    QPainterPath shape;
    shape.addRoundedRect(card, 6, 6);
    if (selected)
        painter.fillPath(shape, selectedBackground());
    // Laid over the selection tint, so a selected row still shows feedback; pressed takes
    // precedence over hovered.
    if (pressed)
        painter.fillPath(shape, QColor(0, 0, 0, 31));
    else if (hovered)
        painter.fillPath(shape, QColor(0, 0, 0, 12));

    int x = row.left() + sidePadding;
    if (!icon.isNull()) {
        const QRect iconRect(x, row.top() + (row.height() - iconSize) / 2, iconSize, iconSize);
        icon.paint(&painter, iconRect);
        x += iconSize + gap;
    }
    // Depends on the slots, not on the buttons present, so titles end at the same place in rows
    // with fewer buttons. With the 200 wide row and two slots the text ends at 138 - 4 = 134.
    const int textRight = slotCount == 0 ? row.right() - sidePadding : buttonRect(row, 0, slotCount).left() - 4;
    const QFont font = titleFont(selected);
    painter.setFont(font);
    painter.setPen(theme.onSurface);
    // In a very narrow row the width would turn negative, so it stops at 0.
    const QRect textRect(x, row.top(), std::max(0, textRight - x), row.height());
    const QString shown = QFontMetrics(font).elidedText(title, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);

    for (int i = 0; i < buttons.size(); ++i) {
        const QRect r = buttonRect(row, i, slotCount);
        if (i == hoveredButton) {
            QPainterPath circle;
            circle.addEllipse(QRectF(r));
            painter.fillPath(circle, QColor(0, 0, 0, 20));
        }
        // center() rounds down for an even size, hence the + 1: a button at 138 has its centre at
        // 151 and its icon at 144, with 6 px on either side.
        const QRect iconRect(r.center().x() - buttonIconSize / 2 + 1, r.center().y() - buttonIconSize / 2 + 1,
                             buttonIconSize, buttonIconSize);
        buttons[i].icon.paint(&painter, iconRect);
    }
    painter.restore();
}

} // namespace SideListLook

SideListRow::SideListRow(const QIcon &icon, const QString &title, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_title(title), m_onTap(std::move(onTap))
{
    setFixedHeight(SideListLook::rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The title is painted, not held by a label, so assistive tools need it as the accessible
    // name.
    setAccessibleName(title);
}

void SideListRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SideListRow::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

QSize SideListRow::sizeHint() const
{
    return {160, SideListLook::rowHeight};
}

void SideListRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    SideListLook::paint(painter, rect(), m_icon, m_title, m_selected, m_hovered, m_pressed, {}, -1);
}

void SideListRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SideListRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// Accepts every button, so that presses on the row don't travel on to the parent widget.
void SideListRow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void SideListRow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Releasing another button while the left one is held leaves the press active.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    // Moving off the row before releasing cancels the tap.
    if (m_onTap && rect().contains(event->position().toPoint())) {
        // The copy keeps the callback alive if running it destroys this row along with m_onTap.
        const std::function<void()> tap = m_onTap;
        guardUi(this, tap);
    }
}
