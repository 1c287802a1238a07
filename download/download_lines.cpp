#include "download/download_lines.h"

#include "platform/tick.h"
#include "session/commands.h"
#include "session/session.h"
#include "transfer/transfer_state.h"

namespace {

constexpr int kStartLength = sizeof kStartLine - 1;    // 17
constexpr int kSectorLength = sizeof kSectorLine - 1;  // 18
constexpr int kStopLength = sizeof kStopLine - 1;      // 16
constexpr int kDigits = 4;

} // namespace

void storeDownloadLineLengths(Session& s)
{
    s.sectorLineLength = kSectorLength;
    s.startLineLength = kStartLength;
    s.stopLineLength = kStopLength;
}

namespace {

uint8_t lowerAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c; }

// Case-blind for ASCII letters only; bytes above 0x7F compare as they are.
bool startsWith(const uint8_t* line, const char* keyword, int length)
{
    for (int i = 0; i < length; ++i)
        if (lowerAscii(line[i]) != lowerAscii(uint8_t(keyword[i])))
            return false;
    return true;
}

int hexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void onSectorLine(Session& s)
{
    s.requestedSector = parseSectorDigits(s.lineBuffer + kSectorLength - kDigits, kDigits);
    s.sectorSemaphore.release();
}

void onStartLine(Session& s, Window window)
{
    transferMode = transfer_mode::download;
    s.announcedSectors = parseSectorDigits(s.lineBuffer + kStartLength - kDigits, kDigits);
    s.sectorsSent = 0;
    s.downloadArmed = 1;
    // The sender is told to run from here on, not when its thread gets going: a stop line
    // that comes while the image is still being chosen must not be forgotten.
    s.senderRun = 1;
    s.startTick = tickCount();
    // A count left over from an earlier download, a close or the semaphore's creation would
    // make the new sender send a sector nobody asked for. Sector lines of this download that
    // arrive from now on, even before the sender starts, still leave their count.
    s.sectorSemaphore.reset(false);
    windows().postCommand(window, command::uploadImage, 0);
}

void onStopLine(Session& s)
{
    s.lineLength = 0;
    s.senderRun = 0;
    s.sectorSemaphore.release();
}

} // namespace

uint16_t parseSectorDigits(const uint8_t* digits, int length)
{
    int i = 0;
    while (i < length && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < length && (digits[i] == '+' || digits[i] == '-')) {
        negative = digits[i] == '-';
        ++i;
    }
    // "0x" counts only when a hexadecimal digit follows; otherwise the 0 is the value.
    if (i + 2 < length && digits[i] == '0' && lowerAscii(digits[i + 1]) == 'x'
        && hexValue(digits[i + 2]) >= 0)
        i += 2;
    uint32_t value = 0;
    for (; i < length && hexValue(digits[i]) >= 0; ++i)
        value = value * 16 + uint32_t(hexValue(digits[i]));
    if (negative)
        value = 0u - value;
    return uint16_t(value);
}

int scanDownloadLines(Window window, int32_t count, const uint8_t* bytes)
{
    Session* found = sessionOf(window);
    if (!found || bytes == nullptr)
        return 0;
    Session& s = *found;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == '\r' || byte == '\n') {
            s.lineLength = 0;
            continue;
        }
        if (byte < 0x20)
            continue;
        if (s.lineLength < 0 || s.lineLength >= kLineBufferSize)
            continue;
        s.lineBuffer[s.lineLength++] = byte;
        s.lineBuffer[s.lineLength] = 0;

        if (s.lineLength == s.sectorLineLength && s.lineLength == kSectorLength
            && startsWith(s.lineBuffer, kSectorLine, kSectorLength - kDigits)) {
            onSectorLine(s);
        } else if (s.lineLength == s.startLineLength && s.lineLength == kStartLength
                   && startsWith(s.lineBuffer, kStartLine, kStartLength - kDigits)) {
            onStartLine(s, window);
        } else if (s.lineLength == s.stopLineLength && s.lineLength == kStopLength
                   && startsWith(s.lineBuffer, kStopLine, kStopLength - kDigits)) {
            onStopLine(s);
        }
    }
    return 0;
}
