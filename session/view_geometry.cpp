/*
 * Keeps a session's scroll ranges, scroll positions and progress-panel rectangle in step with its
 * client size and with scroll requests, all stored in the Session record. resizeScreen recomputes
 * both ranges from the grid's fixed size in cells, pulls each position back into its new range and
 * reports that pull as the shift. The scroll functions move a position only by the step that
 * scrollStep decides.
 */
#include "session/view_geometry.h"

#include "screen/panel_layout.h"
#include "screen/screen_cells.h"
#include "session/session.h"

#include <algorithm>

namespace {

// Pulls a position back into a range that may just have shrunk; the step taken.
int32_t clampInto(std::atomic<int32_t>& position, int32_t maximum)
{
    const int32_t old = position;
    // d is never positive. A position of 30 against a new maximum of 20 gives d = -10 and leaves
    // the position at 20; when the position is already in range, d is 0.
    const int32_t d = std::min(old, maximum) - old;
    position = old + d;
    return d;
}

std::optional<int32_t> applyStep(std::atomic<int32_t>& position, const ScrollAxis& axis, int code,
                                 int32_t thumb)
{
    const std::optional<int32_t> d = scrollStep(axis, code, thumb);
    // Without a step the position stays as it is, and the caller gets the empty result back.
    if (d)
        position = axis.position + *d;
    return d;
}

} // namespace

ScrollShift resizeScreen(Session& s, int32_t height, int32_t width)
{
    ScrollShift shift;
    s.clientHeight = height;
    // The height is stored before the maximum is computed, so the range always matches the size
    // being applied.
    s.vScrollMax = scrollMaximum(kScreenRows, s.charHeight, height);
    shift.dy = clampInto(s.vScrollPos, s.vScrollMax);

    s.clientWidth = width;
    s.hScrollMax = scrollMaximum(kScreenColumns, s.charWidth, width);
    shift.dx = clampInto(s.hScrollPos, s.hScrollMax);

    // The panel depends only on the new size, not on the scroll positions just clamped.
    const PanelRect panel = panelFor(height, width);
    s.panelLeft = panel.left;
    s.panelTop = panel.top;
    s.panelWidth = panel.width;
    s.panelHeight = panel.height;
    return shift;
}

std::optional<int32_t> scrollScreenVertically(Session& s, int code, int32_t position)
{
    const ScrollAxis axis{s.vScrollPos, s.vScrollMax, s.charHeight, s.clientHeight};
    return applyStep(s.vScrollPos, axis, code, position);
}

std::optional<int32_t> scrollScreenHorizontally(Session& s, int code, int32_t position)
{
    const ScrollAxis axis{s.hScrollPos, s.hScrollMax, s.charWidth, s.clientWidth};
    return applyStep(s.hScrollPos, axis, code, position);
}
