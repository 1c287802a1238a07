// Everything sent to the box goes through writeBlock: typed characters, mode commands,
// sectors and streams, and the data-block replies.
#pragma once

#include "platform/window.h"

#include <cstdint>

// Writes all `length` bytes to the port of the session of `window`, one writer at a time per
// session. 1: every byte was taken, or the device failed part-way (marked on the screen);
// 0: no session, not connected, failed at once, or the write time-out ran out.
int writeBlock(Window window, const uint8_t* data, int32_t length);
// Sends one typed character and echoes it when local echo is on. 0 without a session or
// without a connection (the character is dropped), else 1.
int sendTypedChar(Window window, uint8_t ch);

// The write time-out of a block: 2000 ms plus the per-byte time fixed when the port opened.
uint32_t writeTimeoutMs(uint32_t msPerByte, uint32_t length);
