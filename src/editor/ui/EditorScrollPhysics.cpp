#include "editor/ui/EditorScrollPhysics.h"

#include <algorithm>

double EditorScrollPhysics::effectiveMaximum(double maxExtent) const
{
    if (!m_limit)
        return maxExtent;
    const std::optional<double> limit = m_limit();
    return limit && *limit < maxExtent ? *limit : maxExtent;
}

double EditorScrollPhysics::clampOffset(double offset, double minExtent, double maxExtent) const
{
    const double max = std::max(minExtent, effectiveMaximum(maxExtent));
    return std::clamp(offset, minExtent, max);
}

double TypewriterScrollPhysics::adjustForNewDimensions(double oldOffset, double minExtent, double maxExtent) const
{
    if (m_correction) {
        if (const std::optional<double> corrected = m_correction(oldOffset, minExtent, maxExtent))
            return *corrected;
    }
    return std::clamp(oldOffset, minExtent, std::max(minExtent, maxExtent));
}
