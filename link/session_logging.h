// A session's log as the port and its transfers use it: started by the technician ("Log to
// File...") or at every connect when the settings name a log folder, fed by the receive
// thread, noted at each open, close and transfer, ended with the port.
#pragma once

#include "platform/window.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

struct Session;

// [Settings] LogFolder=: when set, each connect starts <LogFolder>/Com<n>-YYYYMMDD-HHMMSS.log.
extern std::string logFolder;

// "Com1": how the log and the status line name the session's port.
std::string portName(const Session& s);
// "Com1-20261213-094107.log": the log of port `portNumber` begun at `now` (local time).
std::string freshLogName(int portNumber, std::time_t now);

// GUI thread. Starts logging to `path` (emptied first when `replace`); a log already running
// ends first. False with the reason in `error` when the file cannot be opened.
bool startLog(Session& s, const std::string& path, bool replace, std::string* error);
// GUI thread. Ends the log (what is queued is written first); nothing when none runs.
void stopLog(Session& s);
bool logRunning(const Session& s);

// Any thread; nothing when no log runs.
void logReceived(Session& s, const uint8_t* bytes, size_t count);
void logNote(Session& s, const std::string& text);

// GUI thread: the port has opened (starts the log folder's log when there is one) or is
// closing (a port closed by hand ends the log; a lost one keeps it for its return).
void logPortOpened(Session& s);
void logPortClosing(Session& s, bool lost);

// The pop-up's "Log to File...": stops the running log, or asks for a file and starts one.
// 1 when a log runs afterwards.
int chooseLogFile(Window window);
// The writer could not write: say so, once, and end the log.
void handleLogFailed(Window window);
