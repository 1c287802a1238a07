// Every command identifier of the application shell: menus, the pop-up and posted notices.
// The numbers are part of the program's contract, so they never change.
#pragma once

#include "link/commands.h"

namespace cmd {
constexpr int openCom1 = command::openCom1;   // 501..504: open or close COM1..COM4
constexpr int openCom4 = 504;
constexpr int close = 601;
constexpr int portSettings = 602;
constexpr int connect = command::connect;     // connect or disconnect
constexpr int verifySystem = 604;
constexpr int updateChannelData = command::updateChannelData;
constexpr int updateSoftware = 606;
constexpr int updateFirmware = 607;
constexpr int upload = command::uploadImage;
constexpr int arrangeIcons = 609;
constexpr int cascade = 610;
constexpr int tileHorizontal = 611;
constexpr int tileVertical = 612;
constexpr int releaseNotes = 614;
constexpr int about = 615;
constexpr int alwaysOnTop = 616;
constexpr int exit = 617;
constexpr int dataBlockReceived = command::dataBlockReceived;
constexpr int dataBlockTransmitted = command::dataBlockTransmitted;
constexpr int updateBootLoader = 621;
constexpr int updateCas = 622;
constexpr int portLost = command::portLost;
constexpr int portReturned = command::portReturned;
constexpr int logFailed = command::logFailed;
constexpr int logToFile = command::logToFile;
constexpr int cleanRecentFiles = 1100;
constexpr int recentFile1 = 1101;             // 1101..1109: the recent image files
constexpr int recentFile9 = 1109;
} // namespace cmd
