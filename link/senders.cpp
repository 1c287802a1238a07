#include "link/senders.h"

#include "download/image_file.h"
#include "link/commands.h"
#include "link/sender_pacing.h"
#include "link/status_line.h"
#include "link/transmit.h"
#include "platform/files.h"
#include "platform/tick.h"
#include "session/session.h"

#include <cstdio>
#include <cstring>

namespace {

bool downloadOver(const Session& s, uint32_t download)
{
    return s.senderRun.load() == 0 || s.stoppedDownload.load() == download
           || s.downloadNumber.load() != download;
}

void setSectorTitle(const Session& s, uint16_t sector, uint32_t sum)
{
    char title[64];
    std::snprintf(title, sizeof title, "Com%d sector %02X chk=%X", int(s.portNumber.load()),
                  unsigned(sector), unsigned(sum));
    windows().setTitle(s.window, title);
}

// Sends sector `sector` of the image in chunks as the line takes them, then its sum.
// false when the image has no whole sector there (the box asked beyond its end).
bool sendSector(Session& s, uint16_t sector)
{
    SessionTransfer& t = s.transfer;
    const int fd = s.fileHandle;
    const uint64_t start = uint64_t(sector) * kSectorSize;
    uint8_t chunk[kChunkSize];
    uint32_t sum = 0;
    uint32_t sent = 0;
    QueuePacer pacer;
    while (sent < kSectorSize && s.connected.load() == 1) {
        if (!waitForRoom(s, pacer))
            break;
        if (readFileAt(fd, chunk, kChunkSize, start + sent) != long(kChunkSize))
            return false;
        for (uint8_t byte : chunk)
            sum += byte;
        t.checksum = sum;
        writeBlock(s, chunk, kChunkSize);
        noteWritten(pacer, kChunkSize);
        sent += kChunkSize;
        t.bytesTransmitted = sent;
    }
    // After a close the sum goes nowhere: writeBlock refuses a closed port.
    const uint8_t sumBytes[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16),
                                 uint8_t(sum >> 24)};
    writeBlock(s, sumBytes, 4);
    s.sectorsSent = uint16_t(s.sectorsSent + 1);
    updateProgress(s, progressPercentOf(s.sectorsSent, s.sectorCount));
    setSectorTitle(s, sector, sum);
    return true;
}

// The sector sender of `download` is gone. A newer download keeps its armed state and its
// mode; an answer to its announcement that waited for this sender goes ahead now.
void endSectorSender(Session& s, uint32_t download)
{
    windows().setWindowBusy(s.window, false);
    stopShowingTransfer(s);
    if (s.downloadNumber.load() == download)
        leaveDownloadMode(s);
    s.senderThreadIdA = 0;
    if (s.uploadWaiting.exchange(false))
        windows().postCommand(s.window, command::uploadImage, 0);
}

} // namespace

void announceDownload(Session& s, uint16_t sectors, uint32_t now)
{
    s.transfer.mode = TransferMode::download;
    s.announcedSectors = sectors;
    s.sectorsSent = 0;
    s.downloadArmed = 1;
    s.startTick = now;
    s.downloadNumber.fetch_add(1);
    // A count left over from an earlier download, a close or the semaphore's creation would
    // make the new sender send a sector nobody asked for. Sector lines of this download that
    // arrive from now on, even before the sender starts, still leave their count. A sender of
    // the earlier download wakes and sees that its download is over.
    s.sectorSemaphore.reset(false);
    s.sectorSemaphore.interrupt();
    windows().postCommand(s.window, command::uploadImage, 0);
}

void requestSector(Session& s, uint16_t sector)
{
    s.requestedSector = sector;
    s.sectorSemaphore.release();
}

void stopDownload(Session& s)
{
    s.stoppedDownload = s.downloadNumber.load();
    s.sectorSemaphore.release();
    s.sectorSemaphore.interrupt();
}

int sectorSender(Session& s, uint32_t download, std::string imageName)
{
    SessionTransfer& t = s.transfer;
    TransferOutcome outcome;
    outcome.file = std::move(imageName);
    for (;;) {
        t.checksum = 0;
        t.bytesTransmitted = 0;
        if (!s.sectorSemaphore.waitUnless([&] { return downloadOver(s, download); })) {
            closeFile(s.fileHandle.exchange(-1));
            using Kind = TransferOutcome::Kind;
            if (s.senderRun.load() == 0)
                outcome.kind = s.portWasLost.load() ? Kind::portLost : Kind::portClosed;
            else if (s.stoppedDownload.load() == download && s.sectorsSent >= s.sectorCount)
                outcome.kind = Kind::flashed;
            else
                outcome.kind = Kind::stoppedByBox;
            break;
        }
        if (!sendSector(s, s.requestedSector)) {
            // Nothing of the missing sector goes out, but the technician must know the
            // download did not end well: the box is left waiting on a half-written flash.
            showInvalidSize(s.window);
            endOfFile(s);
            outcome.kind = TransferOutcome::Kind::imageTooShort;
            break;
        }
    }
    outcome.done = s.sectorsSent;
    outcome.total = s.sectorCount;
    outcome.sector = s.requestedSector;
    outcome.elapsedMs = ticksSince(s.startTick);
    recordOutcome(s, outcome);
    endSectorSender(s, download);
    return 1;
}

int streamSender(Session& s)
{
    SessionTransfer& t = s.transfer;
    const int fd = s.fileHandle;
    const uint32_t total = t.streamTotalSize;
    uint8_t chunk[kChunkSize];
    uint8_t nextChunk[kChunkSize];
    uint32_t sum = 0;
    uint64_t sent = 0;
    t.checksum = 0;
    t.bytesTransmitted = 0;
    s.progressPercent = -1;
    updateProgress(s, 0);

    // The file is read one chunk ahead, so the last chunk is known before it goes out: the box
    // asks for the sum as soon as it has the last byte, and by then the conversation must be
    // waiting for that question, not for the end of the stream.
    long got = readFile(fd, chunk, kChunkSize);
    bool endOfData = got <= 0;
    bool handedOver = false;
    QueuePacer pacer;
    while (!endOfData && s.senderRun.load() == 1 && s.connected.load() == 1) {
        do {
            if (!waitForRoom(s, pacer))
                break;
            for (long i = 0; i < got; ++i)
                sum += chunk[i];
            t.checksum = sum;
            const long next = readFile(fd, nextChunk, kChunkSize);
            endOfData = next <= 0;
            if (endOfData) {
                t.bytesTransmitted = uint32_t(sent + uint64_t(got));
                endOfFile(s);
                // The box asks for the sum next; the data-block conversation answers it.
                t.streamHandedOver = true;
                handedOver = true;
            }
            writeBlock(s, chunk, int32_t(got));
            noteWritten(pacer, uint32_t(got));
            sent += uint64_t(got);
            t.bytesTransmitted = uint32_t(sent);
            updateProgress(s, progressPercentOf(sent, total));
            if (endOfData)
                break;
            std::memcpy(chunk, nextChunk, size_t(next));
            got = next;
        } while (sent < total && s.connected.load() == 1);
    }
    // An empty file or a stream cut short hands over at its end.
    if (!handedOver) {
        if (endOfData)
            endOfFile(s);
        t.streamHandedOver = true;
    }
    s.senderThreadIdB = 0;
    finishTransfer(s);
    return 1;
}
