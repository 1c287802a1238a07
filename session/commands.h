// Command identifiers posted to and between windows. The numbers are part of the program's
// contract (menus, posted notices), so they never change.
#pragma once

namespace command {
constexpr int openCom1 = 501;              // 501..504: open or close the window of COM1..COM4
constexpr int updateChannelData = 605;     // stream a data file to the box
constexpr int connect = 603;
constexpr int uploadImage = 608;           // the box announced a download: choose the image
constexpr int dataBlockReceived = 619;     // to the frame: a data block conversation moved on
constexpr int dataBlockTransmitted = 620;  // to the frame: the box asked for the stream
// From the receive thread to its window: the device is gone or the thread could not set itself
// up; the window closes the port so its menus offer Connect again.
constexpr int portLost = 640;
} // namespace command
