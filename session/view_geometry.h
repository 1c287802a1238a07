// The scroll and panel geometry of a session's view, kept in the session record: the view
// only moves pixels and scroll bars to match what these decide.
#pragma once

#include "screen/scroll_rules.h"

#include <cstdint>
#include <optional>

struct Session;

// How far the grid moved on each axis (0 or negative after a resize).
struct ScrollShift {
    int32_t dx = 0;
    int32_t dy = 0;
};

// A new client size: ranges follow the grid, positions are pulled back into them (so a window
// scrolled to the end keeps the grid's end at its edge when it grows), and the session's
// progress panel is laid along its own bottom edge.
ScrollShift resizeScreen(Session& s, int32_t height, int32_t width);

// A scroll request on one axis; the applied step, or nothing when the code moves nothing.
std::optional<int32_t> scrollScreenVertically(Session& s, int code, int32_t position);
std::optional<int32_t> scrollScreenHorizontally(Session& s, int code, int32_t position);
