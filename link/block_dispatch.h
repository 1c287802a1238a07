// What happens to a block a session's port received: it goes to the conversation the
// session's mode selects, and what the machines return is carried out here (replies to the
// port, notices to the window, wake-ups of the sender).
#pragma once

#include <cstdint>

struct Session;

// Hands one received block to the session's conversations, at tick `now`. The session's
// receive thread only (tests and the fuzzers call it in its place).
void dispatchBlock(Session& s, const uint8_t* bytes, int32_t count, uint32_t now);

// While a session's conversation runs, what its box sends is data, not console text.
bool conversationHoldsScreen(const Session& s);

// The technician's side has handled a conversation's last notice, or the conversation was
// given up: the port listens for a new conversation again.
void finishConversation(Session& s);
