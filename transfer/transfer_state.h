// Which conversation receives the incoming blocks, and the state of the data-block
// conversation. Written by the receive threads and the senders, read by the GUI.
#pragma once

#include <atomic>
#include <cstdint>

namespace transfer_mode {
constexpr int32_t idle = 0;          // nothing chosen yet
constexpr int32_t transmit = 1;      // data-block conversation, PC sends
constexpr int32_t receive = 2;       // data-block conversation, PC receives
constexpr int32_t download = 4;      // sector download
} // namespace transfer_mode

extern std::atomic<int32_t> transferMode;
extern std::atomic<int32_t> conversationState;

// The sum and byte count of the unit being sent or received (a sector, a stream, a block),
// each byte taken as 0..255, the sum wrapping at 2^32; and the size announced for a stream.
extern std::atomic<uint32_t> transferChecksum;
extern std::atomic<uint32_t> bytesTransmitted;
extern std::atomic<uint32_t> streamTotalSize;
