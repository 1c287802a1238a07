#include "download/senders.h"

#include "download/image_file.h"
#include "download/sender_pacing.h"
#include "session/session.h"
#include "session/transmit.h"
#include "transfer/transfer_state.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char kInvalidSizeText[] = "Size of the file is invalid !";
constexpr char kInvalidSizeCaption[] = "Please AC PLUG OFF and ON to continue";

// The sector download is over: the receive path goes back to looking for any conversation,
// unless something else has taken it meanwhile.
void leaveDownloadMode()
{
    int32_t expected = transfer_mode::download;
    transferMode.compare_exchange_strong(expected, transfer_mode::idle);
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
    const Window window = s.window;
    const int fd = s.fileHandle;
    const off_t start = off_t(sector) * kSectorSize;
    uint8_t chunk[kChunkSize];
    uint32_t sum = 0;
    uint32_t sent = 0;
    QueuePacer pacer;
    while (sent < kSectorSize && s.connected.load() == 1) {
        if (!waitForRoom(s, pacer))
            break;
        if (pread(fd, chunk, kChunkSize, start + off_t(sent)) != ssize_t(kChunkSize))
            return false;
        for (uint8_t byte : chunk)
            sum += byte;
        transferChecksum = sum;
        writeBlock(window, chunk, kChunkSize);
        noteWritten(pacer, kChunkSize);
        sent += kChunkSize;
        bytesTransmitted = sent;
    }
    // After a close the sum goes nowhere: writeBlock refuses a closed port.
    const uint8_t sumBytes[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16),
                                 uint8_t(sum >> 24)};
    writeBlock(window, sumBytes, 4);
    s.sectorsSent = uint16_t(s.sectorsSent + 1);
    updateProgress(s, progressPercentOf(s.sectorsSent, s.sectorCount));
    setSectorTitle(s, sector, sum);
    return true;
}

} // namespace

int32_t progressPercentOf(uint64_t done, uint64_t total)
{
    if (total == 0)
        return 100;
    return int32_t((done * 1000 / total + 5) / 10);
}

int sectorSender(int slot)
{
    currentSlot = slot;
    Session& s = sessions[slot];
    for (;;) {
        transferChecksum = 0;
        bytesTransmitted = 0;
        s.sectorSemaphore.wait();
        if (s.senderRun.load() == 0) {
            closeFile(s.fileHandle.exchange(-1));
            break;
        }
        if (!sendSector(s, s.requestedSector)) {
            // Nothing of the missing sector goes out, but the technician must know the
            // download did not end well: the box is left waiting on a half-written flash.
            windows().messageBox(s.window, kInvalidSizeText, kInvalidSizeCaption,
                                 MessageIcon::Stop, MessageButtons::Ok);
            endOfFile(s);
            break;
        }
    }
    s.senderThreadIdA = 0;
    finishTransfer(s);
    leaveDownloadMode();
    return 1;
}

int streamSender(int slot)
{
    currentSlot = slot;
    Session& s = sessions[slot];
    const Window window = s.window;
    const int fd = s.fileHandle;
    uint8_t chunk[kChunkSize];
    uint8_t nextChunk[kChunkSize];
    uint32_t sum = 0;
    uint64_t sent = 0;
    transferChecksum = 0;
    bytesTransmitted = 0;
    s.progressPercent = -1;
    updateProgress(s, 0);

    // The file is read one chunk ahead, so the last chunk is known before it goes out: the box
    // asks for the sum as soon as it has the last byte, and by then the conversation must be
    // waiting for that question, not for the end of the stream.
    ssize_t got = read(fd, chunk, kChunkSize);
    bool endOfData = got <= 0;
    bool handedOver = false;
    QueuePacer pacer;
    while (!endOfData && s.senderRun.load() == 1 && s.connected.load() == 1) {
        do {
            if (!waitForRoom(s, pacer))
                break;
            for (ssize_t i = 0; i < got; ++i)
                sum += chunk[i];
            transferChecksum = sum;
            const ssize_t next = read(fd, nextChunk, kChunkSize);
            endOfData = next <= 0;
            if (endOfData) {
                bytesTransmitted = uint32_t(sent + uint64_t(got));
                endOfFile(s);
                // The box asks for the sum next; the data-block conversation answers it.
                conversationState = 5;
                handedOver = true;
            }
            writeBlock(window, chunk, int32_t(got));
            noteWritten(pacer, uint32_t(got));
            sent += uint64_t(got);
            bytesTransmitted = uint32_t(sent);
            updateProgress(s, progressPercentOf(sent, streamTotalSize));
            if (endOfData)
                break;
            std::memcpy(chunk, nextChunk, size_t(next));
            got = next;
        } while (sent < streamTotalSize && s.connected.load() == 1);
    }
    // An empty file or a stream cut short hands over at its end.
    if (!handedOver) {
        if (endOfData)
            endOfFile(s);
        conversationState = 5;
    }
    s.senderThreadIdB = 0;
    finishTransfer(s);
    return 1;
}
