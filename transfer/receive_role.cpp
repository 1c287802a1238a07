// The PC's side when the box offers a block: ask for it, take the identity and the size,
// store the data, compare the sums, and confirm with "s:done!".
#include "transfer/data_block.h"

#include "download/sender_pacing.h"
#include "download/senders.h"
#include "platform/tick.h"
#include "session/commands.h"
#include "session/session.h"
#include "transfer/conversation.h"
#include "transfer/transfer_state.h"

#include <algorithm>
#include <cstring>

namespace {

Session& owner() { return sessions[conversationOwner.load()]; }

void startReceiving()
{
    owner().startTick = tickCount();
    owner().transferActive = 1;
}

} // namespace

int32_t runReceiveConversation(int32_t state, int32_t count, const uint8_t* bytes)
{
    if (state == 1) {
        conversationLine.length = 0;
        for (const uint8_t byte : {uint8_t(0x1B), uint8_t(0xDA), uint8_t(0xDD)})
            sendByte(byte);
        sendFormatted("s:send id");
        return 2;
    }
    for (int32_t i = 0; i < count; ++i) {
        bool lineEnd = false;
        if (!collectLineByte(bytes[i], lineEnd)) {
            if (lineEnd && state == 4) {
                startReceiving();
                return 5;    // the rest of this block is not data
            }
            continue;
        }
        switch (state) {
        case 2:
            if (!lineReached(7))
                break;
            if (!lineIs("h:plq7w"))
                return 0;
            sendFormatted("s:send size\r");
            state = 3;
            break;
        case 3: {
            if (!lineReached(8))
                break;
            // A block larger than the PC can hold is refused like a wrong keyword, and its
            // size is never stored: expectedSize always fits the buffer.
            const uint32_t size = lineNumber();
            if (size > kReceiveBufferSize)
                return 0;
            receivedCount = 0;
            expectedSize = size;
            sendFormatted("s:send data\r");
            transferChecksum = 0;
            return 4;
        }
        case 4:
            startReceiving();
            state = 5;
            break;
        case 6:
            if (!lineReached(8))
                break;
            if (lineNumber() != transferChecksum)
                return 0;
            sendFormatted("s:done!\r");
            // An empty block leaves nothing to save, and its notice would read as the one that
            // starts a conversation, so the frame would never free the port: it ends here.
            if (expectedSize == 0)
                return 0;
            expectFinalNotice();
            windows().postCommand(frameWindow(), command::dataBlockReceived, expectedSize);
            return 0;
        default:
            break;
        }
    }
    return state;
}

int32_t storeReceivedData(int32_t, int32_t count, const uint8_t* bytes)
{
    const uint32_t expected = expectedSize;
    const uint32_t received = receivedCount;
    const uint32_t take = std::min<uint32_t>(uint32_t(std::max(count, 0)), expected - received);
    uint32_t sum = transferChecksum;
    for (uint32_t i = 0; i < take; ++i)
        sum += bytes[i];
    transferChecksum = sum;
    updateProgress(owner(), progressPercentOf(received, expected));
    std::memcpy(receiveBuffer + received, bytes, take);
    receivedCount = received + take;
    if (receivedCount < expected)
        return 5;
    sendFormatted("s:send sum\r");
    owner().transferActive = 0;
    return 6;
}
