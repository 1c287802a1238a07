/*
 * Scroll arithmetic: the range is how far the content overhangs the client, and each step is
 * clamped so that the position stays within 0..maximum.
 */
#include "screen/scroll_rules.h"

#include <algorithm>

int32_t scrollMaximum(int32_t cells, int32_t cellSize, int32_t clientSize)
{
    // The product is taken in 64 bits so it cannot overflow. For example, 80 cells of 9 px in a
    // 600 px client give 120, and a client wider than the content gives 0.
    const int64_t overhang = int64_t(cells) * cellSize - clientSize;
    return int32_t(std::clamp<int64_t>(overhang, 0, INT32_MAX));
}

std::optional<int32_t> scrollStep(const ScrollAxis& axis, int code, int32_t position)
{
    int64_t d = 0;
    switch (code) {
    case kScrollLineUp:
        d = -int64_t(axis.line);
        break;
    case kScrollLineDown:
        d = axis.line;
        break;
    case kScrollPageUp:
        d = -int64_t(axis.page);
        break;
    case kScrollPageDown:
        d = axis.page;
        break;
    case kScrollThumbPosition:
        d = int64_t(position) - axis.position;
        break;
    case kScrollTop:
        d = -int64_t(axis.position);
        break;
    case kScrollBottom:
        d = int64_t(axis.maximum) - axis.position;
        break;
    default:   // thumb tracking, end of scroll and anything unknown
        return std::nullopt;
    }
    // At position 100 with maximum 120, a 600 px page down is cut to 20; the next test likewise
    // stops an upward step at 0.
    if (axis.position + d > axis.maximum)
        d = int64_t(axis.maximum) - axis.position;
    if (axis.position + d < 0)
        d = -int64_t(axis.position);
    return int32_t(d);
}
