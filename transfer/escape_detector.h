// Notices in what a port receives that the box starts a data-block conversation:
// ESC 0xDA 0xDD "s:send id" (the box asks for the data the PC offered) or
// ESC 0xDA 0xAA "h:down_data" (the box offers a block). The rest of a sequence must follow
// its ESC within two seconds.
#pragma once

#include <cstddef>
#include <cstdint>

enum class EscapeFound { none, request, offer };

class EscapeDetector {
public:
    // Looks through a received block at tick `now`. Stops at the byte that completes a
    // sequence (the conversation then takes the whole block) or at the first byte of a
    // sequence that has gone stale (the block is then plain text); none in both other cases.
    EscapeFound feed(const uint8_t* bytes, size_t count, uint32_t now);
    void reset();

    bool active() const { return active_; }

private:
    static constexpr int kCapacity = 32;
    bool active_ = false;
    uint32_t startTick_ = 0;
    int length_ = 0;                 // bytes collected after the ESC
    uint8_t collected_[kCapacity]{};
};
