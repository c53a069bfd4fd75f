/*
 * Shows content at a width the user can drag, while the owner keeps the lasting value. A drag
 * works on a temporary width that takes precedence over the owner's until the drag ends, and each
 * step is reported back. Owner updates that arrive meanwhile are stored but don't disturb what is
 * shown. Every change of width goes through applyWidth, which sizes the content and the panel
 * together.
 */
#include "core/ui/ResizableSidePanel.h"

#include "core/ui/ColumnResizeHandle.h"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

// Takes over content as a child; null content is allowed. Raising the maximum to at least the
// minimum keeps the bounds valid for std::clamp.
ResizableSidePanel::ResizableSidePanel(double width, std::function<void(double)> onWidthChanged,
                                       std::function<void(double)> onWidthChangeEnd, QWidget *content, bool leftPanel,
                                       bool resizable, double minWidth, double maxWidth, QWidget *parent)
    : QWidget(parent), m_width(width), m_onWidthChanged(std::move(onWidthChanged)),
      m_onWidthChangeEnd(std::move(onWidthChangeEnd)), m_content(content), m_left(leftPanel), m_resizable(resizable),
      m_min(minWidth), m_max(std::max(minWidth, maxWidth))
{
    setObjectName(QStringLiteral("ResizableSidePanel"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_resizable) {
        m_handle = new ColumnResizeHandle([this](double dx) { dragUpdate(dx); }, [this] { dragStart(); },
                                          [this] { dragEnd(); }, this);
    }
    // The handle goes before the content for a right panel and after it for a left one, so it sits
    // on the inner edge.
    if (m_handle && !m_left)
        layout->addWidget(m_handle);
    if (m_content) {
        m_content->setParent(this);
        layout->addWidget(m_content);
    }
    if (m_handle && m_left)
        layout->addWidget(m_handle);
    applyWidth();
}

ResizableSidePanel *ResizableSidePanel::bound(Observable<double> &width, std::function<void(double, bool)> setter,
                                              QWidget *content, bool leftPanel, bool resizable, QWidget *parent)
{
    auto *panel = new ResizableSidePanel(
        width.get(), [setter](double w) { setter(w, false); }, [setter](double w) { setter(w, true); }, content,
        leftPanel, resizable, defaultMinWidth, defaultMaxWidth, parent);
    // The panel is the context object, so the connection ends with it. A setter that changes the
    // observable during a drag comes back here through setWidth, which only updates the stored
    // width.
    connect(&width, &ObservableSignal::changed, panel, [panel, &width] { panel->setWidth(width.get()); });
    return panel;
}

// NaN and infinity become the minimum, since std::clamp would let NaN through.
double ResizableSidePanel::clampWidth(double width) const
{
    if (!std::isfinite(width))
        return m_min;
    return std::clamp(width, m_min, m_max);
}

void ResizableSidePanel::setWidth(double width)
{
    m_width = width;
    applyWidth();
}

// Outside a drag the owner's width is shown without clamping to the range; only non-finite and
// negative values are caught. The panel is wider than the content by the handle, if there is one.
void ResizableSidePanel::applyWidth()
{
    const double shown = m_resizable ? currentWidth() : m_width;
    const int contentWidth = std::max(0, static_cast<int>(std::lround(std::isfinite(shown) ? shown : m_min)));
    if (m_content)
        m_content->setFixedWidth(contentWidth);
    setFixedWidth(contentWidth + (m_handle ? ColumnResizeHandle::handleWidth : 0));
}

void ResizableSidePanel::dragStart()
{
    // Starting from the clamped width makes the first movement take effect at once, even when the
    // owner's width is out of range.
    m_dragWidth = clampWidth(m_width);
}

void ResizableSidePanel::dragUpdate(double dx)
{
    const double base = m_dragWidth.value_or(m_width);
    // Moving right widens a left panel and narrows a right one: from 300, a dx of 20 gives 320 or
    // 280.
    const double w = clampWidth(m_left ? base + dx : base - dx);
    m_dragWidth = w;
    applyWidth();
    if (m_onWidthChanged)
        m_onWidthChanged(w);
}

void ResizableSidePanel::dragEnd()
{
    const double w = m_dragWidth.value_or(m_width);
    // Cleared before the callback, so that a width the owner sets in reply is shown at once. The
    // last applyWidth returns to the owner's width if it did not take the new one.
    m_dragWidth.reset();
    if (m_onWidthChangeEnd)
        m_onWidthChangeEnd(w);
    applyWidth();
}
