/*
 * Holds two waits that the scenarios share. One reads until a byte pattern shows up within the
 * peer timeout; the other demands that nothing arrives during a window, and if something does,
 * fails with how much came and its first bytes.
 */
#include "line_waits.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_text.h"
#include "outcome.h"

namespace boxsim {

void waitForBytes(PtyLine& line, std::string_view pattern, std::string_view what) {
    const Clock::time_point deadline = deadlineAfter(line.peerTimeout());
    std::string seen;  // the tail that could still be the start of the pattern
    std::array<std::uint8_t, 512> chunk{};
    // An empty pattern counts as found at once, before any read.
    if (pattern.empty()) return;
    while (true) {
        const std::size_t got = line.read(chunk, deadline);
        if (got == 0) {
            throw BoxFailure("timed out waiting for " + std::string(what));
        }
        seen.append(reinterpret_cast<const char*>(chunk.data()), got);
        if (seen.find(pattern) != std::string::npos) return;
        // Keeps only the last pattern.size() - 1 bytes, enough for a match split across reads:
        // with a 5-byte pattern, 12 bytes seen are cut down to the last 4.
        if (seen.size() >= pattern.size()) {
            seen.erase(0, seen.size() - (pattern.size() - 1));
        }
    }
}

void expectSilence(PtyLine& line, Clock::duration window, std::string_view complaint) {
    std::vector<std::uint8_t> stray(4096);
    std::size_t got = line.read(stray, deadlineAfter(window));
    if (got == 0) return;
    // Take in what is there already, to say how much came.
    constexpr std::size_t kMostCounted = 1 << 20;
    // Drains what is already queued, with a deadline of now, up to about 1 MiB, so the count in
    // the message covers what had arrived.
    while (got < kMostCounted) {
        stray.resize(got + 4096);
        const std::size_t more = line.read(std::span(stray).subspan(got), Clock::now());
        if (more == 0) break;
        got += more;
    }
    stray.resize(got);
    throw BoxFailure(std::string(complaint) + ": " + std::to_string(got) + " bytes (" +
                     hexDump(stray) + ")");
}

}  // namespace boxsim
