/*
 * Defines the shared transfer state, each value starting idle or at zero.
 */
#include "transfer/transfer_state.h"

std::atomic<int32_t> transferMode{transfer_mode::idle};
std::atomic<int32_t> conversationState{0};
std::atomic<uint32_t> transferChecksum{0};
std::atomic<uint32_t> bytesTransmitted{0};
std::atomic<uint32_t> streamTotalSize{0};
