#include "link/sender_pacing.h"

#include "download/image_file.h"
#include "link/serial_device.h"
#include "link/status_line.h"
#include "platform/files.h"
#include "platform/tick.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr char kInvalidSizeText[] = "Size of the file is invalid !";
constexpr char kInvalidSizeCaption[] = "Please AC PLUG OFF and ON to continue";
constexpr uint32_t kQueueMark = 128;
// The look after a sleep aims this many bytes below the mark: a driver's count can trail the
// line by a transfer frame (a USB adapter's by a millisecond), and a look that still finds the
// queue at the mark costs another sleep and look. 16 bytes leave the line most of its slack.
constexpr uint32_t kLookMargin = 16;

// How long `bytes` take on the line, 10 bits each, at least 100 us and at most 50 ms so a
// close or a changed queue is seen soon even on a slow line.
std::chrono::microseconds drainTime(uint32_t bytes, uint32_t baud)
{
    const uint64_t us = baud != 0 ? uint64_t(bytes) * 10u * 1000000u / baud : 1000u;
    return std::chrono::microseconds(std::clamp<uint64_t>(us, 100, 50000));
}

} // namespace

bool waitForRoom(Session& s, QueuePacer& pacer)
{
    for (;;) {
        if (s.connected.load() != 1)
            return false;
        // Right after a chunk the queue is known to be at or above the mark: sleep first
        // instead of asking the driver what it would answer anyway.
        if (pacer.expectedQueue >= kQueueMark) {
            const uint32_t excess = pacer.expectedQueue - kQueueMark + 1 + kLookMargin;
            std::this_thread::sleep_for(drainTime(excess, s.baudRate));
        }
        const int fd = s.portHandle;
        const uint32_t queued = fd >= 0 ? serialDevice().outputQueue(fd) : 0;
        pacer.expectedQueue = queued;
        if (queued < kQueueMark) {
            if (s.transferActive.load() == 1)
                return true;
            // A stopped transfer waits for its start again, looking every 100 bytes' time.
            std::this_thread::sleep_for(drainTime(100, s.baudRate));
        }
    }
}

void noteWritten(QueuePacer& pacer, uint32_t bytes)
{
    pacer.expectedQueue += bytes;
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

void beginShowingTransfer(Session& s, const std::string& path, const OpenedFile& file)
{
    s.statusText = transferStatusText(path, file.lastWrite, file.size);
    s.statusTextLength = int32_t(s.statusText.size());
    s.startTick = tickCount();
    s.sectorsSent = 0;
    s.progressPercent = 0;
    s.transferActive = 1;
    clearOutcome(s);
}

void hideProgressPanel(Session& s)
{
    // The panel goes with the transfer: its area is painted again as text.
    const Rect panel = progressPanelRect(s);
    windows().invalidate(s.window, &panel, false);
}

void stopShowingTransfer(Session& s)
{
    s.transferActive = 0;
    hideProgressPanel(s);
}

void finishTransfer(Session& s)
{
    windows().setWindowBusy(s.window, false);
    s.downloadArmed = 0;
    stopShowingTransfer(s);
}

void leaveDownloadMode(Session& s)
{
    s.downloadArmed = 0;
    TransferMode downloading = TransferMode::download;
    s.transfer.mode.compare_exchange_strong(downloading, TransferMode::idle);
}

void showInvalidSize(Window window)
{
    windows().messageBox(window, kInvalidSizeText, kInvalidSizeCaption, MessageIcon::Stop,
                         MessageButtons::Ok);
}
