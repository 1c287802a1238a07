#include "platform/serial_port.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

int wakeupCreate()
{
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void wakeupSignal(int wakeFd)
{
    if (wakeFd < 0)
        return;
    const uint64_t one = 1;
    // EAGAIN only when the counter is full, and then it is signalled already.
    while (write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void wakeupClear(int wakeFd)
{
    if (wakeFd < 0)
        return;
    uint64_t count = 0;
    // Reading an eventfd takes its whole count; EAGAIN means nothing was pending.
    while (read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void wakeupClose(int wakeFd)
{
    if (wakeFd >= 0)
        close(wakeFd);
}

void waitForWakeup(int wakeFd, int timeoutMs)
{
    pollfd wake{wakeFd, POLLIN, 0};
    poll(&wake, 1, timeoutMs);
}
