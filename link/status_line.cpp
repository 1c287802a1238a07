/*
 * Builds the status line's texts from session state: the port line, a running transfer's name,
 * percentage and clock, or the last outcome. Outcomes are stored under the outcome mutex, since
 * sender threads record them while the GUI thread reads them, and each recorded outcome is also
 * written to the session log.
 */
#include "link/status_line.h"

#include "download/image_file.h"
#include "link/session_logging.h"
#include "session/session.h"

#include <cstdio>

namespace {

// "1:32": minutes and seconds.
std::string minutesText(uint32_t ms)
{
    // Whole seconds, truncated: 92500 ms gives 92 s, shown as "1:32".
    const uint32_t seconds = ms / 1000;
    char text[24];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

} // namespace

std::string sessionStatusText(const Session& s)
{
    char text[64];
    std::snprintf(text, sizeof text, "Com%d  ", int(s.portNumber.load()));
    std::string line = text;
    if (!s.devicePath.empty())
        line += s.devicePath + "  ";
    line += std::to_string(s.baudRate.load()) + "  ";
    // A connected port shows as connected even while reconnectWaiting is set.
    if (s.connected.load() == 1)
        line += "connected";
    else if (s.reconnectWaiting.load())
        line += "port lost, waiting for the device";
    else
        line += "not connected";
    return line;
}

std::string outcomeText(int portNumber, const TransferOutcome& o)
{
    using Kind = TransferOutcome::Kind;
    char text[256];
    const char* file = o.file.c_str();
    switch (o.kind) {
    case Kind::none:
        // Kind none gives an empty text.
        return {};
    case Kind::flashed:
        // snprintf cuts the text at 255 characters, so a long file name shortens the line rather
        // than overrunning the buffer.
        std::snprintf(text, sizeof text, "Com%d: %s flashed, %u of %u sectors in %s", portNumber,
                      file, o.done, o.total, minutesText(o.elapsedMs).c_str());
        break;
    case Kind::stoppedByBox:
        std::snprintf(text, sizeof text, "Com%d: the box stopped the download after %u of %u sectors",
                      portNumber, o.done, o.total);
        break;
    case Kind::portLost:
        std::snprintf(text, sizeof text, "Com%d: port lost during the download (sector %u)",
                      portNumber, o.sector);
        break;
    case Kind::portClosed:
        std::snprintf(text, sizeof text, "Com%d: port closed during the download (sector %u)",
                      portNumber, o.sector);
        break;
    case Kind::imageTooShort:
        std::snprintf(text, sizeof text, "Com%d: %s has no sector %u: the download ended",
                      portNumber, file, o.sector);
        break;
    case Kind::blockReceived:
        // Here done counts bytes, not sectors.
        std::snprintf(text, sizeof text, "Com%d: %s-byte block received, sum %u", portNumber,
                      formatThousands(o.done).c_str(), o.sum);
        break;
    case Kind::dataSent:
        std::snprintf(text, sizeof text, "Com%d: %s sent, %s bytes, sum %u", portNumber, file,
                      formatThousands(o.done).c_str(), o.sum);
        break;
    }
    return text;
}

std::string transferStatusLine(Session& s, uint32_t now)
{
    const int port = int(s.portNumber.load());
    if (s.transferActive.load() == 1) {
        const bool receiving = s.transfer.mode.load() == TransferMode::receive;
        // Receive mode shows a block; a running stream sender, the data file; otherwise the
        // download image.
        const std::string what = receiving ? "receiving a block"
                                 : s.senderThreadIdB.load() != 0 ? fileNameOf(s.dataFilePath)
                                                                 : fileNameOf(s.filePath);
        char text[256];
        std::snprintf(text, sizeof text, "Com%d: %s  %d %%  %s", port, what.c_str(),
                      int(s.progressPercent.load()), minutesText(now - s.startTick.load()).c_str());
        return text;
    }
    // A finished transfer's notice stays until clearOutcome replaces it.
    std::lock_guard lock(s.outcomeMutex);
    return outcomeText(port, s.outcome);
}

void recordOutcome(Session& s, const TransferOutcome& outcome)
{
    {
        std::lock_guard lock(s.outcomeMutex);
        s.outcome = outcome;
    }
    // Logged after the lock is let go, so the outcome and log locks are never held together here.
    logNote(s, outcomeText(int(s.portNumber.load()), outcome));
}

void clearOutcome(Session& s)
{
    std::lock_guard lock(s.outcomeMutex);
    s.outcome = TransferOutcome{};
}
