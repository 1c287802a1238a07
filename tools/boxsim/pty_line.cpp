#include "pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "outcome.h"
#include "stop_signal.h"

namespace boxsim {

namespace {

[[noreturn]] void throwSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void setFlag(int fd, int getCommand, int setCommand, int flag) {
    const int flags = fcntl(fd, getCommand);
    if (flags < 0 || fcntl(fd, setCommand, flags | flag) < 0) {
        throwSystemError("fcntl");
    }
}

// Raw mode at once (TCSANOW): a flush would drop what the peer has sent already.
void makeRaw(int fd) {
    termios raw{};
    if (tcgetattr(fd, &raw) != 0) throwSystemError("tcgetattr");
    cfmakeraw(&raw);
    if (tcsetattr(fd, TCSANOW, &raw) != 0) throwSystemError("tcsetattr");
}

// A UART sends about one millisecond of bytes between two looks at the clock here.
std::size_t sliceBytes(unsigned baud) {
    return std::max<std::size_t>(1, baud / 10000);
}

}  // namespace

PtyLine::PtyLine(const LineSettings& settings, int stopFd) : settings_(settings), stopFd_(stopFd) {
    if (settings_.device.empty()) {
        openPseudoTerminal();
    } else {
        openDevice();
    }
}

void PtyLine::openPseudoTerminal() {
    // openpty opens the slave with O_NOCTTY, so it never becomes our controlling terminal.
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        throwSystemError("openpty");
    }
    setFlag(master_, F_GETFD, F_SETFD, FD_CLOEXEC);
    setFlag(slave_, F_GETFD, F_SETFD, FD_CLOEXEC);
    setFlag(master_, F_GETFL, F_SETFL, O_NONBLOCK);
    makeRaw(slave_);

    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) throwSystemError("ptsname_r");
    slavePath_ = name;
}

void PtyLine::openDevice() {
    // O_NOCTTY: a terminal device must not become our controlling terminal either.
    master_ = open(settings_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) {
        throw std::system_error(errno, std::generic_category(), settings_.device);
    }
    makeRaw(master_);
    slavePath_ = settings_.device;
}

PtyLine::~PtyLine() {
    close(master_);
    if (slave_ >= 0) close(slave_);
}

void PtyLine::write(std::string_view bytes) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void PtyLine::write(std::span<const std::uint8_t> bytes) {
    throwIfStopped();
    if (settings_.baud == 0) {
        writeAll(bytes);
        return;
    }
    const Clock::time_point start = std::max(Clock::now(), lineFreeAt_);
    const std::size_t slice = sliceBytes(settings_.baud);
    for (std::size_t first = 0; first < bytes.size(); first += slice) {
        const std::size_t count = std::min(slice, bytes.size() - first);
        // The slice leaves when its last byte may: none of its bytes goes out early.
        sleepUntil(start + byteTime(first + count - 1));
        writeAll(bytes.subspan(first, count));
    }
    lineFreeAt_ = start + byteTime(bytes.size());
}

void PtyLine::writeAll(std::span<const std::uint8_t> bytes) {
    Clock::time_point deadline = deadlineAfter(settings_.peerTimeout);
    while (!bytes.empty()) {
        const ssize_t written = ::write(master_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            deadline = deadlineAfter(settings_.peerTimeout);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) {
            throw BoxFailure(std::string("peer closed (write: ") + std::strerror(errno) + ")");
        }
        if (!waitForMaster(POLLOUT, deadline)) {
            throw BoxFailure("timed out waiting for the peer to read what the box sent");
        }
    }
}

std::size_t PtyLine::read(std::span<std::uint8_t> into, Clock::time_point deadline) {
    for (;;) {
        const ssize_t got = ::read(master_, into.data(), into.size());
        if (got > 0) return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0 || errno != EAGAIN) {
            // EIO: no descriptor of the slave is open any more. Cannot happen while we hold one,
            // but a hung-up line must end the scenario rather than be polled again and again.
            throw BoxFailure("peer closed");
        }
        if (!waitForMaster(POLLIN, deadline)) return 0;
    }
}

bool PtyLine::waitForMaster(short events, Clock::time_point deadline) {
    pollfd entries[2] = {{master_, events, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        const int ready = poll(entries, 2, pollTimeoutMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            throwSystemError("poll");
        }
        if (entries[1].revents != 0) throw Terminated{};
        if ((entries[0].revents & events) != 0) return true;
        if ((entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            throw BoxFailure("peer closed");
        }
        if (ready == 0) return false;
    }
}

int PtyLine::bytesNotYetTaken() const {
    // The slave's input queue (FIONREAD on our own slave descriptor) holds what the peer has
    // not read; a device's output queue (TIOCOUTQ) what it has not sent yet.
    int waiting = 0;
    const bool known = slave_ >= 0 ? ioctl(slave_, FIONREAD, &waiting) == 0
                                   : ioctl(master_, TIOCOUTQ, &waiting) == 0;
    return known ? waiting : -1;
}

void PtyLine::waitUntilPeerHasRead(Clock::duration limit) {
    const Clock::time_point deadline = deadlineAfter(limit);
    // A byte just written may still sit in the kernel's flip buffer and not count yet, so the
    // queue must be found empty twice, a few milliseconds apart.
    constexpr auto kRecheck = std::chrono::milliseconds(10);
    int emptyLooks = 0;
    while (emptyLooks < 2 && Clock::now() < deadline) {
        const int waiting = bytesNotYetTaken();
        if (waiting < 0) return;
        emptyLooks = waiting == 0 ? emptyLooks + 1 : 0;
        if (emptyLooks == 2) return;
        pollfd stop{stopFd_, POLLIN, 0};
        const auto nextLook = std::min(deadline, Clock::now() + kRecheck);
        if (poll(&stop, 1, pollTimeoutMs(nextLook)) > 0) return;
    }
}

void PtyLine::throwIfStopped() const {
    if (stopRequested(stopFd_)) throw Terminated{};
}

void PtyLine::sleepUntil(Clock::time_point when) const {
    if (when > Clock::now()) {
        // steady_clock is CLOCK_MONOTONIC, so its time points are absolute times of that clock.
        const auto sinceEpoch = when.time_since_epoch();
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
        timespec at{};
        at.tv_sec = static_cast<time_t>(secs.count());
        at.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - secs).count());
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    throwIfStopped();
}

Clock::duration PtyLine::byteTime(std::uint64_t bytes) const {
    // Ten bit times per byte; in nanoseconds the product stays far below 2^63 for any burst.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(bytes * 10'000'000'000ULL / settings_.baud));
}

}  // namespace boxsim
