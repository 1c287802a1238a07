// The receive thread of a connected session: it sleeps until the port has bytes, reads them
// in blocks of at most 128, and hands each block to the conversations and then the screen.
#pragma once

#include <cstdint>

struct Session;

constexpr int kReceiveBlockSize = 128;

// The thread routine for the session `s`; `wakeFd` ends its wait (-1: it could not be made,
// and the thread gives up at once). 1 after a normal stop, 0 after a failed start.
int receiveLoop(Session& s, int wakeFd);

// Reads at most `maxLength` bytes already waiting at the session's port into `buffer` and
// returns how many; 0 when none wait or the read failed (the failure marked on the screen).
uint32_t readBlock(Session& s, uint8_t* buffer, uint32_t maxLength);
