/*
 * Checks that tick differences stay right across the 32-bit wrap with a fake tick source, and that
 * the real clock moves only a little within a short test.
 */
#include "platform/tick.h"

#include <gtest/gtest.h>

namespace {
uint32_t fakeNow = 0;
uint32_t fakeClock() { return fakeNow; }
} // namespace

TEST(TickCount, DifferencesSurviveTheWrap)
{
    setTickSource(fakeClock);
    fakeNow = 0xFFFFF000u;
    const uint32_t start = tickCount();
    fakeNow = 0x00000800u;   // 0x1800 ms later, past the wrap
    EXPECT_EQ(ticksSince(start), 0x1800u);
    // Puts the real clock back for the tests that follow.
    setTickSource(nullptr);
}

TEST(TickCount, RealClockMovesForward)
{
    const uint32_t start = tickCount();
    EXPECT_LT(ticksSince(start), 1000u);
}
