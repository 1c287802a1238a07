/*
 * Sends the mode strings that switch the box's loader into download mode, one byte at a time with
 * a pause after each, asking first before the one that replaces the boot block.
 */
#include "download/mode_command.h"

#include "platform/tick.h"
#include "screen/screen_buffer.h"
#include "session/session.h"
#include "session/transmit.h"
#include "transfer/transfer_state.h"

#include <chrono>
#include <thread>

namespace {

constexpr uint32_t kPauseAfterByteMs = 50;
constexpr char kBootBlockCaption[] = "Critical Warning: BOOT BLOCK of the STB will be DESTROYED !!!";
constexpr char kBootBlockText[] =
    "The STB can not work if downloading breaks before loading boot block.\r\n\r\n"
    "Continue anyway ?";

} // namespace

std::string_view modeString(int kind)
{
    switch (kind) {
    case 1:
        return "\rm:firmware\r";
    case 2:
        return "\rm:firmwarb\r";
    case 3:
        return "\rm:m5256k\r";
    default:
        return "\rm:software\r";
    }
}

void spinDelay(uint32_t milliseconds)
{
    const uint32_t start = tickCount();
    // Each pass sleeps for the time still left by the tick counter, so an early wake sleeps again
    // only for the rest.
    for (uint32_t passed = 0; passed < milliseconds; passed = ticksSince(start))
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds - passed));
}

int sendModeCommand(Window window, int kind)
{
    Session* s = sessionOf(window);
    if (!s || s->connected.load() == 0)
        return 0;
    if (kind == 1
        && windows().messageBox(window, kBootBlockText, kBootBlockCaption, MessageIcon::Warning,
                                MessageButtons::YesNo)
               != MessageAnswer::Yes)
        return 0;     // declined: nothing sent, and the receive path stays as it was

    // Download mode is set before the first byte, so the receive path looks for the loader's lines
    // from the start; the armed flag waits for a start line.
    transferMode = transfer_mode::download;
    s->downloadArmed = 0;
    for (const char ch : modeString(kind)) {
        const uint8_t byte = uint8_t(ch);
        writeBlock(window, &byte, 1);
        if (s->localEcho.load() == 1)
            screenWrite(window, &byte, 1);
        // At 50 ms per byte, the twelve bytes of "\rm:software\r" take about 600 ms.
        spinDelay(kPauseAfterByteMs);
    }
    return 1;
}
