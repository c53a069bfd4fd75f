#pragma once

#include <functional>
#include <optional>

// Scrolling limits of the editor field: the user may not scroll further than the largest useful
// offset the limit callback gives (the ordinary maximum when it gives none or more). Also where
// the field scrolls to for its limit and its search padding. Plain values; the field owns it and
// calls it on the UI thread.
class EditorScrollPhysics
{
public:
    using Limit = std::function<std::optional<double>()>;

    explicit EditorScrollPhysics(Limit limit = {}) : m_limit(std::move(limit)) {}

    // The maximum extent, or the limit when that is smaller.
    double effectiveMaximum(double maxExtent) const;
    // The offset held within minimum .. effective maximum.
    double clampOffset(double offset, double minExtent, double maxExtent) const;
    // Where an offset more than half a pixel past the effective maximum goes back to; none when
    // it is within.
    std::optional<double> pullBack(double offset, double maxExtent) const;

    // The largest offset the user may reach: the ordinary maximum in the typewriter modes, else one
    // line below the text's bottom (content coordinates); 0 for an empty text, a text that fits
    // the viewport or no viewport.
    static double contentLimit(double viewportHeight, bool typewriter, double maxExtent, bool empty, double textBottom,
                               double lineHeight);
    // The offset that brings a caret whose top and bottom are in viewport coordinates at least
    // padding away from the viewport's top and bottom; none when it is already.
    static std::optional<double> revealWithPadding(double offset, double top, double bottom, double viewportHeight,
                                                   double padding);

    const Limit &limit() const { return m_limit; }

private:
    Limit m_limit;
};

// The typewriter modes' physics: when the content dimensions change, the correction callback
// may place the scroll offset itself (old offset and new extents in, offset or none out); else
// the parent's adjustment applies (the offset held within the new extents).
class TypewriterScrollPhysics
{
public:
    using Correction = std::function<std::optional<double>(double oldOffset, double minExtent, double maxExtent)>;

    TypewriterScrollPhysics(EditorScrollPhysics parent, Correction correction)
        : m_parent(std::move(parent)), m_correction(std::move(correction))
    {
    }

    double adjustForNewDimensions(double oldOffset, double minExtent, double maxExtent) const;
    // The offset to jump to for new dimensions; none when the adjustment moves it by less than
    // half a pixel.
    std::optional<double> jumpForNewDimensions(double oldOffset, double minExtent, double maxExtent) const;
    const EditorScrollPhysics &parent() const { return m_parent; }

private:
    EditorScrollPhysics m_parent;
    Correction m_correction;
};
