// The session log's lines: the box's output cut into lines as it arrives, each with the local
// time its first byte came, in the screen's code page turned into UTF-8.
#pragma once

#include "screen/code_page.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LocalTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The local time of `msSinceEpoch` (the system's time zone).
LocalTime localTimeOf(int64_t msSinceEpoch);
// "[2026-12-13 09:41:07.250] ": what every line of the log begins with.
std::string logTimestamp(const LocalTime& time);

// The box's bytes as the screen shows them, as UTF-8: code page 437, or 949 pairs where
// `page` says so (`decode` gives a pair's character, 0 when invalid). A tab stays a tab; the
// other control bytes show as their code page 437 pictures, as on the screen.
std::string decodeBoxText(const std::string& bytes, CodePage page, PairDecoder decode);

// Cuts the box's output into lines. A CR or an LF ends a line; the other one right after it
// belongs to the same line end, so CR LF, LF CR, CR and LF each end exactly one line. NUL
// and BEL are dropped; a backspace takes back the byte before it, as on the screen.
class LogLineSplitter {
public:
    // A line longer than this is cut, so a box that never ends its line cannot grow one
    // without end.
    static constexpr size_t kLongestLine = 4096;

    struct Line {
        int64_t startMs = 0;      // when its first byte came
        std::string bytes;
    };

    // Appends every line that `bytes` completes to `lines`.
    void feed(const uint8_t* bytes, size_t count, int64_t nowMs, std::vector<Line>& lines);
    // The line begun and not ended yet, if any: taken before an event line or at the end.
    bool takePartial(Line& line);

private:
    void endLine(std::vector<Line>& lines);

    Line partial_;
    bool inLine_ = false;
    bool afterTaken_ = false;     // the line end that follows a taken partial line is its own
    uint8_t lastEnd_ = 0;         // the CR or LF that ended the last line, until another byte
};
