// Deadlines on the monotonic clock, shared by every wait of the simulated box.
#pragma once

#include <chrono>

namespace boxsim {

using Clock = std::chrono::steady_clock;

// A timeout of this length waits without limit.
inline constexpr Clock::duration kNoLimit = Clock::duration::max();

// now + timeout, or Clock::time_point::max() for kNoLimit (which would overflow the sum).
Clock::time_point deadlineAfter(Clock::duration timeout);

// The timeout argument of poll(): -1 without limit, otherwise the milliseconds left, rounded
// up so that a wait never ends a fraction too early and comes straight back to poll again.
int pollTimeoutMs(Clock::time_point deadline);

double secondsBetween(Clock::time_point from, Clock::time_point to);

}  // namespace boxsim
