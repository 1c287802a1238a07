// The line collector both data-block roles share: printable bytes are kept (at most 80), CR and
// LF start a new line, other control bytes are skipped.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kConversationLineSize = 80;

class ConversationLine {
public:
    // Takes one byte; true when it was stored. `lineEnd` tells a CR or LF (which also restarts
    // the line) apart from the bytes that are merely skipped.
    bool collect(uint8_t byte, bool& lineEnd);
    // When the line holds at least `length` characters: terminates it, restarts the line and
    // keeps its text for `is` and `number` until the next byte is collected.
    bool reached(int length);
    bool is(std::string_view keyword) const;
    // The decimal value of the completed line: leading blanks, a sign, then digits; none gives 0.
    uint32_t number() const;
    void restart() { length_ = 0; }
    int length() const { return length_; }

private:
    uint8_t text_[kConversationLineSize + 4]{};
    int length_ = 0;
    int completed_ = 0;
};
