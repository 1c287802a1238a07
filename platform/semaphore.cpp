/*
 * A count of 0 or 1, guarded by one mutex, with a condition variable to wake waiters. release and
 * reset(true) set the count to 1 rather than add to it, and each wait that succeeds sets it back
 * to 0.
 */
#include "platform/semaphore.h"

void SaturatingSemaphore::release()
{
    {
        std::lock_guard lock(mutex_);
        // Setting rather than adding means two releases before a wait give one wake-up.
        count_ = 1;
    }
    released_.notify_one();
}

void SaturatingSemaphore::wait()
{
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return count_ > 0; });
    count_ = 0;
}

bool SaturatingSemaphore::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    if (!released_.wait_for(lock, timeout, [this] { return count_ > 0; }))
        return false;
    count_ = 0;
    return true;
}

void SaturatingSemaphore::interrupt()
{
    // Taking the lock orders the waker's change of the stop condition before the waiter's look.
    { std::lock_guard lock(mutex_); }
    released_.notify_all();
}

void SaturatingSemaphore::reset(bool set)
{
    {
        std::lock_guard lock(mutex_);
        count_ = set ? 1 : 0;
    }
    if (set)
        released_.notify_one();
}

int SaturatingSemaphore::count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}
