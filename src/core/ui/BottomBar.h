#pragma once

#include <QIcon>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

// One command of a BottomBar.
struct BottomBarItem
{
    QIcon icon;
    QString label;
    std::function<void()> onTap;
    bool labelOnly = false;
    bool enabled = true;
    std::function<void()> onLongPress;
    std::chrono::milliseconds holdDuration = std::chrono::seconds(2);
};

// How a BottomBar is drawn.
struct BottomBarStyle
{
    bool safeArea = false;    // pad by the screen's unsafe insets at left, right and bottom
    bool iconOnly = false;    // hide labels except on label-only items
    double height = 80;       // an icon-only bar of height exactly 80 is 48 high
    double itemSpacing = 0;   // gaps between items and padding at both ends; 0 for none
    std::optional<double> labelFontSize;  // else the theme's label style
};

// The colour of an item's icon and label: the theme's foreground, at alpha 97 when disabled.
QColor bottomBarItemColor(bool enabled);
// A copy of the icon's pixmap in a single colour.
QPixmap tintedIconPixmap(const QIcon &icon, const QColor &color, int size, qreal devicePixelRatio = 1);

// The row of equally wide command buttons at the foot of a screen. It keeps no state: its owner
// sets the items again whenever they or their enabled states change.
class BottomBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int iconSize = 24;
    static constexpr int iconLabelGap = 4;

    explicit BottomBar(QList<BottomBarItem> items = {}, BottomBarStyle style = {}, QWidget *parent = nullptr);

    void setItems(QList<BottomBarItem> items);
    const QList<BottomBarItem> &items() const { return m_items; }
    const BottomBarStyle &barStyle() const { return m_style; }
    int effectiveHeight() const;
    // The background: the theme's bottom-bar colour, else darkenBy20 of its background.
    QColor backgroundColor() const;

    // The unsafe screen insets the safe-area flag keeps clear of (none on desktop systems).
    static void setSafeAreaInsetsSource(std::function<QMargins()> source);
    static QMargins safeAreaInsets();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QWidget *buildContent(const BottomBarItem &item, bool showIcon, bool showLabel);

    QList<BottomBarItem> m_items;
    BottomBarStyle m_style;
    QHBoxLayout *m_row = nullptr;
    QList<QWidget *> m_itemWidgets;
};

// An item with the ink response: taps run on-tap when enabled; disabled items take no input.
class BottomBarItemView : public QWidget
{
    Q_OBJECT
public:
    BottomBarItemView(std::function<void()> onTap, bool enabled, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_enabled;
    QWidget *m_content;
    bool m_hover = false;
    bool m_pressed = false;
};
