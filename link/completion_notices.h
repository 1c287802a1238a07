// The technician's side of the data-block notices (GUI thread): the receive role's progress
// text and closing question with the saving of the block; the transmit role's start of the
// stream and its closing message.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <ctime>
#include <string>

struct Session;

// The folder of the last block saved; where the save dialog starts (the home folder before).
extern std::string lastBlockFolder;

// Command 619 or 620 with its parameter, as the conversation of the session of `sessionWindow`
// posted it. Message boxes are owned by `frame`.
void handleDataBlockNotice(Window frame, Window sessionWindow, int command, intptr_t param);

// Asks for a file with a save dialog and writes the session's received block into it; asks
// again after a failed write. false when the user cancelled.
bool saveReceivedData(Window owner, Session& s);
// "block-YYYYMMDD-HHMMSS.bin" at local time `now`: the name the save dialog proposes.
std::string freshBlockName(std::time_t now);
