#include "download/sender_pacing.h"

#include "download/image_file.h"
#include "platform/serial_port.h"
#include "transfer/transfer_state.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr uint32_t kQueueMark = 128;

// How long `bytes` take on the line, 10 bits each, at least 100 us and at most 10 ms so a
// close or a changed queue is seen soon.
std::chrono::microseconds drainTime(uint32_t bytes, uint32_t baud)
{
    const uint64_t us = baud != 0 ? uint64_t(bytes) * 10u * 1000000u / baud : 1000u;
    return std::chrono::microseconds(std::clamp<uint64_t>(us, 100, 10000));
}

} // namespace

bool waitForRoom(Session& s)
{
    for (;;) {
        if (s.connected.load() != 1)
            return false;
        const int fd = s.portHandle;
        const uint32_t queued = fd >= 0 ? serialOutputQueue(fd) : 0;
        const bool active = s.transferActive.load() == 1;
        if (queued < kQueueMark && active)
            return true;
        const uint32_t excess = active ? queued - kQueueMark + 1 : 100;
        std::this_thread::sleep_for(drainTime(excess, s.baudRate));
    }
}

void updateProgress(Session& s, int32_t percent)
{
    if (s.progressPercent.load() == percent)
        return;
    s.progressPercent = percent;
    const Rect panel = progressPanelRect(s);
    const Window window = s.window;
    windows().invalidate(window, &panel, false);
    windows().updateNow(window);
}

void endOfFile(Session& s)
{
    s.transferActive = 0;
    s.downloadArmed = 0;
    windows().updateNow(s.window);
    closeFile(s.fileHandle.exchange(-1));
}

void finishTransfer(Session& s)
{
    windows().setWindowBusy(s.window, false);
    s.downloadArmed = 0;
    s.transferActive = 0;
    // The panel goes with the transfer: its area is painted again as text.
    const Rect panel = progressPanelRect(s);
    windows().invalidate(s.window, &panel, false);
}
