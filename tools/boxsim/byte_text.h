// Conversions between bytes and the text that shows or describes them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace boxsim {

// Interprets the C escapes \r \n \t \e \0 \\ \" \' and \xHH (one or two hex digits), so that
// control bytes can be given on a command line. Throws UsageError on any other escape.
std::string unescapeC(std::string_view text);

// The reverse, for logs: printable ASCII as is, everything else escaped.
std::string escapeC(std::string_view bytes);

// Four upper-case hex digits, as the box's download lines carry them: 0x100 -> "0100".
std::string hex4(unsigned value);

// "0x" and at least two upper-case hex digits: 0x5 -> "0x05", 0x7F3A2 -> "0x7F3A2".
std::string hexValue(std::uint32_t value);

// The first `limit` bytes as "41 42 0D", followed by " ..." when there are more.
std::string hexDump(std::span<const std::uint8_t> bytes, std::size_t limit = 16);

}  // namespace boxsim
