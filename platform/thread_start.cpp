/*
 * Holds an atomic count of thread starts that should fail; startThread takes one per call until
 * none remain.
 */
#include "platform/thread_start.h"

#include <atomic>

namespace {
std::atomic<int> injectedFailures{0};
}

void injectThreadStartFailures(int count) { injectedFailures = count; }

bool takeInjectedThreadStartFailure()
{
    int left = injectedFailures.load();
    // A failed exchange reloads `left`, so concurrent callers never take more than were injected.
    while (left > 0)
        if (injectedFailures.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}
