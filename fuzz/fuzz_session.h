// The live sessions the fuzz targets feed: slot 1 and slot 2 on fake windows, made once.
#pragma once

#include "platform/window.h"
#include "session/session.h"

// The window of the session in `slot` (1 or 2), which is made on first use.
Window fuzzWindow(int slot = 1);
Session& fuzzSession(int slot = 1);

// Puts the session back the way an open port leaves it: empty screen, cursor home, no line
// collected, no download, conversation or escape sequence under way.
void resetFuzzSession(int slot = 1);
