/*
 * Decides whether a stored window rectangle can be used, by checking its size first and then its
 * overlap with each screen in turn.
 */
#include "watchlist/engine/WindowPlacement.h"

#include <algorithm>

namespace tw::watchlist {

bool IsUsableWindowRect(const WindowRect& rect, const std::vector<WindowRect>& screens)
{
    if (rect.width < kMinWindowWidth || rect.height < kMinWindowHeight) {
        return false;
    }
    const long long right = static_cast<long long>(rect.left) + rect.width;
    const long long bottom = static_cast<long long>(rect.top) + rect.height;
    for (const WindowRect& screen : screens) {
        const long long sRight = static_cast<long long>(screen.left) + screen.width;
        const long long sBottom = static_cast<long long>(screen.top) + screen.height;
        // The overlap must come from one screen; parts on two screens are not added up. On a
        // screen spanning 0 to 1920, a left edge of 1870 leaves 50 and passes, 1871 fails.
        const long long overlapX = std::min(right, sRight) - std::max<long long>(rect.left, screen.left);
        const long long overlapY = std::min(bottom, sBottom) - std::max<long long>(rect.top, screen.top);
        if (overlapX >= kMinVisibleOverlap && overlapY >= kMinVisibleOverlap) {
            return true;
        }
    }
    return false;
}

} // namespace tw::watchlist
