// The frame's handling of the data-block notices (GUI thread): the receive role's progress
// text and closing question with the saving of the block; the transmit role's start of the
// stream and its closing message.
#pragma once

#include "platform/window.h"

#include <cstdint>

// Command 619 or 620 with its parameter, as posted by the conversation.
void handleDataBlockNotice(Window frame, int command, intptr_t param);

// Asks for a file and writes the received block into it; asks again after a failed write.
// false when the user cancelled.
bool saveReceivedData(Window owner);
