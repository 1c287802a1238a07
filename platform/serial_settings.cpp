#include "platform/serial_port.h"
#include "platform/serial_termios.h"

#include <sys/ioctl.h>
#include <termios.h>

namespace {

// Raises or drops one modem line. A pseudo-terminal has none and refuses; that is no error.
void setModemLine(int fd, int line, bool raised)
{
    (void)ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line);
}

} // namespace

bool serialApply(int fd, const LineSettings& settings)
{
    termios wanted{};
    if (tcgetattr(fd, &wanted) != 0 || !lineSettingsToTermios(settings, &wanted))
        return false;
    // tcsetattr succeeds when any part was taken, so only reading back tells what the
    // device really does.
    termios actual{};
    if (tcsetattr(fd, TCSANOW, &wanted) != 0 || tcgetattr(fd, &actual) != 0
        || !termiosTakesSettings(wanted, actual, isPseudoTerminal(fd)))
        return false;
    setModemLine(fd, TIOCM_DTR, settings.flowControl & 1);
    setModemLine(fd, TIOCM_RTS, settings.flowControl & 2);
    return true;
}
