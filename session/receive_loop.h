// The receive thread of a connected session: it sleeps until the port has bytes, reads them
// in blocks of at most 128, and hands each block to the conversations and then the screen.
#pragma once

#include "platform/window.h"

#include <cstdint>

constexpr int kReceiveBlockSize = 128;

// The thread routine for the session in `slot`; `wakeFd` ends its wait (-1: it could not be
// made, and the thread gives up at once). 1 after a normal stop, 0 after a failed start.
int receiveLoop(int slot, int wakeFd);

// Reads at most `maxLength` bytes already waiting at the port of the session of `window`,
// dispatches them to the conversations and returns how many were placed in `buffer`.
uint32_t readBlock(Window window, uint8_t* buffer, uint32_t maxLength);

// Hands a block to the conversation that transferMode selects.
void dispatchBlock(Window window, const uint8_t* bytes, int32_t count);
