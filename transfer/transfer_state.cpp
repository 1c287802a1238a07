#include "transfer/transfer_state.h"

std::atomic<int32_t> transferMode{transfer_mode::idle};
std::atomic<int32_t> conversationState{0};
