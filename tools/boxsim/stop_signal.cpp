/*
 * Routes the stop signals to a descriptor: openStopSignal blocks them and opens the signalfd once,
 * and stopRequested then polls it without waiting.
 */
#include "stop_signal.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <system_error>

namespace boxsim {

int openStopSignal() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // The signals are blocked first, or one could still take its default action instead of staying
    // pending for the descriptor.
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    }
    signal(SIGPIPE, SIG_IGN);
    const int fd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "signalfd");
    }
    return fd;
}

bool stopRequested(int stopFd) {
    pollfd entry{stopFd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

}  // namespace boxsim
