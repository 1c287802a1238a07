/*
 * Holds the state of the one running data-block conversation and the helpers its handlers use.
 * beginConversation claims it for a slot, and settleConversation and finishConversation release
 * it; finalNoticePending keeps a successful conversation owned until the frame has handled its
 * notice. Replies are written to the owner's window. Incoming text is gathered byte by byte into
 * conversationLine, where lineReached freezes a line for lineIs and lineNumber.
 */
#include "transfer/conversation.h"

#include "session/session.h"
#include "session/transmit.h"
#include "transfer/transfer_state.h"

#include <cstdio>
#include <cstring>

std::atomic<int32_t> conversationOwner{0};
uint8_t receiveBuffer[kReceiveBufferSize];
std::atomic<uint32_t> expectedSize{0};
std::atomic<uint32_t> receivedCount{0};
ConversationLine conversationLine;

namespace {

std::atomic<bool> finalNoticePending{false};
// The length of the line that last reached its mark; its text stays in conversationLine
// until the next byte is collected.
int completedLength = 0;
// A fixed pointer into conversationLine, so lineIs and lineNumber read the text that lineReached
// has just terminated.
const uint8_t* completedLine = conversationLine.text;

Window ownerWindow()
{
    const int32_t slot = conversationOwner.load();
    // Slot 0, or a slot out of range, gives a null window; the slot's inUse flag is not looked at.
    return slot > 0 && slot < kSessionSlots ? sessions[slot].window.load() : nullptr;
}

void write(const uint8_t* bytes, size_t length)
{
    writeBlock(ownerWindow(), bytes, int32_t(length));
}

} // namespace

void beginConversation(int32_t slot, int32_t mode)
{
    conversationOwner = slot;
    finalNoticePending = false;
    conversationLine.length = 0;
    transferMode = mode;
}

void expectFinalNotice() { finalNoticePending = true; }

void settleConversation(int32_t newState)
{
    conversationState = newState;
    if (newState == 0 && !finalNoticePending.load())
        finishConversation();
}

void finishConversation()
{
    conversationState = 0;
    finalNoticePending = false;
    conversationOwner = 0;
    transferMode = transfer_mode::idle;
}

void endConversationOf(int32_t slot)
{
    if (conversationOwner.load() == slot)
        finishConversation();
}

bool conversationHoldsScreen(int32_t slot)
{
    return conversationState.load() != 0 && conversationOwner.load() == slot;
}

void sendFormatted(std::string_view text)
{
    write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void sendNumber(uint32_t value)
{
    char text[16];
    // For 1234 this sends four spaces, 1234 and CR, nine bytes in all.
    const int length = std::snprintf(text, sizeof text, "%8u\r", unsigned(value));
    write(reinterpret_cast<const uint8_t*>(text), size_t(length));
}

void sendByte(uint8_t byte) { write(&byte, 1); }

bool collectLineByte(uint8_t byte, bool& lineEnd)
{
    lineEnd = byte == '\r' || byte == '\n';
    if (lineEnd) {
        conversationLine.length = 0;
        return false;
    }
    // Bytes from 0x7F up are stored; only those below 0x20 are dropped, as are any past 80
    // characters.
    if (byte < 0x20 || conversationLine.length >= kConversationLineSize)
        return false;
    conversationLine.text[conversationLine.length++] = byte;
    return true;
}

bool lineReached(int length)
{
    if (conversationLine.length < length)
        return false;
    completedLength = conversationLine.length;
    conversationLine.text[conversationLine.length] = 0;
    conversationLine.length = 0;
    return true;
}

bool lineIs(std::string_view keyword)
{
    // A prefix match: a completed line "s:done!ok" still matches "s:done!".
    return size_t(completedLength) >= keyword.size()
           && std::memcmp(completedLine, keyword.data(), keyword.size()) == 0;
}

uint32_t lineNumber()
{
    int i = 0;
    while (i < completedLength
           && (completedLine[i] == ' ' || (completedLine[i] >= '\t' && completedLine[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < completedLength && (completedLine[i] == '+' || completedLine[i] == '-'))
        negative = completedLine[i++] == '-';
    uint32_t value = 0;
    for (; i < completedLength && completedLine[i] >= '0' && completedLine[i] <= '9'; ++i)
        value = value * 10 + uint32_t(completedLine[i] - '0');
    // Negative values wrap: "  -5" skips two blanks and returns 4294967291, and digits beyond 32
    // bits wrap in the same way.
    return negative ? 0u - value : value;
}
