// The driver's cumulative line-error counters, and their growth as the classic error bits.
#pragma once

#include <cstdint>

struct LineErrorCounts {
    uint32_t bufferOverrun = 0;   // receive buffer overflow
    uint32_t overrun = 0;         // UART overrun
    uint32_t parity = 0;
    uint32_t framing = 0;
    uint32_t breaks = 0;
};

// Reads the counters (TIOCGICOUNT); false where the driver keeps none.
bool readLineErrorCounts(int fd, LineErrorCounts* counts);

// Bit values of the counters that grew from `before` to `after`: 1 receive overflow,
// 2 overrun, 4 parity, 8 framing, 16 break. The counters may wrap.
uint32_t lineErrorBits(const LineErrorCounts& before, const LineErrorCounts& after);
