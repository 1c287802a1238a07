#include "download/download_lines.h"

namespace {

constexpr int kStartLength = sizeof kStartLine - 1;    // 17
constexpr int kSectorLength = sizeof kSectorLine - 1;  // 18
constexpr int kStopLength = sizeof kStopLine - 1;      // 16
constexpr int kDigits = 4;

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

size_t DownloadLineMatcher::feed(const uint8_t* bytes, size_t count, DownloadEvent& event)
{
    event = {};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == '\r' || byte == '\n') {
            length_ = 0;
            continue;
        }
        if (byte < 0x20 || length_ >= kDownloadLineSize)
            continue;
        line_[length_++] = byte;
        line_[length_] = 0;

        // A line is judged each time it grows, by its length: the rest of a matched line
        // (without a line end) makes it longer than every keyword, so it matches nothing more.
        if (length_ == kSectorLength && startsWith(line_, kSectorLine, kSectorLength - kDigits)) {
            event = {DownloadEvent::Kind::sector,
                     parseSectorDigits(line_ + kSectorLength - kDigits, kDigits)};
            return i + 1;
        }
        if (length_ == kStartLength && startsWith(line_, kStartLine, kStartLength - kDigits)) {
            event = {DownloadEvent::Kind::start,
                     parseSectorDigits(line_ + kStartLength - kDigits, kDigits)};
            return i + 1;
        }
        if (length_ == kStopLength && startsWith(line_, kStopLine, kStopLength - kDigits)) {
            // The loader may follow its stop with the next start on the same line.
            length_ = 0;
            event = {DownloadEvent::Kind::stop, 0};
            return i + 1;
        }
    }
    return count;
}
