// The 32-bit millisecond tick counter. It wraps after 49.7 days, so every difference
// of two ticks is taken as uint32_t.
#pragma once

#include <cstdint>

uint32_t tickCount();

// Tests replace the clock (for example to start just below the wrap); nullptr restores it.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);

inline uint32_t ticksSince(uint32_t start) { return tickCount() - start; }
