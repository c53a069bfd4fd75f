#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

// A small icon button at the end of a side-list row.
struct SideListButton
{
    QString key;      // reported when pressed
    QIcon icon;
    QString toolTip;

    bool operator==(const SideListButton &other) const { return key == other.key && toolTip == other.toolTip; }
};

// The look shared by the notebook and tag rows: 36 px high, an 18 px icon, an 8 px gap, the
// title on one line with an ellipsis, trailing buttons; the font is the body size plus 1, weight
// 600 when selected; a selected row has a tinted background.
namespace SideListLook {
inline constexpr int rowHeight = 36;
inline constexpr int iconSize = 18;
inline constexpr int gap = 8;
inline constexpr int buttonSize = 28;
inline constexpr int buttonIconSize = 16;
inline constexpr int sidePadding = 12;

QFont titleFont(bool selected);
QColor selectedBackground();
// The rectangle of trailing button i (0 is the leftmost) of count in a row.
QRect buttonRect(const QRect &row, int index, int count);
// The button index at a point, or -1.
int buttonAt(const QRect &row, int count, const QPoint &point);
// Paints one row; hoveredButton is -1 when none. The buttons take the first of slotCount places at
// the end of the row (at least one per button), so that they line up from row to row.
void paint(QPainter &painter, const QRect &row, const QIcon &icon, const QString &title, bool selected, bool hovered,
           bool pressed, const QList<SideListButton> &buttons, int hoveredButton, int slotCount = 0);
} // namespace SideListLook

// One side-list row as a widget (the "所有笔记" row).
class SideListRow : public QWidget
{
    Q_OBJECT
public:
    SideListRow(const QIcon &icon, const QString &title, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const { return m_title; }
    void setIcon(const QIcon &icon);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QIcon m_icon;
    QString m_title;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_pressed = false;
};
