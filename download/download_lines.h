// Recognises the loader's download lines in what the box prints:
//   "s:down_start XXXX"   arms a download of XXXX sectors and asks the window for the image
//   "s:down_sector XXXX"  the box wants sector XXXX next
//   "s:down_stop XXXX"    the download is over
// Lines may arrive split over any number of blocks. The matcher only reads bytes and says
// what it saw; the receive path acts on it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kStartLine[] = "s:down_start 0000";
inline constexpr char kSectorLine[] = "s:down_sector 0000";
inline constexpr char kStopLine[] = "s:down_stop 0000";

constexpr int kDownloadLineSize = 80;   // printable characters kept of one line

// One recognised line. `value` is the start line's sector count or the sector line's number.
struct DownloadEvent {
    enum class Kind : uint8_t { none, start, sector, stop };
    Kind kind = Kind::none;
    uint16_t value = 0;
    friend bool operator==(const DownloadEvent&, const DownloadEvent&) = default;
};

class DownloadLineMatcher {
public:
    // Takes bytes up to and including the first one that completes a line, and says which line
    // it was in `event` (Kind::none when the bytes ran out first). Returns how many bytes were
    // taken, so the caller acts on each line before the bytes after it are looked at: a stop
    // line must reach the running sender before the next start line is acted on.
    size_t feed(const uint8_t* bytes, size_t count, DownloadEvent& event);

    // Forgets the line being collected (the port opened again).
    void reset() { length_ = 0; }

    // The printable characters of the current line, from its start.
    const uint8_t* line() const { return line_; }
    int lineLength() const { return length_; }

private:
    uint8_t line_[kDownloadLineSize + 1]{};   // +1 for a terminating zero
    int length_ = 0;
};

// The value of up to four hexadecimal characters as the loader writes them: leading blanks,
// an optional sign and "0x"; the first other character ends the digits; cut to 16 bits.
uint16_t parseSectorDigits(const uint8_t* digits, int length);
