// The data-block conversation's shared state. One conversation runs at a time; it belongs to
// the session whose port started it, and only that session's receive thread feeds it.
#pragma once

#include "platform/window.h"

#include <atomic>
#include <cstdint>
#include <string_view>

constexpr uint32_t kReceiveBufferSize = 0x40000;   // the largest block the PC takes
constexpr int kConversationLineSize = 80;

// The slot whose conversation runs (0: none).
extern std::atomic<int32_t> conversationOwner;

// The block received from the box, its announced size and what has arrived of it.
extern uint8_t receiveBuffer[kReceiveBufferSize];
extern std::atomic<uint32_t> expectedSize;
extern std::atomic<uint32_t> receivedCount;

// The line the conversation is collecting (owner's receive thread only).
struct ConversationLine {
    uint8_t text[kConversationLineSize + 4]{};
    uint16_t length = 0;
};
extern ConversationLine conversationLine;

// Starts a conversation for `slot` in `mode` (transmit or receive).
void beginConversation(int32_t slot, int32_t mode);
// A handler ended the conversation: with a final notice on its way to the frame, the receive
// path stays with the conversation until the frame has handled it; otherwise it goes idle now.
void settleConversation(int32_t newState);
// The handlers mark a success whose notice the frame still has to handle.
void expectFinalNotice();
// The frame has handled the final notice (or the conversation was given up): back to idle.
void finishConversation();
// Ends the conversation of `slot`, if it runs one (its port closes).
void endConversationOf(int32_t slot);
// While a session's conversation runs, what its box sends is data, not console text.
bool conversationHoldsScreen(int32_t slot);

// Replies go to the owner's port.
void sendFormatted(std::string_view text);
void sendNumber(uint32_t value);         // "%8u\r"
void sendByte(uint8_t byte);

// Collects one byte into the line; false for line ends and other control bytes.
// `lineEnd` tells a CR or LF apart from the bytes that are merely skipped.
bool collectLineByte(uint8_t byte, bool& lineEnd);
// When the line has `length` characters: terminates it, restarts the line and says so.
bool lineReached(int length);
bool lineIs(std::string_view keyword);
// The line's decimal value: leading blanks, a sign, then digits; none gives 0.
uint32_t lineNumber();
