// Which conversation a session's received blocks go to, and the steps of the two data-block
// roles. The numbers are the ones the conversation has always been described by.
#pragma once

#include <cstdint>

enum class TransferMode : int32_t {
    idle = 0,        // nothing runs: look for a data-block start, then for download lines
    transmit = 1,    // data-block conversation, the PC holds the data
    receive = 2,     // data-block conversation, the box holds the data
    download = 4,    // sector download
};

// The PC receives a block the box offered.
enum class ReceiveStep : int32_t {
    none = 0,          // no conversation (or it ended)
    requestSent = 1,   // the offer was seen; the request goes out
    identity = 2,      // waiting for "h:plq7w"
    size = 3,          // waiting for the size line
    sizeEnd = 4,       // waiting for the end of the size line
    data = 5,          // the data arrives
    sum = 6,           // waiting for the box's sum
};

// The PC sends its data file to the box that asked for it.
enum class TransmitStep : int32_t {
    none = 0,
    requestSeen = 1,   // the box's request was seen; the identity goes out
    sizeRequest = 2,   // waiting for "s:send size"
    dataRequest = 3,   // waiting for "s:send data"
    streaming = 4,     // the stream sender runs; the box is not listened to
    sumRequest = 5,    // waiting for "s:send sum"
    done = 6,          // waiting for "s:done!"
};

// (done * 1000 / total + 5) / 10, the percentage every progress display shows; 100 when there
// is no total.
inline int32_t progressPercentOf(uint64_t done, uint64_t total)
{
    if (total == 0)
        return 100;
    return int32_t((done * 1000 / total + 5) / 10);
}
