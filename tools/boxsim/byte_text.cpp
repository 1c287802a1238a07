/*
 * Turns command-line text with C escapes into raw bytes and back, and formats numbers and byte
 * runs as hex for progress and failure messages. Each function builds its result in a local string
 * and keeps no state, so they can be called in any order. A malformed escape ends the run with
 * UsageError, naming the whole text.
 */
#include "byte_text.h"

#include <cstdio>

#include "outcome.h"

namespace boxsim {

namespace {

// Value of one hex digit in either case, or -1 for any other character; the -1 is what stops the
// \x loop below.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string unescapeC(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // The pre-increment steps past the backslash; if that reaches the end, the escape has no
        // letter.
        if (++i == text.size()) {
            throw UsageError("a backslash ends the text \"" + std::string(text) + "\"");
        }
        switch (text[i]) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'e': out += '\x1B'; break;
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case 'x': {
                int value = 0;
                int digits = 0;
                // Takes at most two digits and never reads past the end: "\x41B" gives 'A' and
                // then a plain 'B', and "\x4" gives the byte 0x04.
                while (digits < 2 && i + 1 < text.size() && hexDigit(text[i + 1]) >= 0) {
                    value = value * 16 + hexDigit(text[++i]);
                    ++digits;
                }
                if (digits == 0) {
                    throw UsageError("\\x without hex digits in \"" + std::string(text) + "\"");
                }
                // Two hex digits put value at most 0xFF, so it fits one char.
                out += static_cast<char>(value);
                break;
            }
            default:
                throw UsageError(std::string("unknown escape \\") + text[i] + " in \"" +
                                 std::string(text) + "\"");
        }
    }
    return out;
}

std::string escapeC(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                // Only 0x20..0x7E stays as is; DEL and every byte from 0x80 up become \xHH, so
                // 0x1B becomes "\x1B".
                if (byte >= 0x20 && byte < 0x7F) {
                    out += c;
                } else {
                    char escaped[8];
                    // "\xHH" and its terminator need 5 of the 8 bytes.
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                    out += escaped;
                }
        }
    }
    return out;
}

std::string hex4(unsigned value) {
    char text[16];
    // %04X pads to four digits but never cuts, so 0x12345 gives "12345".
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string hexValue(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

std::string hexDump(std::span<const std::uint8_t> bytes, std::size_t limit) {
    std::string out;
    // Stops at whichever of the size and the limit is smaller; with a limit of 0 a non-empty span
    // gives only " ...".
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        char text[4];
        // Two digits and the terminator fill the four bytes.
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(bytes[i]));
        if (i > 0) out += ' ';
        out += text;
    }
    if (bytes.size() > limit) out += " ...";
    return out;
}

}  // namespace boxsim
