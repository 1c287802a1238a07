/*
 * Snapshots the serial driver's interrupt counters and turns the difference between two snapshots
 * into a bit mask.
 */
#include "platform/line_errors.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

bool readLineErrorCounts(int fd, LineErrorCounts* counts)
{
    serial_icounter_struct driver{};
    if (ioctl(fd, TIOCGICOUNT, &driver) != 0)
        return false;
    counts->bufferOverrun = uint32_t(driver.buf_overrun);
    counts->overrun = uint32_t(driver.overrun);
    counts->parity = uint32_t(driver.parity);
    counts->framing = uint32_t(driver.frame);
    counts->breaks = uint32_t(driver.brk);
    return true;
}

uint32_t lineErrorBits(const LineErrorCounts& before, const LineErrorCounts& after)
{
    uint32_t bits = 0;
    // Counters are compared for change, not for growth, so a counter that wrapped past zero still
    // sets its bit.
    if (after.bufferOverrun != before.bufferOverrun) bits |= 1;
    if (after.overrun != before.overrun) bits |= 2;
    if (after.parity != before.parity) bits |= 4;
    if (after.framing != before.framing) bits |= 8;
    if (after.breaks != before.breaks) bits |= 16;
    return bits;
}
