#include "link/mode_command.h"

#include "link/screen_output.h"
#include "link/transmit.h"
#include "platform/thread_start.h"
#include "session/session.h"

#include <chrono>
#include <string>

namespace {

constexpr auto kPauseAfterByte = std::chrono::milliseconds(50);
constexpr char kBootBlockCaption[] = "Critical Warning: BOOT BLOCK of the STB will be DESTROYED !!!";
constexpr char kBootBlockText[] =
    "The STB can not work if downloading breaks before loading boot block.\r\n\r\n"
    "Continue anyway ?";

// Waits the pause after a byte; false when the port closes meanwhile.
bool pause(Session& s)
{
    std::unique_lock lock(s.modeMutex);
    return !s.modeWake.wait_for(lock, kPauseAfterByte, [&] { return s.modeCancelled; });
}

void sendPaced(Session& s, std::string text)
{
    for (const char ch : text) {
        const uint8_t byte = uint8_t(ch);
        writeBlock(s, &byte, 1);
        if (s.localEcho.load() == 1)
            screenWrite(s, &byte, 1);
        if (!pause(s))
            break;
    }
    // What the GUI sent meanwhile goes out now, in order; then its sends go straight out again.
    for (;;) {
        std::vector<Session::QueuedSend> waiting;
        {
            std::lock_guard lock(s.modeMutex);
            waiting.swap(s.sendsAfterMode);
            if (waiting.empty()) {
                s.modeSending = false;
                return;
            }
        }
        for (const Session::QueuedSend& send : waiting)
            sendNow(s, send.bytes, send.typed);
    }
}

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

void sendInBackground(Session& s, std::string bytes)
{
    {
        std::lock_guard lock(s.modeMutex);
        if (s.modeSending) {
            s.sendsAfterMode.push_back({std::move(bytes), true});
            return;
        }
    }
    if (s.modeThread.joinable())
        s.modeThread.join();     // whatever it sent before is out: its thread has ended
    {
        std::lock_guard lock(s.modeMutex);
        s.modeSending = true;
        s.modeCancelled = false;
        s.sendsAfterMode.push_back({std::move(bytes), true});
    }
    if (!startThread(s.modeThread, [&s] { sendPaced(s, {}); }))
        sendPaced(s, {});
}

bool modeCommandSending(Session& s)
{
    std::lock_guard lock(s.modeMutex);
    return s.modeSending;
}

int sendModeCommand(Window window, int kind)
{
    Session* found = sessionOf(window);
    if (!found || found->connected.load() == 0)
        return 0;
    Session& s = *found;
    if (modeCommandSending(s))
        return 0;
    if (kind == 1
        && windows().messageBox(window, kBootBlockText, kBootBlockCaption, MessageIcon::Warning,
                                MessageButtons::YesNo)
               != MessageAnswer::Yes)
        return 0;     // declined: nothing sent, and the receive path stays as it was
    // The question's nested loop may have closed the port.
    if (s.connected.load() == 0)
        return 0;

    if (s.modeThread.joinable())
        s.modeThread.join();     // the previous string is out: its thread has ended
    s.transfer.mode = TransferMode::download;
    s.downloadArmed = 0;
    {
        std::lock_guard lock(s.modeMutex);
        s.modeSending = true;
        s.modeCancelled = false;
    }
    std::string text(modeString(kind));
    // Without a thread the string still goes out, paced, from here.
    if (!startThread(s.modeThread, [&s, text] { sendPaced(s, text); }))
        sendPaced(s, text);
    return 1;
}
