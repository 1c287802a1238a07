// The order in which the box asks for the sectors of an image.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace boxsim {

enum class SectorOrder { Sequential, Shuffled, Repeat };

// Throws UsageError for a name other than sequential, shuffled, repeat.
SectorOrder parseSectorOrder(std::string_view name);

// Sectors 0 to count-1: in order; each once in a pseudo-random order that depends only on
// `seed` (the same seed gives the same order on every machine); or in order with sector 1
// (sector 0 in a one-sector image) asked for twice in a row.
std::vector<unsigned> sectorOrder(SectorOrder order, unsigned count, std::uint64_t seed);

// "3,0,1f": hex sector numbers up to FFFF, comma-separated. Throws UsageError.
std::vector<unsigned> parseSectorList(std::string_view list);

}  // namespace boxsim
