// Opening and closing a device, and the per-descriptor record of what was found at open.
#include "platform/serial_port.h"
#include "platform/line_errors.h"
#include "platform/serial_latency.h"
#include "platform/uucp_lock.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What names a device whatever path leads to it: the device number for a device node (two
// nodes or a symlink reach the same port), file system and inode for anything else.
struct DeviceIdentity {
    bool deviceNode = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DeviceIdentity&) const = default;
};

DeviceIdentity identityOf(const struct stat& status)
{
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return {true, status.st_rdev, 0};
    return {false, status.st_dev, status.st_ino};
}

struct OpenPort {
    std::string path;
    DeviceIdentity identity;
    bool hasTermios = false;
    termios original{};
    LineErrorCounts lastCounts;
    std::string lockFile;       // our UUCP lock; empty when no lock folder took one
    LatencySettings latency;
};

std::mutex& portsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Every descriptor serialOpen handed out and serialClose has not yet taken back. Never
// destroyed: a program that exits with a port open still has its receive thread looking up
// the descriptor here until the session table's own clean-up has stopped it, and that runs
// after the destructors of statics made later, such as this one.
std::map<int, OpenPort>& openPorts()
{
    static auto* const ports = new std::map<int, OpenPort>;
    return *ports;
}

bool heldHere(const DeviceIdentity& identity)
{
    for (const auto& [fd, port] : openPorts()) {
        if (port.identity == identity)
            return true;
    }
    return false;
}

int failOpen(const std::string& path, int error, std::string* reason, int* errorOut)
{
    if (reason)
        *reason = path + ": " + std::strerror(error);
    if (errorOut)
        *errorOut = error;
    return -1;
}

} // namespace

int serialOpen(const std::string& path, std::string* reason, int* error)
{
    std::lock_guard lock(portsMutex());

    // Refuse before opening: opening a serial device already raises its modem lines.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return failOpen(path, errno, reason, error);
    if (heldHere(identityOf(status)))
        return failOpen(path, EBUSY, reason, error);
    OpenPort port;
    if (const int lockError = uucpLockTake(path, &port.lockFile); lockError != 0)
        return failOpen(path, lockError, reason, error);

    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        uucpLockRelease(port.lockFile);
        return failOpen(path, openError, reason, error);
    }
    const auto abandon = [&](int openError) {
        close(fd);
        uucpLockRelease(port.lockFile);
        return failOpen(path, openError, reason, error);
    };

    if (fstat(fd, &status) != 0)
        return abandon(errno);
    port.path = path;
    port.identity = identityOf(status);
    if (heldHere(port.identity))   // the path was replaced since the check above
        return abandon(EBUSY);
    // Another program holding the lock has the device in use: say so, not "try again".
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return abandon(errno == EWOULDBLOCK ? EBUSY : errno);
    // Keeps programs that do not lock out as well; ignored for root and for non-terminals.
    (void)ioctl(fd, TIOCEXCL);

    port.hasTermios = tcgetattr(fd, &port.original) == 0;
    if (!readLineErrorCounts(fd, &port.lastCounts))
        port.lastCounts = {};
    port.latency = lowerLatency(fd, path);
    openPorts()[fd] = std::move(port);
    return fd;
}

void serialClose(int fd)
{
    OpenPort port;
    {
        std::lock_guard lock(portsMutex());
        const auto found = openPorts().find(fd);
        // Not ours (or closed already): its number may belong to another file by now.
        if (found == openPorts().end())
            return;
        port = std::move(found->second);
        openPorts().erase(found);
    }
    restoreLatency(fd, port.latency);
    if (port.hasTermios)
        (void)tcsetattr(fd, TCSANOW, &port.original);
    // The exclusive mark outlives this descriptor while a pty peer keeps the terminal.
    (void)ioctl(fd, TIOCNXCL);
    (void)flock(fd, LOCK_UN);
    close(fd);
    // Only once the device is free: another program may take it the moment the lock is gone.
    uucpLockRelease(port.lockFile);
}

uint32_t serialInputQueue(int fd)
{
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? uint32_t(count) : 0;
}

uint32_t serialOutputQueue(int fd)
{
    int count = 0;
    return ioctl(fd, TIOCOUTQ, &count) == 0 && count > 0 ? uint32_t(count) : 0;
}

uint32_t serialLineErrors(int fd)
{
    std::lock_guard lock(portsMutex());
    const auto found = openPorts().find(fd);
    LineErrorCounts now;
    if (found == openPorts().end() || !readLineErrorCounts(fd, &now))
        return 0;
    const uint32_t bits = lineErrorBits(found->second.lastCounts, now);
    found->second.lastCounts = now;
    return bits;
}

void serialPurge(int fd)
{
    (void)tcflush(fd, TCIOFLUSH);
}
