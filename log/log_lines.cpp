/*
 * Turns the box's raw bytes into log lines. LogLineSplitter gathers bytes across feed calls in
 * partial_ until a CR, an LF or the length cap ends a line. decodeBoxText turns a line into UTF-8
 * the way a screen row is drawn. localTimeOf and logTimestamp give each line its "[date time.ms] "
 * prefix. A line flushed early by takePartial has its late line end swallowed.
 */
#include "log/log_lines.h"

#include <cstdio>
#include <ctime>

LocalTime localTimeOf(int64_t msSinceEpoch)
{
    // Division truncates toward zero, so a time before the epoch is borrowed back into range: -1
    // ms gives seconds -1 and ms 999.
    int64_t seconds = msSinceEpoch / 1000;
    int64_t ms = msSinceEpoch % 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t whole = std::time_t(seconds);
    std::tm local{};
    localtime_r(&whole, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_sec, int(ms)};
}

std::string logTimestamp(const LocalTime& t)
{
    char text[48];
    std::snprintf(text, sizeof text, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millisecond);
    return text;
}

std::string decodeBoxText(const std::string& bytes, CodePage page, PairDecoder decode)
{
    // A line is decoded as a row is drawn, so pairs are found the same way.
    std::vector<CellGlyph> glyphs(bytes.size());
    rowGlyphs(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), page, decode,
              glyphs.data());
    std::string text;
    text.reserve(bytes.size());
    // Only cells of nonzero width add a glyph, and a tab is kept as a tab rather than as its drawn
    // picture.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\t')
            text += '\t';
        else if (glyphs[i].width != 0)
            appendUtf8(text, glyphs[i].glyph);
    }
    return text;
}

void LogLineSplitter::endLine(std::vector<Line>& lines)
{
    lines.push_back(std::move(partial_));
    partial_ = Line{};
    inLine_ = false;
}

void LogLineSplitter::feed(const uint8_t* bytes, size_t count, int64_t nowMs,
                           std::vector<Line>& lines)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == '\r' || byte == '\n') {
            // The second half of a CR LF (or LF CR) pair ends nothing more.
            if (lastEnd_ != 0 && lastEnd_ != byte) {
                lastEnd_ = 0;
                continue;
            }
            // Remembering the end byte lets its partner be skipped, while the same byte again is a
            // new line end: CR CR ends two lines, the second one empty.
            lastEnd_ = byte;
            // The line that takePartial already handed out is ended by this byte, so no empty line
            // is emitted for it.
            if (!inLine_ && afterTaken_) {
                afterTaken_ = false;
                continue;
            }
            if (!inLine_)
                partial_.startMs = nowMs;   // an empty line
            endLine(lines);
            continue;
        }
        lastEnd_ = 0;
        afterTaken_ = false;
        if (byte == 0x00 || byte == 0x07)
            continue;
        // A backspace only removes from the line gathered so far and never starts a line itself.
        if (byte == 0x08) {
            if (!partial_.bytes.empty())
                partial_.bytes.pop_back();
            continue;
        }
        if (!inLine_) {
            inLine_ = true;
            partial_.startMs = nowMs;
        }
        partial_.bytes += char(byte);
        // At the cap the line is ended, and the next byte starts a new line with its own start
        // time.
        if (partial_.bytes.size() >= kLongestLine)
            endLine(lines);
    }
}

bool LogLineSplitter::takePartial(Line& line)
{
    if (!inLine_)
        return false;
    line = std::move(partial_);
    partial_ = Line{};
    inLine_ = false;
    afterTaken_ = true;
    return true;
}
