#pragma once

#include <QWidget>

#include <functional>

// A 10 px strip with the column-resize cursor that reports horizontal drags: start, each
// movement dx, end. A 3 px line in the divider colour runs down its middle.
class ColumnResizeHandle : public QWidget
{
    Q_OBJECT
public:
    static constexpr int handleWidth = 10;
    static constexpr int lineWidth = 3;

    ColumnResizeHandle(std::function<void(double dx)> onDragUpdate, std::function<void()> onDragStart,
                       std::function<void()> onDragEnd, QWidget *parent = nullptr);

    bool isDragging() const { return m_dragging; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(double)> m_onDragUpdate;
    std::function<void()> m_onDragStart;
    std::function<void()> m_onDragEnd;
    bool m_dragging = false;
    double m_lastGlobalX = 0;
};
