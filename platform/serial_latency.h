// USB serial adapters hold received bytes back for up to their latency timer (16 ms by
// default) to fill a packet; a box's short answers then arrive late. While a port is open we
// ask for low latency and put the device's own values back at close.
#pragma once

#include <string>

// What was changed at open, to be put back at close.
struct LatencySettings {
    bool lowLatencySet = false;         // ASYNC_LOW_LATENCY was off and we turned it on
    std::string latencyTimerFile;       // empty: left alone
    std::string latencyTimerValue;      // as it read before we wrote 1
};

// Sets ASYNC_LOW_LATENCY on `fd` and a latency timer of 1 ms where the device has them (a
// pseudo-terminal or a plain UART has neither; failures are no error). The timer is found
// under `sysfs`/class/tty/<device name>/device/latency_timer, after symlinks are resolved.
LatencySettings lowerLatency(int fd, const std::string& devicePath, const std::string& sysfs = "/sys");
void restoreLatency(int fd, const LatencySettings& saved);
