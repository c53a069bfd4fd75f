#pragma once

#include <QPointF>
#include <Qt>

#include <functional>
#include <optional>

// Tells a tap on a preview block from a drag: a primary-button press and a release at most 18
// logical pixels away report onTap(block index, release y / block height).
class PreviewBlockTapDetector
{
public:
    using OnTap = std::function<void(int blockIndex, double fraction)>;
    static constexpr double maxTapDistance = 18.0;

    PreviewBlockTapDetector(int blockIndex, OnTap onTap);

    int blockIndex() const { return m_blockIndex; }

    // A press with any other button records nothing.
    void pointerDown(QPointF position, Qt::MouseButton button);
    void pointerCancel();
    // position is in the block's coordinates; boxHeight is none while the block has no layout.
    // Returns whether a tap was reported.
    bool pointerUp(QPointF position, std::optional<double> boxHeight);

private:
    int m_blockIndex = 0;
    OnTap m_onTap;
    std::optional<QPointF> m_down;
};
