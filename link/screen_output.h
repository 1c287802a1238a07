// Putting text on a session's screen and telling its window what changed: received blocks,
// line-error marks and local echo all go this way.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <string_view>

struct Session;

// Writes `length` bytes (nothing for length <= 0) to the session's screen (NUL skipped, BEL
// beeps, BS/TAB/LF/CR act, every other byte one cell) and invalidates what changed: one
// rectangle per write, the whole view after a scroll. Safe from any thread; writes of one
// session never interleave, and no window call is made while the screen is locked.
void screenWrite(Session& s, const uint8_t* bytes, int32_t length);
// The same for the session of `window`: 0 without one, else 1.
int screenWrite(Window window, const uint8_t* bytes, int32_t length);

inline int screenWrite(Window window, std::string_view text)
{
    return screenWrite(window, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}
