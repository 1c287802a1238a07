/*
 * Turns timeouts into absolute steady-clock deadlines and deadlines back into poll() timeouts,
 * with time_point::max standing for no limit throughout.
 */
#include "deadline.h"

#include <climits>

namespace boxsim {

Clock::time_point deadlineAfter(Clock::duration timeout) {
    if (timeout == kNoLimit) {
        return Clock::time_point::max();
    }
    return Clock::now() + timeout;
}

int pollTimeoutMs(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) {
        return -1;
    }
    const auto left = deadline - Clock::now();
    // A deadline already past gives 0, so poll only checks what is ready.
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Clamped because poll takes an int.
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace boxsim
