// A semaphore whose count is 0 or 1. A release while the count is already 1 is lost:
// sector requests that pile up before the sender waits again merge into one.
// (std::binary_semaphore cannot be used: releasing a full one is undefined.)
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class SaturatingSemaphore {
public:
    explicit SaturatingSemaphore(bool initiallySet = true) : count_(initiallySet ? 1 : 0) {}

    void release();
    void wait();
    // false when the deadline passed without a count.
    bool waitFor(std::chrono::milliseconds timeout);
    // Waits for a count unless `stopped()` holds (checked before and after every wake-up).
    // true: a count was taken; false: stopped, and a pending count is left for the next waiter.
    // Whoever makes `stopped()` true calls interrupt() afterwards.
    template <class Stopped>
    bool waitUnless(Stopped stopped)
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return count_ > 0 || stopped(); });
        if (stopped())
            return false;
        count_ = 0;
        return true;
    }
    // Wakes every waiter to look at its stop condition again; the count stays as it is.
    void interrupt();
    // Forgets a pending count; reset(true) gives it one again.
    void reset(bool set);
    int count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    int count_;
};
