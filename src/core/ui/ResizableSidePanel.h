#pragma once

#include "core/Observable.h"

#include <QWidget>

#include <functional>
#include <optional>

class ColumnResizeHandle;
class QHBoxLayout;

// A side panel whose content width the user drags with a ColumnResizeHandle (at the content's
// right edge for a left panel, at its left edge otherwise). The owner keeps the width: it gets
// each new width during a drag and the final width once at the end.
class ResizableSidePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr double defaultMinWidth = 180;
    static constexpr double defaultMaxWidth = 600;

    ResizableSidePanel(double width, std::function<void(double)> onWidthChanged,
                       std::function<void(double)> onWidthChangeEnd, QWidget *content, bool leftPanel,
                       bool resizable = true, double minWidth = defaultMinWidth, double maxWidth = defaultMaxWidth,
                       QWidget *parent = nullptr);

    // Follows the owner's width observable and reports drags to its setter, with saving off
    // during the drag and on at its end (one cfg.json write per drag).
    static ResizableSidePanel *bound(Observable<double> &width, std::function<void(double width, bool persist)> setter,
                                     QWidget *content, bool leftPanel, bool resizable = true, QWidget *parent = nullptr);

    // The owner's width (not shown while a drag runs).
    void setWidth(double width);
    double width() const { return m_width; }
    // The width shown: the drag width during a drag, else the owner's width.
    double currentWidth() const { return m_dragWidth.value_or(m_width); }
    bool isLeftPanel() const { return m_left; }
    QWidget *content() const { return m_content; }
    ColumnResizeHandle *handle() const { return m_handle; }

private:
    void dragStart();
    void dragUpdate(double dx);
    void dragEnd();
    void applyWidth();
    double clampWidth(double width) const;

    double m_width;
    std::function<void(double)> m_onWidthChanged;
    std::function<void(double)> m_onWidthChangeEnd;
    QWidget *m_content;
    bool m_left;
    bool m_resizable;
    double m_min;
    double m_max;
    std::optional<double> m_dragWidth;
    ColumnResizeHandle *m_handle = nullptr;
};
