#include "link/receive_loop.h"

#include "link/block_dispatch.h"
#include "link/commands.h"
#include "link/error_mark.h"
#include "link/screen_output.h"
#include "link/session_logging.h"
#include "link/serial_device.h"
#include "platform/serial_port.h"
#include "platform/tick.h"
#include "session/session.h"

#include <algorithm>

namespace {

// After a failed read the thread waits this long (or until the port closes) before it tries
// again, so a device that keeps failing costs no CPU and fills no screen.
constexpr int kFailureBackoffMs = 100;

// The thread could not set itself up, or the device went away: the session must not go on
// saying "connected" while nothing is received, so its window closes the port.
void giveUp(Session& s)
{
    windows().postCommand(s.window, command::portLost, 0);
}

} // namespace

uint32_t readBlock(Session& s, uint8_t* buffer, uint32_t maxLength)
{
    const int fd = s.portHandle;
    if (fd < 0)
        return 0;
    const SerialDevice& device = serialDevice();
    // Line errors seen while reads succeed are dropped: marks only accompany failures.
    device.lineErrors(fd);
    const uint32_t count = std::min(maxLength, device.inputQueue(fd));
    if (count == 0)
        return 0;

    int error = 0;
    const long got = device.read(fd, buffer, count, &error);
    if (got > 0) {
        s.readFailing = false;
        return uint32_t(got);
    }
    if (got < 0 && !s.readFailing) {
        s.readFailing = true;
        writeErrorMark(s, systemErrorCode(error));
    }
    const uint32_t lineErrors = device.lineErrors(fd);
    if (lineErrors != 0 && s.displayErrors.load() == 1)
        writeErrorMark(s, lineErrors);
    return 0;
}

int receiveLoop(Session& s, int wakeFd)
{
    int result = 1;
    if (wakeFd < 0) {
        windows().messageBox(nullptr, "Failed to create event for thread!", "TORVA Error!",
                             MessageIcon::Exclamation, MessageButtons::Ok);
        giveUp(s);
        result = 0;
    }

    uint8_t block[kReceiveBlockSize];
    s.readFailing = false;
    while (result == 1 && s.connected.load() == 1) {
        if (s.receiveRun.load() == 0)
            break;
        int error = 0;
        const SerialWait woke = serialWaitInput(s.portHandle, wakeFd, &error);
        if (s.receiveRun.load() == 0)
            break;
        if (woke == SerialWait::Failed) {
            // The device hung up (adapter pulled, peer gone): one mark, then the window is
            // asked to close the port; it can be opened again once the device is back.
            writeErrorMark(s, systemErrorCode(error));
            giveUp(s);
            break;
        }
        if (woke == SerialWait::Woken)
            continue;
        uint32_t got = 0;
        do {
            got = readBlock(s, block, kReceiveBlockSize);
            if (got != 0) {
                // Conversations first, the screen afterwards: a block that starts a
                // conversation is already kept off the screen.
                dispatchBlock(s, block, int32_t(got), tickCount());
                if (!conversationHoldsScreen(s)) {
                    // The log first: whatever the screen shows is in the log's queue already.
                    logReceived(s, block, got);
                    screenWrite(s, block, int32_t(got));
                    windows().updateNow(s.window);
                }
            }
            if (got == 0 && s.readFailing)
                waitForWakeup(wakeFd, kFailureBackoffMs);
        } while (got > 0 && s.receiveRun.load() == 1);
    }

    s.receiveThreadId = 0;   // the last thing the thread does to the session
    return result;
}
