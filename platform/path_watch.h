// Waiting for a device path to come back: an adapter plugged in again shows up as its node
// (or its /dev/serial/by-id link) being created.
#pragma once

#include <string>

// True when `path` can be reached (a link must lead to something); false when the wake-up
// descriptor was signalled first (the signal stays for the caller to see). Looks every
// `recheckMs`, sleeping on the wake-up descriptor in between. File-system change notices are
// not used: releasing them can hang in the kernel while it waits for a stalled grace period,
// and a hung watch would keep the window from closing.
bool waitForPath(const std::string& path, int wakeFd, int recheckMs = 250);

// Whether `path` leads to something now.
bool pathPresent(const std::string& path);
