// Command identifiers posted to and between windows. The numbers are part of the program's
// contract (menus, posted notices), so they never change.
#pragma once

namespace command {
constexpr int openCom1 = 501;              // 501..504: open or close the window of COM1..COM4
constexpr int updateChannelData = 605;     // stream a data file to the box
constexpr int connect = 603;
constexpr int uploadImage = 608;           // the box announced a download: choose the image
// The data-block notices, posted to the window of the session whose conversation it is (which
// hands them to the frame's handling with itself as the session).
constexpr int dataBlockReceived = 619;     // the box's block: offer taken (0) or arrived (size)
constexpr int dataBlockTransmitted = 620;  // the PC's data: asked for (size) or confirmed (0)
// From the receive thread to its window: the device is gone or the thread could not set itself
// up; the window closes the port so its menus offer Connect again.
constexpr int portLost = 640;
// From a lost port's watch to its window: the device is there again; the window reopens it.
constexpr int portReturned = 641;
// From a session's log writer to its window: a write failed and the log has stopped.
constexpr int logFailed = 642;
// The pop-up's "Log to File...": start a log, or stop the one running.
constexpr int logToFile = 643;
} // namespace command
