// Where windows go when the saved rectangles are odd: every window must appear on screen,
// whatever the settings file says.
#pragma once

#include "platform/window.h"

#include <vector>

// A rectangle a window can have: an inverted, tiny or huge width or height takes the
// fallback's, and the position is kept within a range no screen exceeds.
Rect saneRect(Rect rect, const Rect& fallback);

// True when enough of `rect` lies inside `area` to grab the window's title bar.
bool reachable(const Rect& rect, const Rect& area);

// The frame's rectangle: the saved one when a screen shows it, otherwise the default.
Rect visibleFrameRect(const Rect& saved, const std::vector<Rect>& screens, const Rect& fallback);
// A session window's rectangle in the client area: moved to its default place (keeping its
// size) when the client area would not show it.
Rect visibleSessionRect(const Rect& saved, const Rect& clientArea, const Rect& fallback);
