// What both sides of the data-block conversation put on the line, and the box's strict reading
// of the PC's part: every reply must be byte for byte what the conversation prescribes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pty_line.h"

namespace boxsim {

inline constexpr std::uint8_t kEscape = 0x1B;
inline constexpr std::uint8_t kEscapeLead = 0xDA;
inline constexpr std::uint8_t kOfferKind = 0xAA;
inline constexpr std::uint8_t kRequestKind = 0xDD;

inline constexpr std::string_view kOfferKeyword = "h:down_data";
inline constexpr std::string_view kRequestKeyword = "s:send id";
inline constexpr std::string_view kIdentityLine = "h:plq7w\r";
inline constexpr std::string_view kSizeRequest = "s:send size\r";
inline constexpr std::string_view kDataRequest = "s:send data\r";
inline constexpr std::string_view kSumRequest = "s:send sum\r";
inline constexpr std::string_view kConfirmation = "s:done!\r";

// ESC, the lead byte, the kind byte and the keyword; no line end.
std::string escapeSequence(std::uint8_t lead, std::uint8_t kind, std::string_view keyword);
inline std::string offerSequence() {
    return escapeSequence(kEscapeLead, kOfferKind, kOfferKeyword);
}
inline std::string requestSequence() {
    return escapeSequence(kEscapeLead, kRequestKind, kRequestKeyword);
}

// "%8u\r": right-aligned in eight characters, wider for values of nine digits or more.
std::string numberLine(std::uint32_t value);

// Every byte taken as 0..255, the sum wrapping at 2^32.
std::uint32_t addToSum(std::uint32_t sum, std::span<const std::uint8_t> bytes);

// Reads exactly `expected.size()` bytes and fails at the first one that differs, naming `what`
// and both texts. Throws BoxFailure, also when the peer timeout passes first.
void expectExactly(PtyLine& line, std::string_view expected, std::string_view what);

// Reads a number line up to and including its CR and checks that it is exactly "%8u\r" of its
// value; returns the value. Throws BoxFailure naming `what`.
std::uint32_t readNumberLine(PtyLine& line, std::string_view what);

// The whole file named by option `option`, at most the 99,999,999 bytes a size line can
// announce. Throws UsageError.
std::vector<std::uint8_t> readDataFile(const std::string& path, std::string_view option);

}  // namespace boxsim
