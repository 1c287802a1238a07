#include "session/receive_loop.h"

#include "download/download_lines.h"
#include "platform/serial_port.h"
#include "screen/screen_buffer.h"
#include "session/commands.h"
#include "session/error_mark.h"
#include "session/serial_device.h"
#include "session/session.h"
#include "transfer/conversation.h"
#include "transfer/data_block.h"
#include "transfer/transfer_state.h"

#include <algorithm>
#include <poll.h>

namespace {

// After a failed read the thread waits this long (or until the port closes) before it tries
// again, so a device that keeps failing costs no CPU and fills no screen.
constexpr int kFailureBackoffMs = 100;

void backOff(int wakeFd)
{
    pollfd wake{wakeFd, POLLIN, 0};
    poll(&wake, 1, kFailureBackoffMs);
}

// The thread could not set itself up, or the device went away: the session must not go on
// saying "connected" while nothing is received, so its window closes the port.
void giveUp(Window window)
{
    windows().postCommand(window, command::portLost, 0);
}

} // namespace

void dispatchBlock(Window window, const uint8_t* bytes, int32_t count)
{
    const int32_t slot = currentSlot;
    const int32_t mode = transferMode.load();
    const int32_t state = conversationState.load();
    // A running conversation is fed by its own port alone; what other ports receive meanwhile
    // goes only to their screens.
    const bool owned = conversationOwner.load() == slot;
    switch (mode) {
    case transfer_mode::transmit:
        if (owned && state > 0 && state != 4)
            settleConversation(runTransmitConversation(state, count, bytes));
        break;
    case transfer_mode::receive:
        if (owned && state == 5)
            settleConversation(storeReceivedData(state, count, bytes));
        else if (owned && state > 0)
            settleConversation(runReceiveConversation(state, count, bytes));
        break;
    case transfer_mode::download:
        scanDownloadLines(window, count, bytes);
        break;
    default:
        if (scanForTransferStart(count, bytes) == 0)
            scanDownloadLines(window, count, bytes);
    }
}

uint32_t readBlock(Window window, uint8_t* buffer, uint32_t maxLength)
{
    Session* s = sessionOf(window);
    if (!s)
        return 0;
    const int fd = s->portHandle;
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
        s->readFailing = false;
        dispatchBlock(window, buffer, int32_t(got));
        return uint32_t(got);
    }
    if (got < 0 && !s->readFailing) {
        s->readFailing = true;
        writeErrorMark(window, systemErrorCode(error));
    }
    const uint32_t lineErrors = device.lineErrors(fd);
    if (lineErrors != 0 && s->displayErrors.load() == 1)
        writeErrorMark(window, lineErrors);
    return 0;
}

int receiveLoop(int slot, int wakeFd)
{
    currentSlot = slot;
    Session& s = sessions[slot];
    const Window window = s.window;
    int result = 1;

    if (wakeFd < 0) {
        windows().messageBox(nullptr, "Failed to create event for thread!", "TORVA Error!",
                             MessageIcon::Exclamation, MessageButtons::Ok);
        giveUp(window);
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
            writeErrorMark(window, systemErrorCode(error));
            giveUp(window);
            break;
        }
        if (woke == SerialWait::Woken)
            continue;
        uint32_t got = 0;
        do {
            got = readBlock(window, block, kReceiveBlockSize);
            if (got != 0 && !conversationHoldsScreen(slot)) {
                screenWrite(window, block, int32_t(got));
                windows().updateNow(window);
            }
            if (got == 0 && s.readFailing)
                backOff(wakeFd);
        } while (got > 0 && s.receiveRun.load() == 1);
    }

    s.receiveThreadId = 0;   // the last thing the thread does to the session
    return result;
}
