// The session's 35 x 80 text screen: the one way text gets onto it.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <string_view>

// Writes `length` bytes (nothing for length <= 0) to the screen of the session of `window`:
// NUL is skipped, BEL beeps, BS/TAB/LF/CR act, every other byte is one visible cell.
// Returns 0 without a session, else 1. Safe to call from any thread; writes of one session
// never interleave.
int screenWrite(Window window, const uint8_t* bytes, int32_t length);

inline int screenWrite(Window window, std::string_view text)
{
    return screenWrite(window, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}
