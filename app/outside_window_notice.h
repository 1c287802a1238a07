// The notice to an outside program that shares the serial ports with this one: it listens on
// the local socket "SESSION_WINDOW" in $XDG_RUNTIME_DIR and gets the line "401" just before
// this program opens a port and "400" just after it closed one, so it can let go of the port
// and take it back. Without a listener nothing happens.
#pragma once

#include <string>

inline constexpr int kNoticeBeforeOpen = 401;
inline constexpr int kNoticeAfterClose = 400;

// The socket's path; empty when $XDG_RUNTIME_DIR is unset or not absolute.
std::string outsideWindowSocketPath();

// flag 1: a port was closed (sends "400"); 0: a port is about to open (sends "401").
// Never waits: a missing, busy or stuck listener is skipped.
void notifyExternalSessionWindow(int flag);
