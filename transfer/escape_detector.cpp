// Notices in what a port receives that the box starts a data-block conversation:
// ESC 0xDA 0xDD "s:send id" (the box asks for the PC's offered data) or
// ESC 0xDA 0xAA "h:down_data" (the box offers a block).
#include "transfer/data_block.h"

#include "platform/tick.h"
#include "session/commands.h"
#include "session/session.h"
#include "transfer/conversation.h"
#include "transfer/transfer_state.h"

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
constexpr int32_t kLongestSequence = 2 + 11;

bool matches(const Session& s, uint8_t kind, std::string_view keyword)
{
    return s.escapeBuffer[1] == kind && s.escapeLength == int32_t(2 + keyword.size())
           && std::memcmp(s.escapeBuffer + 2, keyword.data(), keyword.size()) == 0;
}

} // namespace

int scanForTransferStart(int32_t count, const uint8_t* bytes)
{
    const int32_t slot = currentSlot;
    if (slot <= 0 || slot >= kSessionSlots || bytes == nullptr)
        return 0;
    Session& s = sessions[slot];
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == kEscape) {
            s.escapeStartTick = tickCount();
            s.escapeActive = 1;
            s.escapeLength = 0;
            continue;
        }
        if (s.escapeActive == 0)
            continue;
        if (ticksSince(s.escapeStartTick) > kEscapeWindowMs) {
            s.escapeActive = 0;
            return 0;
        }
        s.escapeBuffer[s.escapeLength++] = byte;
        if (s.escapeLength < 2)
            continue;
        if (s.escapeBuffer[0] != kLead) {
            s.escapeActive = 0;
            continue;
        }
        if (matches(s, kRequestKind, kRequest)) {
            s.escapeLength = 0;
            s.escapeActive = 0;
            beginConversation(slot, transfer_mode::transmit);
            conversationState = 1;
            settleConversation(runTransmitConversation(1, count, bytes));
            return 1;
        }
        if (matches(s, kOfferKind, kOffer)) {
            s.escapeLength = 0;
            s.escapeActive = 0;
            beginConversation(slot, transfer_mode::receive);
            conversationState = 1;
            settleConversation(runReceiveConversation(1, count, bytes));
            windows().postCommand(frameWindow(), command::dataBlockReceived, 0);
            return 2;
        }
        if (s.escapeLength >= kLongestSequence)
            s.escapeActive = 0;
    }
    return 0;
}
