// The data-block conversation is not built yet: nothing starts it, and a state is kept as is.
#include "transfer/data_block.h"

#include "transfer/transfer_state.h"

int scanForTransferStart(int32_t, const uint8_t*) { return 0; }
int32_t runTransmitConversation(int32_t state, int32_t, const uint8_t*) { return state; }
int32_t runReceiveConversation(int32_t state, int32_t, const uint8_t*) { return state; }
int32_t storeReceivedData(int32_t state, int32_t, const uint8_t*) { return state; }
void offerDataBlock(Window) {}

void endDataBlockConversation()
{
    conversationState = 0;
    transferMode = transfer_mode::idle;
}
