// The mode commands that put the box's loader into download mode.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <string_view>

// Kind 0 "\rm:software\r" (any unknown kind too), 1 "\rm:firmware\r" (replaces the boot block:
// asks first), 2 "\rm:firmwarb\r", 3 "\rm:m5256k\r".
std::string_view modeString(int kind);

// Sends the mode string one byte at a time, 50 ms after each, echoing when local echo is on.
// 1 when sent; 0 without a session or connection, or when the boot-block question is declined.
int sendModeCommand(Window window, int kind);

// Returns once `milliseconds` have passed on the tick counter. Sleeps, and handles no events
// meanwhile, so nothing else runs on the GUI thread while a mode string goes out.
void spinDelay(uint32_t milliseconds);
