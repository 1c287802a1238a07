// What a data-block role asks for after a block: the reply bytes for the box, a notice for the
// technician's side, and the changes of the session's progress. The roles do no I/O; the
// receive path carries this out.
#pragma once

#include <cstdint>
#include <string_view>

// The notices of a conversation, each with its parameter.
enum class ConversationNotice {
    none,
    offerTaken,       // the box offered a block and the PC asked for it (parameter 0)
    blockReceived,    // the block arrived and its sum agreed (parameter: its size)
    dataRequested,    // the box asks for the data: start the stream (parameter: the size)
    blockConfirmed,   // the box confirmed the PC's data with "s:done!" (parameter 0)
};

struct ConversationOutput {
    static constexpr int kReplyCapacity = 48;   // the most one block can ask for is 24 bytes

    uint8_t reply[kReplyCapacity]{};
    int replyLength = 0;
    ConversationNotice notice = ConversationNotice::none;
    uint32_t noticeParam = 0;
    // The box asked for the data: the sum and count of the bytes sent start again at 0.
    bool dataRequested = false;
    // The data phase of a received block began (start the clock, show the panel) or ended.
    bool receivingStarted = false;
    bool receivingEnded = false;
    int32_t percent = -1;                       // the received share, -1: not looked at

    void send(std::string_view bytes)
    {
        for (const char byte : bytes)
            if (replyLength < kReplyCapacity)
                reply[replyLength++] = uint8_t(byte);
    }
    // "%8u\r": right-aligned in eight characters, then CR.
    void sendNumber(uint32_t value);
    std::string_view replyText() const
    {
        return std::string_view(reinterpret_cast<const char*>(reply), size_t(replyLength));
    }
    // A notice that ends a successful conversation: the session keeps the conversation until
    // the notice has been handled, so no new offer overwrites what it reports.
    bool finalNotice() const
    {
        return notice == ConversationNotice::blockReceived
               || notice == ConversationNotice::blockConfirmed;
    }
};
