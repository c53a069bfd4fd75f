#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

// A thin strip along a screen edge that opens a drawer when the pointer is swiped inward from it.
class EditorEdgeSwipeStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripWidth = 22;
    static constexpr double swipeDistance = 16;

    EditorEdgeSwipeStrip(bool leftEdge, std::function<void()> onOpen, QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_left;
    std::function<void()> m_onOpen;
    std::optional<QPointF> m_down;
    bool m_fired = false;
};
