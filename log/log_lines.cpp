#include "log/log_lines.h"

#include <cstdio>
#include <ctime>

namespace {

void appendUtf8(std::string& out, char32_t ch)
{
    if (ch < 0x80) {
        out += char(ch);
    } else if (ch < 0x800) {
        out += char(0xC0 | (ch >> 6));
        out += char(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += char(0xE0 | (ch >> 12));
        out += char(0x80 | ((ch >> 6) & 0x3F));
        out += char(0x80 | (ch & 0x3F));
    } else {
        out += char(0xF0 | (ch >> 18));
        out += char(0x80 | ((ch >> 12) & 0x3F));
        out += char(0x80 | ((ch >> 6) & 0x3F));
        out += char(0x80 | (ch & 0x3F));
    }
}

} // namespace

LocalTime localTimeOf(int64_t msSinceEpoch)
{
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
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = uint8_t(bytes[i]);
        if (byte == '\t') {
            text += '\t';
            continue;
        }
        if (page == CodePage::Cp949 && decode && byte >= 0x81 && i + 1 < bytes.size()) {
            if (const char32_t pair = decode(byte, uint8_t(bytes[i + 1]))) {
                appendUtf8(text, pair);
                ++i;
                continue;
            }
        }
        appendUtf8(text, cp437Glyph(byte));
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
            lastEnd_ = byte;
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
