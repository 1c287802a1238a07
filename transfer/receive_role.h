// The PC's side when the box offers a block: ask for it, take the identity and the size,
// store the data, compare the sums, and confirm with "s:done!".
#pragma once

#include "transfer/conversation_line.h"
#include "transfer/conversation_output.h"
#include "transfer/transfer_mode.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kReceiveBufferSize = 0x40000;   // the largest block the PC takes

class ReceiveRole {
public:
    // The box's offer was seen: the conversation starts over and the request goes out.
    ConversationOutput begin();
    // The next block from the box. In the data step it is data (up to the announced size);
    // otherwise it is read as the conversation's lines.
    ConversationOutput feed(const uint8_t* bytes, size_t count);

    ReceiveStep step() const { return step_; }
    // The block as far as it has arrived, its announced size and the sum of what arrived.
    const uint8_t* block() const { return buffer_; }
    uint32_t receivedCount() const { return received_; }
    uint32_t expectedSize() const { return expected_; }
    uint32_t sum() const { return sum_; }

private:
    void converse(const uint8_t* bytes, size_t count, ConversationOutput& out);
    void store(const uint8_t* bytes, size_t count, ConversationOutput& out);

    ConversationLine line_;
    ReceiveStep step_ = ReceiveStep::none;
    uint32_t expected_ = 0;
    uint32_t received_ = 0;
    uint32_t sum_ = 0;
    uint8_t buffer_[kReceiveBufferSize]{};
};
