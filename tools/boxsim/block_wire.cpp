/*
 * Builds and checks the box simulator's wire format: escape sequences, numbers sent as "%8u\r"
 * lines, a running byte sum, and reads from a PtyLine that must match an exact text or a number
 * line before a deadline set from the line's peer timeout. Wrong bytes and time-outs throw
 * BoxFailure naming what was expected and what came, quoted with C escapes. A data file that
 * cannot be read, or is larger than an eight-digit size line can announce, throws UsageError
 * instead.
 */
#include "block_wire.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "byte_text.h"
#include "outcome.h"

namespace boxsim {

namespace {

// The largest value eight digits can show, the width of a padded number line.
constexpr std::size_t kLargestAnnouncedSize = 99'999'999;

// A number line is at most ten digits and its CR; more than that is no number line.
constexpr std::size_t kLongestNumberLine = 11;

// Wraps escapeC's text in double quotes for the error messages below.
std::string quoted(std::string_view bytes) {
    return "\"" + escapeC(bytes) + "\"";
}

}  // namespace

std::string escapeSequence(std::uint8_t lead, std::uint8_t kind, std::string_view keyword) {
    std::string bytes{char(kEscape), char(lead), char(kind)};
    bytes += keyword;
    return bytes;
}

std::string numberLine(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%8u\r", static_cast<unsigned>(value));
    return text;
}

std::uint32_t addToSum(std::uint32_t sum, std::span<const std::uint8_t> bytes) {
    // The sum wraps modulo 2^32, as uint32_t addition does.
    for (const std::uint8_t byte : bytes) sum += byte;
    return sum;
}

void expectExactly(PtyLine& line, std::string_view expected, std::string_view what) {
    // One deadline covers the whole text, not each read.
    const Clock::time_point deadline = deadlineAfter(line.peerTimeout());
    std::string got;
    std::array<std::uint8_t, 64> chunk{};
    while (got.size() < expected.size()) {
        // Never more than the expected text: what follows belongs to the next step.
        const std::size_t want = std::min(chunk.size(), expected.size() - got.size());
        const std::size_t n = line.read(std::span(chunk).first(want), deadline);
        // A read of 0 bytes is treated as the deadline passing.
        if (n == 0) {
            throw BoxFailure("timed out waiting for " + std::string(what) + " " +
                             quoted(expected) + " (got " + quoted(got) + ")");
        }
        got.append(reinterpret_cast<const char*>(chunk.data()), n);
        // Checking the prefix after each chunk stops at the first wrong byte instead of waiting
        // for the full length.
        if (!expected.starts_with(got)) {
            throw BoxFailure(std::string(what) + ": expected " + quoted(expected) + ", got " +
                             quoted(got));
        }
    }
}

std::uint32_t readNumberLine(PtyLine& line, std::string_view what) {
    const Clock::time_point deadline = deadlineAfter(line.peerTimeout());
    std::string got;
    std::uint8_t byte = 0;
    while (got.empty() || got.back() != '\r') {
        // Eleven bytes with no CR cannot be a number line, so reading stops here instead of
        // running on to the deadline.
        if (got.size() == kLongestNumberLine) {
            throw BoxFailure(std::string(what) + ": no CR after " + quoted(got));
        }
        // One byte at a time: the line's CR must not take what follows it along.
        if (line.read(std::span(&byte, 1), deadline) == 0) {
            throw BoxFailure("timed out waiting for " + std::string(what) + " (got " +
                             quoted(got) + ")");
        }
        got += char(byte);
    }
    // got ends in CR, so this finds at most the CR's position; numeric then needs at least one
    // non-space before it.
    const std::size_t digits = got.find_first_not_of(' ');
    std::uint64_t value = 0;
    bool numeric = digits < got.size() - 1;
    for (std::size_t i = digits; numeric && i < got.size() - 1; ++i) {
        numeric = got[i] >= '0' && got[i] <= '9';
        value = value * 10 + std::uint64_t(got[i] - '0');
    }
    // Comparing with numberLine's own output rejects any other form of the same value, such as
    // "0004096\r" or less padding; the 64-bit value catches ten digits above UINT32_MAX before the
    // cast.
    if (!numeric || value > UINT32_MAX || got != numberLine(std::uint32_t(value))) {
        throw BoxFailure(std::string(what) + ": expected a number as \"%8u\\r\", got " +
                         quoted(got));
    }
    return std::uint32_t(value);
}

std::vector<std::uint8_t> readDataFile(const std::string& path, std::string_view option) {
    const auto cannotRead = [&](int error) {
        return UsageError("cannot read --" + std::string(option) + " \"" + path +
                          "\": " + std::strerror(error));
    };
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw cannotRead(errno);
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> chunk{};
    // fread gives 0 at end of file or on an error, which ends the loop; ferror below tells the two
    // apart.
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file)) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        // Stopping once past the limit keeps a huge file from being read whole; the size check
        // below then refuses it.
        if (bytes.size() > kLargestAnnouncedSize) break;
    }
    const bool failed = std::ferror(file) != 0;
    // errno is taken before fclose, which may change it.
    const int error = errno;
    std::fclose(file);
    if (failed) throw cannotRead(error);
    if (bytes.size() > kLargestAnnouncedSize) {
        throw UsageError("--" + std::string(option) + " \"" + path +
                         "\" holds more than the 99999999 bytes a size line can carry");
    }
    return bytes;
}

}  // namespace boxsim
