/*
 * Converts line settings into raw-mode termios attributes, compares what a device reports back
 * with what was asked, and tells pseudo-terminals from real lines. serialApply runs
 * lineSettingsToTermios on the attributes it just read, writes the result, reads it back and hands
 * both to termiosTakesSettings together with isPseudoTerminal's answer. Each lookup helper returns
 * false for a value without a termios form, so the conversion fails before anything changes.
 */
#include "platform/serial_termios.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

struct SpeedEntry {
    uint32_t baudRate;
    speed_t constant;
};

// Only the rates listed here convert: 250000, for example, finds no entry, so speedConstant
// returns false and the whole conversion fails.
constexpr SpeedEntry speedTable[] = {
    {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
    {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
    {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
    {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
    {4000000, B4000000},
};

bool sizeFlag(uint8_t byteSize, tcflag_t* flag)
{
    switch (byteSize) {
    case 5: *flag = CS5; return true;
    case 6: *flag = CS6; return true;
    case 7: *flag = CS7; return true;
    case 8: *flag = CS8; return true;
    default: return false;
    }
}

bool parityFlags(uint8_t parity, tcflag_t* flags)
{
    switch (parity) {
    case 0: *flags = 0; return true;
    case 1: *flags = PARENB | PARODD; return true;
    case 2: *flags = PARENB; return true;
    // With CMSPAR the parity bit is fixed, and PARODD chooses whether it is one (mark) or zero
    // (space).
    case 3: *flags = PARENB | CMSPAR | PARODD; return true;   // mark
    case 4: *flags = PARENB | CMSPAR; return true;            // space
    default: return false;
    }
}

bool stopFlags(uint8_t stopBits, tcflag_t* flags)
{
    switch (stopBits) {
    case 0: *flags = 0; return true;
    // Asking for one and a half stop bits yields the same flags as asking for two, so the
    // read-back check cannot tell them apart.
    case 1:                           // one and a half: termios knows only one or two
    case 2: *flags = CSTOPB; return true;
    default: return false;
    }
}

// Unix98 slaves and masters, the old BSD pairs, and the /dev/ptmx multiplexer.
bool isPseudoTerminalDevice(dev_t device)
{
    const unsigned int majorNumber = major(device);
    return (majorNumber >= 128 && majorNumber <= 143) || majorNumber == 2 || majorNumber == 3
        || (majorNumber == 5 && minor(device) == 2);
}

} // namespace

bool speedConstant(uint32_t baudRate, speed_t* speed)
{
    for (const SpeedEntry& entry : speedTable) {
        if (entry.baudRate == baudRate) {
            *speed = entry.constant;
            return true;
        }
    }
    return false;
}

bool lineSettingsToTermios(const LineSettings& settings, termios* attributes)
{
    speed_t speed = 0;
    tcflag_t size = 0;
    tcflag_t parity = 0;
    tcflag_t stop = 0;
    // All four lookups run before any change, so a byte size of 9 makes sizeFlag fail and leaves
    // the caller's attributes as they were.
    if (!speedConstant(settings.baudRate, &speed) || !sizeFlag(settings.byteSize, &size)
        || !parityFlags(settings.parity, &parity) || !stopFlags(settings.stopBits, &stop))
        return false;

    termios t = *attributes;
    cfmakeraw(&t);
    // These bits are cleared after cfmakeraw because it sets CS8, and because bits left from
    // earlier use, such as CRTSCTS, must not survive.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | size | parity | stop;
    // No parity check on input: a byte that arrives with a parity error is passed on as it is.
    t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    // Bit 0 (DTR/DSR) has no flag here; serialApply drives that line itself.
    if (settings.flowControl & 2)
        t.c_cflag |= CRTSCTS;
    if (settings.flowControl & 4) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = 0x11;
        t.c_cc[VSTOP] = 0x13;
    }
    // Reads return what is there at once; waiting is done with poll().
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // A failure here also leaves the caller's attributes untouched, because only the copy has been
    // changed.
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0)
        return false;
    *attributes = t;
    return true;
}

bool termiosTakesSettings(const termios& wanted, const termios& actual, bool pseudoTerminal)
{
    // Only the bits the settings control are compared. For a 7E1 request on a pseudo-terminal, the
    // wanted CS7|PARENB against the reported CS8 would otherwise fail.
    tcflag_t lineFlags = PARODD | CMSPAR | CSTOPB | CRTSCTS;
    if (!pseudoTerminal)
        lineFlags |= CSIZE | PARENB;
    const tcflag_t flowFlags = IXON | IXOFF;
    return (wanted.c_cflag & lineFlags) == (actual.c_cflag & lineFlags)
        && (wanted.c_iflag & flowFlags) == (actual.c_iflag & flowFlags)
        && cfgetospeed(&wanted) == cfgetospeed(&actual)
        && cfgetispeed(&wanted) == cfgetispeed(&actual);
}

bool isPseudoTerminal(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode)
        && isPseudoTerminalDevice(status.st_rdev);
}
