// What the senders share: waiting for room in the port's output queue, progress repaints and
// the ways a transfer ends.
#pragma once

#include "platform/files.h"
#include "session/session.h"

#include <cstdint>
#include <string>

// What one sender knows of the port's output queue between two looks: the count of the last
// look plus the bytes written since.
struct QueuePacer {
    uint32_t expectedQueue = 0;
};

// Waits until fewer than 128 bytes are queued for the line (and the transfer is active), or
// the port closes. Sleeps about as long as the queued bytes take to leave, so the line stays
// busy and the CPU idle; a chunk goes out only after a look that found room. false when the
// port closed.
bool waitForRoom(Session& s, QueuePacer& pacer);
// Counts a chunk just handed to the line.
void noteWritten(QueuePacer& pacer, uint32_t bytes);

// Stores a new percentage and repaints the progress panel when it changed.
void updateProgress(Session& s, int32_t percent);

// A transfer of `path` (just opened as `file`) begins: the panel's text, clock and percentage
// start over, and the last transfer's notice goes.
void beginShowingTransfer(Session& s, const std::string& path, const OpenedFile& file);
// The file ended (or could not be read): the transfer is over, the file closed.
void endOfFile(Session& s);
// Common to every end: the window's hourglass goes, the session is no longer transferring.
void finishTransfer(Session& s);
// The session is no longer transferring, and its panel's area is painted as text again.
void stopShowingTransfer(Session& s);
// The progress panel's area is painted as text again.
void hideProgressPanel(Session& s);
// An announced download is over or given up: the port listens for any conversation again.
void leaveDownloadMode(Session& s);
// "Size of the file is invalid !": an image or data file the box cannot take.
void showInvalidSize(Window window);
