/*
 * Supplies the millisecond tick from the monotonic clock, cut to 32 bits, unless a test has
 * installed another source.
 */
#include "platform/tick.h"

#include <atomic>
#include <time.h>

namespace {

uint32_t monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    // Keeping only the low 32 bits makes the counter wrap.
    return uint32_t(ms);
}

std::atomic<TickSource> source{nullptr};

} // namespace

uint32_t tickCount()
{
    const TickSource s = source.load(std::memory_order_relaxed);
    return s ? s() : monotonicMilliseconds();
}

void setTickSource(TickSource s) { source.store(s, std::memory_order_relaxed); }
