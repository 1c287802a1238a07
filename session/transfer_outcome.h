// How a session's last transfer ended, kept until its next transfer begins, for the
// technician's status line.
#pragma once

#include <cstdint>
#include <string>

struct TransferOutcome {
    enum class Kind {
        none,            // no transfer ended since the last began (or ever)
        flashed,         // the box stopped the download after every announced sector
        stoppedByBox,    // the box stopped (or restarted) the download before its end
        portLost,        // the device went away during the download
        portClosed,      // the technician closed the port during the download
        imageTooShort,   // the box asked for a sector the image does not have
        blockReceived,   // a block from the box arrived and its sum agreed
        dataSent,        // the box confirmed the data file sent to it
    };
    Kind kind = Kind::none;
    std::string file;          // the file's name, without its folder
    uint32_t done = 0;         // sectors sent, or bytes
    uint32_t total = 0;        // sectors announced
    uint32_t sector = 0;       // the sector under way when the download ended
    uint32_t elapsedMs = 0;
    uint32_t sum = 0;
};
