// The data-block conversation's entry points on the receive path. Each handler takes the
// conversation state and a received block and returns the next state.
#pragma once

#include "platform/window.h"

#include <cstdint>

// Nonzero when the block started a data-block conversation (and is consumed by it).
int scanForTransferStart(int32_t count, const uint8_t* bytes);
int32_t runTransmitConversation(int32_t state, int32_t count, const uint8_t* bytes);
int32_t runReceiveConversation(int32_t state, int32_t count, const uint8_t* bytes);
int32_t storeReceivedData(int32_t state, int32_t count, const uint8_t* bytes);

// Offers the session's open data file to the box (the PC's side of the conversation).
void offerDataBlock(Window window);
