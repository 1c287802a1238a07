// The PC's side when it holds the data: the box asks, line by line, for the identity, the
// size, the data (sent by the stream sender) and the sum, and confirms with "s:done!".
#pragma once

#include "transfer/conversation_line.h"
#include "transfer/conversation_output.h"
#include "transfer/transfer_mode.h"

#include <cstddef>
#include <cstdint>

class TransmitRole {
public:
    // The box's request was seen: the conversation starts over.
    void begin();
    // The next block from the box; `fileSize` is the size of the data file the PC offers.
    // While the stream runs the box is not listened to.
    ConversationOutput feed(const uint8_t* bytes, size_t count, uint32_t fileSize);
    // The stream sender has handed the last byte to the line; `sum` is the sum of all it sent.
    // The box asks for the sum next.
    void streamSent(uint32_t sum);

    TransmitStep step() const { return step_; }
    uint32_t announcedSize() const { return announced_; }

private:
    ConversationLine line_;
    TransmitStep step_ = TransmitStep::none;
    uint32_t announced_ = 0;
    uint32_t sum_ = 0;
};
