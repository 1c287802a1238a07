// The PC's side when it holds the data: the box asks, line by line, for the identity, the
// size, the data (sent by the stream sender) and the sum, and confirms with "s:done!".
#include "transfer/data_block.h"

#include "session/commands.h"
#include "session/session.h"
#include "session/transmit.h"
#include "transfer/conversation.h"
#include "transfer/transfer_state.h"

int32_t runTransmitConversation(int32_t state, int32_t count, const uint8_t* bytes)
{
    for (int32_t i = 0; i < count; ++i) {
        bool lineEnd = false;
        if (!collectLineByte(bytes[i], lineEnd))
            continue;
        switch (state) {
        case 1:
            conversationLine.length = 0;
            sendFormatted("h:plq7w\r");
            return 2;
        case 2:
            if (!lineReached(11))
                break;
            if (!lineIs("s:send size"))
                return 0;
            streamTotalSize = sessions[conversationOwner.load()].fileSize.load();
            sendNumber(streamTotalSize);
            return 3;
        case 3:
            if (!lineReached(11))
                break;
            if (!lineIs("s:send data"))
                return 0;
            transferChecksum = 0;
            bytesTransmitted = 0;
            // An empty file has nothing to stream: the box asks for the sum next. Its notice
            // would read as the conversation's last one and end it under the box's feet.
            if (streamTotalSize == 0)
                return 5;
            windows().postCommand(frameWindow(), command::dataBlockTransmitted, streamTotalSize);
            return 4;
        case 5:
            if (!lineReached(10))
                break;
            if (!lineIs("s:send sum"))
                return 0;
            sendNumber(transferChecksum);
            state = 6;
            break;
        case 6:
            if (!lineReached(7))
                break;
            if (!lineIs("s:done!"))
                return 0;
            expectFinalNotice();
            windows().postCommand(frameWindow(), command::dataBlockTransmitted, 0);
            state = 0;
            break;
        default:
            break;
        }
    }
    return state;
}

void offerDataBlock(Window window)
{
    Session* s = sessionOf(window);
    if (!s)
        return;
    // A finished conversation or download leaves nothing that would keep the box's answer
    // from being noticed.
    if (conversationState.load() == 0)
        finishConversation();
    const uint8_t lead[3] = {0x1B, 0xDA, 0xAA};
    for (const uint8_t byte : lead)
        writeBlock(window, &byte, 1);
    static constexpr char kOffer[] = "h:down_data";
    writeBlock(window, reinterpret_cast<const uint8_t*>(kOffer), sizeof kOffer - 1);
}
