// Opening, configuring and closing a session's serial port, and ending the session. GUI
// thread only.
#pragma once

#include "platform/window.h"

// 1 when the port is open and the receive thread runs; 0 otherwise.
int openPort(Window window);
// Nonzero when the device took every line setting; 0 otherwise or without a session.
int applyPortSettings(Window window);
// 1 after the port was closed (every thread of the session joined), 0 without a session.
int closePort(Window window);
// Closes the port if it is open, joins the session's threads, saves the window's rectangle
// and frees the slot. 0 without a session.
int destroySession(Window window);
