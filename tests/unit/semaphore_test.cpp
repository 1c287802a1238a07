/*
 * Checks a semaphore whose count never exceeds one: it starts at 0 or 1 from a bool, extra
 * releases are dropped, reset sets the count outright, and waitFor reports whether it took the
 * count before the timeout.
 */
#include "platform/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(SaturatingSemaphore, ReleasesBeyondOneAreLost)
{
    SaturatingSemaphore sem(false);
    sem.release();
    sem.release();
    EXPECT_EQ(sem.count(), 1);
    EXPECT_TRUE(sem.waitFor(0ms));
    EXPECT_FALSE(sem.waitFor(20ms));
}

TEST(SaturatingSemaphore, StartsWithTheGivenCountAndResets)
{
    SaturatingSemaphore set(true);
    EXPECT_TRUE(set.waitFor(0ms));
    SaturatingSemaphore empty(false);
    EXPECT_FALSE(empty.waitFor(0ms));

    empty.release();
    empty.reset(false);
    EXPECT_FALSE(empty.waitFor(0ms));
    empty.reset(true);
    EXPECT_TRUE(empty.waitFor(0ms));
}

TEST(SaturatingSemaphore, WaiterSleepsUntilReleased)
{
    SaturatingSemaphore sem(false);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        sem.wait();
        woke = true;
    });
    EXPECT_FALSE(woke.load());
    sem.release();
    waiter.join();
    EXPECT_TRUE(woke.load());
    // The waiter's wait took the one release, leaving the count at 0.
    EXPECT_EQ(sem.count(), 0);
}
