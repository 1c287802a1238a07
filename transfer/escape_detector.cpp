/*
 * Scans received bytes for the box's start sequences. An ESC always restarts collection and
 * records the tick. Later bytes are kept only while a sequence is active, must begin with 0xDA,
 * and are compared with each full sequence as each one arrives.
 */
#include "transfer/escape_detector.h"

#include <cstring>
#include <string_view>

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kLead = 0xDA;
constexpr uint8_t kRequestKind = 0xDD;
constexpr uint8_t kOfferKind = 0xAA;
constexpr std::string_view kRequest = "s:send id";
constexpr std::string_view kOffer = "h:down_data";
constexpr uint32_t kEscapeWindowMs = 2000;
// Two bytes and the longest keyword: a sequence that has not matched by then never will.
constexpr int kLongestSequence = 2 + 11;

bool matches(const uint8_t* collected, int length, uint8_t kind, std::string_view keyword)
{
    return collected[1] == kind && length == int(2 + keyword.size())
           && std::memcmp(collected + 2, keyword.data(), keyword.size()) == 0;
}

} // namespace

void EscapeDetector::reset()
{
    active_ = false;
    length_ = 0;
}

EscapeFound EscapeDetector::feed(const uint8_t* bytes, size_t count, uint32_t now)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == kEscape) {
            startTick_ = now;
            active_ = true;
            length_ = 0;
            continue;
        }
        if (!active_)
            continue;
        // Unsigned subtraction keeps the two-second check right across a wraparound of the tick
        // counter; one stale byte ends the scan of the block.
        if (uint32_t(now - startTick_) > kEscapeWindowMs) {
            active_ = false;
            return EscapeFound::none;
        }
        collected_[length_++] = byte;
        if (length_ < 2)
            continue;
        if (collected_[0] != kLead) {
            active_ = false;
            continue;
        }
        // ESC, 0xDA, 0xDD and the nine characters of "s:send id" complete the match at the
        // eleventh collected byte.
        if (matches(collected_, length_, kRequestKind, kRequest)) {
            reset();
            return EscapeFound::request;
        }
        if (matches(collected_, length_, kOfferKind, kOffer)) {
            reset();
            return EscapeFound::offer;
        }
        // Stopping at 13 bytes keeps length_ well under the 32-byte buffer.
        if (length_ >= kLongestSequence)
            active_ = false;
    }
    return EscapeFound::none;
}
