// A port whose device went away (an adapter pulled) and came back: the session closes it,
// says so on its screen, watches for the same device path and opens it again with the same
// settings. A transfer that was running is not taken up again: the box restarts its loader.
// GUI thread only.
#pragma once

#include "platform/window.h"

struct Session;

// The receive thread reported the device gone: close the port (unless the technician closed
// it already), say "port lost" on the screen and start watching. 1 when the port was closed.
int handlePortLost(Window window);
// The watched device is there again: reopen the port. 1 when it is open; a failed open keeps
// the watch (the node may not be usable yet), a device no longer chosen for the port ends it.
int handlePortReturned(Window window);
// Ends the watch: the technician connects by hand, or the window closes.
void stopWatchingForDevice(Session& s);
