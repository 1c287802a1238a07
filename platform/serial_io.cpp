// Reading, waiting for input and writing with a deadline, all on a non-blocking descriptor.
#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;   // CLOCK_MONOTONIC

void setError(int* error, int value)
{
    if (error)
        *error = value;
}

enum class Writable { Ready, TimedOut, Failed };

// Sleeps until the device takes more output or the deadline passes.
Writable waitWritable(int fd, Clock::time_point deadline, int* error)
{
    for (;;) {
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return Writable::TimedOut;
        pollfd entry{fd, POLLOUT, 0};
        const int ready = poll(&entry, 1, int(std::min<long long>(remaining.count(), INT_MAX)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return Writable::Failed;
        }
        if (entry.revents & POLLOUT)
            return Writable::Ready;
        if (entry.revents & POLLNVAL) {
            *error = EBADF;
            return Writable::Failed;
        }
        // A hang-up that will never take output again: waiting on would only spin.
        if (entry.revents & (POLLHUP | POLLERR)) {
            *error = ENXIO;
            return Writable::Failed;
        }
    }
}

} // namespace

long serialRead(int fd, uint8_t* buffer, size_t length, int* error)
{
    if (length == 0)
        return 0;
    for (;;) {
        const ssize_t count = read(fd, buffer, length);
        if (count >= 0)
            return long(count);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        setError(error, errno);
        return -1;
    }
}

SerialWait serialWaitInput(int fd, int wakeFd, int* error)
{
    if (fd < 0) {
        setError(error, EBADF);
        return SerialWait::Failed;
    }
    for (;;) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            setError(error, errno);
            return SerialWait::Failed;
        }
        // The wake-up comes first: a port being closed must not keep reading.
        const short wake = entries[1].revents;
        if (wake & POLLIN) {
            wakeupClear(wakeFd);
            return SerialWait::Woken;
        }
        if (wake & (POLLNVAL | POLLERR | POLLHUP)) {
            setError(error, EBADF);
            return SerialWait::Failed;
        }

        const short device = entries[0].revents;
        if (device & POLLNVAL) {
            setError(error, EBADF);
            return SerialWait::Failed;
        }
        // A hung-up terminal stays readable for ever; it counts as input only while bytes
        // are left to read.
        if (device & (POLLHUP | POLLERR)) {
            if ((device & POLLIN) && serialInputQueue(fd) > 0)
                return SerialWait::Input;
            setError(error, ENXIO);
            return SerialWait::Failed;
        }
        if (device & POLLIN)
            return SerialWait::Input;
    }
}

SerialWriteResult serialWrite(int fd, const uint8_t* data, size_t length, uint32_t timeoutMs)
{
    SerialWriteResult result;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (result.written < length) {
        const ssize_t count = write(fd, data + result.written, length - result.written);
        if (count > 0) {
            result.written += size_t(count);   // a short write: go on with the rest
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result.error = errno;
            break;
        }
        const Writable state = waitWritable(fd, deadline, &result.error);
        if (state == Writable::TimedOut) {
            result.timedOut = true;
            break;
        }
        if (state == Writable::Failed)
            break;
    }
    return result;
}
