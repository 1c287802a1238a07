// SIGTERM, SIGINT and SIGHUP as a descriptor, so every wait of the box can include them in its
// poll and end cleanly instead of dying in the middle of a write.
#pragma once

namespace boxsim {

// Blocks the stop signals, ignores SIGPIPE (a closed stdout reader must not kill the box before
// it decides) and returns a signalfd that becomes readable once a stop signal is pending.
// The signal stays pending, so the descriptor stays readable. Throws std::system_error.
int openStopSignal();

// True when a stop signal is pending; does not wait.
bool stopRequested(int stopFd);

}  // namespace boxsim
