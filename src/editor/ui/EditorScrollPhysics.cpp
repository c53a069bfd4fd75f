/*
 * Computes scroll offsets for the editor field from plain numbers, without touching a widget. The
 * limit is asked for on each call, so it follows the current layout, and both the clamp and the
 * pull-back go through effectiveMaximum. Results of std::nullopt mean that the field should stay
 * where it is.
 */
#include "editor/ui/EditorScrollPhysics.h"

#include <algorithm>
#include <cmath>

double EditorScrollPhysics::effectiveMaximum(double maxExtent) const
{
    if (!m_limit)
        return maxExtent;
    const std::optional<double> limit = m_limit();
    return limit && *limit < maxExtent ? *limit : maxExtent;
}

double EditorScrollPhysics::clampOffset(double offset, double minExtent, double maxExtent) const
{
    // Raised to the minimum, because std::clamp must not get an upper bound below its lower one.
    const double max = std::max(minExtent, effectiveMaximum(maxExtent));
    return std::clamp(offset, minExtent, max);
}

std::optional<double> EditorScrollPhysics::pullBack(double offset, double maxExtent) const
{
    const double limit = effectiveMaximum(maxExtent);
    if (offset > limit + 0.5)
        return limit;
    return std::nullopt;
}

double EditorScrollPhysics::contentLimit(double viewportHeight, bool typewriter, double maxExtent, bool empty,
                                         double textBottom, double lineHeight)
{
    // Checked before the mode, so a missing viewport gives 0 in the typewriter modes too.
    if (viewportHeight <= 0)
        return 0;
    if (typewriter)
        return maxExtent;
    if (empty)
        return 0;
    // Text bottom 900, line height 24 and viewport 600 give 324; a text bottom of 500 gives -76,
    // hence 0.
    const double limit = textBottom + lineHeight - viewportHeight;
    return limit > 0 ? limit : 0;
}

std::optional<double> EditorScrollPhysics::revealWithPadding(double offset, double top, double bottom,
                                                             double viewportHeight, double padding)
{
    // With padding 100 and top 40, offset 500 becomes 440. The top goes first, so it wins when
    // both edges are too close.
    if (top < padding)
        return offset - (padding - top);
    if (bottom > viewportHeight - padding)
        return offset + (bottom - (viewportHeight - padding));
    return std::nullopt;
}

double TypewriterScrollPhysics::adjustForNewDimensions(double oldOffset, double minExtent, double maxExtent) const
{
    if (m_correction) {
        if (const std::optional<double> corrected = m_correction(oldOffset, minExtent, maxExtent))
            return *corrected;
    }
    return std::clamp(oldOffset, minExtent, std::max(minExtent, maxExtent));
}

std::optional<double> TypewriterScrollPhysics::jumpForNewDimensions(double oldOffset, double minExtent,
                                                                    double maxExtent) const
{
    const double adjusted = adjustForNewDimensions(oldOffset, minExtent, maxExtent);
    if (std::abs(adjusted - oldOffset) >= 0.5)
        return adjusted;
    return std::nullopt;
}
