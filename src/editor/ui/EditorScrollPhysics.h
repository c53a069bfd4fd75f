#pragma once

#include <functional>
#include <optional>

// Scrolling limits of the editor field: the user may not scroll further than the largest useful
// offset the limit callback gives (the ordinary maximum when it gives none or more).
class EditorScrollPhysics
{
public:
    using Limit = std::function<std::optional<double>()>;

    explicit EditorScrollPhysics(Limit limit = {}) : m_limit(std::move(limit)) {}

    // The maximum extent, or the limit when that is smaller.
    double effectiveMaximum(double maxExtent) const;
    // The offset held within minimum .. effective maximum.
    double clampOffset(double offset, double minExtent, double maxExtent) const;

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
    const EditorScrollPhysics &parent() const { return m_parent; }

private:
    EditorScrollPhysics m_parent;
    Correction m_correction;
};
