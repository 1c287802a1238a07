// The sender threads: the sector sender answers each of the box's sector requests with that
// sector of the image and its sum; the stream sender sends a whole data file once.
#pragma once

#include <cstdint>

constexpr uint32_t kChunkSize = 128;

// Thread routines for the session in `slot`. 1 after their work.
int sectorSender(int slot);
int streamSender(int slot);

// (done * 1000 / total + 5) / 10; 100 when there is no total.
int32_t progressPercentOf(uint64_t done, uint64_t total);
