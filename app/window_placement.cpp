/*
 * Geometry for restoring windows. saneRect repairs a stored rectangle's size and position.
 * reachable decides whether enough of a rectangle lies in an area to grab it, and the two visible
 * functions use that test to keep a saved place or replace it.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int64_t kSmallestSide = 60;
constexpr int64_t kLargestSide = 16384;
constexpr int64_t kFarthestPosition = 32768;
constexpr int64_t kGrabWidth = 48;     // enough title bar to take hold of
constexpr int64_t kGrabHeight = 16;

// Computed in 64 bits, so right minus left for extreme int32 values cannot overflow.
int64_t widthOf(const Rect& r) { return int64_t(r.right) - r.left; }
int64_t heightOf(const Rect& r) { return int64_t(r.bottom) - r.top; }

Rect moved(const Rect& r, int32_t left, int32_t top)
{
    return Rect{left, top, int32_t(left + widthOf(r)), int32_t(top + heightOf(r))};
}

} // namespace

Rect saneRect(Rect rect, const Rect& fallback)
{
    // Example: a saved width of 10 or of 20000 takes the fallback's width, and a left of 50000
    // becomes 32768.
    auto side = [](int64_t wanted, int64_t backup) {
        return wanted < kSmallestSide || wanted > kLargestSide ? backup : wanted;
    };
    const int64_t width = side(widthOf(rect), widthOf(fallback));
    const int64_t height = side(heightOf(rect), heightOf(fallback));
    const int64_t left = std::clamp<int64_t>(rect.left, -kFarthestPosition, kFarthestPosition);
    const int64_t top = std::clamp<int64_t>(rect.top, -kFarthestPosition, kFarthestPosition);
    return Rect{int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height)};
}

bool reachable(const Rect& rect, const Rect& area)
{
    const int64_t overlapWidth = std::min<int64_t>(rect.right, area.right)
                                 - std::max<int64_t>(rect.left, area.left);
    // The title bar is at the top: the window's top edge must be inside the area.
    const int64_t overlapHeight = std::min<int64_t>(rect.bottom, area.bottom)
                                  - std::max<int64_t>(rect.top, area.top);
    // The top edge must lie inside the area with 16 pixels below it. A window whose title bar is
    // above the area is therefore not reachable, even when its body shows.
    return overlapWidth >= kGrabWidth && overlapHeight >= kGrabHeight && rect.top >= area.top
           && int64_t(rect.top) + kGrabHeight <= area.bottom;
}

Rect visibleFrameRect(const Rect& saved, const std::vector<Rect>& screens, const Rect& fallback)
{
    for (const Rect& screen : screens) {
        // The saved rectangle is kept as soon as one screen shows it.
        if (reachable(saved, screen))
            return saved;
    }
    return fallback;
}

Rect visibleSessionRect(const Rect& saved, const Rect& clientArea, const Rect& fallback)
{
    if (reachable(saved, clientArea))
        return saved;
    return moved(saved, fallback.left, fallback.top);
}
