#pragma once

#include <QRgb>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// A panel 0.8 of the page's width that slides in over the page from the left or the right edge
// above a scrim that fades in with it. A tap on the scrim asks to close it. While closed it is hidden and takes no input.
// A drawer that does not take the focus leaves the keyboard focus where it is (its buttons do not
// take it either), so the editor field keeps it while the drawer is used.
class EditorDrawer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int animationMs = 280;
    static constexpr QRgb scrimColor = 0x99000000u;

    EditorDrawer(bool leftSide, QWidget *content, QWidget *parent);

    void setOpen(bool open, bool animate = true);
    bool isOpen() const { return m_open; }
    // 0 closed .. 1 open.
    double progress() const { return m_progress; }
    void setTakesFocus(bool on);
    bool takesFocus() const { return m_takesFocus; }
    QWidget *content() const { return m_content; }
    QWidget *panel() const { return m_panel; }
    // Covers the parent; the panel keeps its side.
    void place();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setProgress(double progress);
    void keepFocusAway();

    bool m_left;
    QWidget *m_content;
    QWidget *m_panel;
    QVariantAnimation *m_animation;
    double m_progress = 0;
    bool m_open = false;
    bool m_takesFocus = true;
    bool m_pressedOnScrim = false;
};
