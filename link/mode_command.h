// The mode commands that put the box's loader into download mode.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <string>
#include <string_view>

struct Session;

// Kind 0 "\rm:software\r" (any unknown kind too), 1 "\rm:firmware\r" (replaces the boot block:
// asks first), 2 "\rm:firmwarb\r", 3 "\rm:m5256k\r".
std::string_view modeString(int kind);

// Starts sending the mode string: one byte at a time, 50 ms after each, echoed when local echo
// is on, from a thread of the session's own, so the GUI goes on meanwhile; what the technician
// types in that time follows the string. 1 when it is going out; 0 without a session or
// connection, when the boot-block question is declined, or while another mode string of the
// session is still going out.
int sendModeCommand(Window window, int kind);

// Sends `bytes` as typed text (echoed like typed keys) from the session's mode thread, behind
// whatever waits there, so a long paste never holds up the window while the line drains.
// Closing the port ends it. Without a thread it goes out from here.
void sendInBackground(Session& s, std::string bytes);

// True while a mode string (or a long paste) of the session is going out.
bool modeCommandSending(Session& s);
