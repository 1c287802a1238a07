/*
 * Saves, changes and later restores two latency settings of an open serial device. One is the
 * ASYNC_LOW_LATENCY flag, set through TIOCGSERIAL and TIOCSSERIAL on the descriptor. The other is
 * the latency_timer attribute under sysfs, read and written as a small text file. lowerLatency
 * records only what it actually changed, and restoreLatency undoes exactly that.
 */
#include "platform/serial_latency.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The device's name as the tty class knows it: the base name once symlinks are resolved.
std::string ttyName(const std::string& devicePath)
{
    std::string resolved = devicePath;
    // realpath fails on a missing path, and the base name of the given path is used then.
    if (char* real = realpath(devicePath.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    const size_t slash = resolved.rfind('/');
    return slash == std::string::npos ? resolved : resolved.substr(slash + 1);
}

bool readSmallFile(const std::string& file, std::string* text)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A single read of at most 32 bytes is made, so longer content is read only in part.
    char data[32];
    const ssize_t size = read(fd, data, sizeof data);
    close(fd);
    if (size <= 0)
        return false;
    text->assign(data, size_t(size));
    while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
        text->pop_back();
    return !text->empty();
}

bool writeSmallFile(const std::string& file, const std::string& text)
{
    // No O_CREAT: only an attribute that exists is written.
    const int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written;
}

} // namespace

LatencySettings lowerLatency(int fd, const std::string& devicePath, const std::string& sysfs)
{
    LatencySettings saved;
    serial_struct serial{};
    // The flag is touched only when it was off, so a device that already had it on keeps it after
    // restore.
    if (fd >= 0 && ioctl(fd, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY)) {
        serial.flags |= ASYNC_LOW_LATENCY;
        saved.lowLatencySet = ioctl(fd, TIOCSSERIAL, &serial) == 0;
    }

    const std::string timer = sysfs + "/class/tty/" + ttyName(devicePath) + "/device/latency_timer";
    std::string value;
    // A timer already at 1 is left alone and nothing is recorded, so close writes nothing back.
    if (readSmallFile(timer, &value) && value != "1" && writeSmallFile(timer, "1\n")) {
        saved.latencyTimerFile = timer;
        saved.latencyTimerValue = value;
    }
    return saved;
}

void restoreLatency(int fd, const LatencySettings& saved)
{
    serial_struct serial{};
    // Only the bit we turned on: other flags may have been changed meanwhile on purpose.
    if (saved.lowLatencySet && ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags &= ~int(ASYNC_LOW_LATENCY);
        (void)ioctl(fd, TIOCSSERIAL, &serial);
    }
    if (!saved.latencyTimerFile.empty())
        (void)writeSmallFile(saved.latencyTimerFile, saved.latencyTimerValue + "\n");
}
