// The texts of the frame's status line: the active session's port, and for each session its
// running transfer or how its last one ended.
#pragma once

#include "session/transfer_outcome.h"

#include <cstdint>
#include <string>

struct Session;

// "Com1  /dev/ttyUSB0  115200  connected" (or "not connected", or "port lost, waiting for the
// device" while a lost port's device is watched for).
std::string sessionStatusText(const Session& s);
// While a transfer runs: "Com1: firmware.img  35 %  0:04"; afterwards how it ended, until the
// next one begins; "" before any.
std::string transferStatusLine(Session& s, uint32_t now);
// How a transfer ended, for port `portNumber`: "Com1: firmware.img flashed, 256 of 256 sectors
// in 1:32".
std::string outcomeText(int portNumber, const TransferOutcome& outcome);

// The session's transfer ended (sender threads and the GUI thread).
void recordOutcome(Session& s, const TransferOutcome& outcome);
// A new transfer begins: the last one's notice goes.
void clearOutcome(Session& s);
