/*
 * Turns the --order and --sectors option texts into values and builds the list of sector numbers
 * the box will ask for. parseSectorOrder and parseSectorList reject bad text with UsageError.
 * sectorOrder starts from 0 to count-1 and then leaves that list as it is, shuffles it or repeats
 * one entry.
 */
#include "sector_order.h"

#include <random>
#include <string>

#include "outcome.h"

namespace boxsim {

SectorOrder parseSectorOrder(std::string_view name) {
    if (name == "sequential") return SectorOrder::Sequential;
    if (name == "shuffled") return SectorOrder::Shuffled;
    if (name == "repeat") return SectorOrder::Repeat;
    throw UsageError("--order \"" + std::string(name) +
                     "\": expected sequential, shuffled or repeat");
}

std::vector<unsigned> sectorOrder(SectorOrder order, unsigned count, std::uint64_t seed) {
    std::vector<unsigned> sectors(count);
    for (unsigned i = 0; i < count; ++i) sectors[i] = i;
    switch (order) {
        case SectorOrder::Sequential:
            break;
        case SectorOrder::Shuffled: {
            // Fisher-Yates with our own index draw: std::shuffle and the std distributions
            // may differ between standard libraries, which would make a seed mean nothing.
            std::mt19937_64 random(seed);
            // Each step swaps the last slot not yet placed, i-1, with a drawn slot below i, so a
            // count of 0 or 1 leaves the list as it is.
            for (unsigned i = count; i > 1; --i) {
                std::swap(sectors[i - 1], sectors[random() % i]);
            }
            break;
        }
        case SectorOrder::Repeat:
            if (count > 0) {
                // For count 3 this inserts 1 at index 1, giving 0,1,1,2; for count 1 it inserts 0
                // at index 0, giving 0,0.
                const unsigned twice = count > 1 ? 1 : 0;
                sectors.insert(sectors.begin() + twice, twice);
            }
            break;
    }
    return sectors;
}

std::vector<unsigned> parseSectorList(std::string_view list) {
    std::vector<unsigned> sectors;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        std::string_view item = list.substr(start, comma == std::string_view::npos
                                                       ? std::string_view::npos
                                                       : comma - start);
        // The prefix is stripped for each item, so "0x3,1f" gives 3 and 31. An empty item, from a
        // doubled or trailing comma, fails the check below.
        if (item.starts_with("0x") || item.starts_with("0X")) item.remove_prefix(2);
        if (item.empty() || item.size() > 4 ||
            item.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
            throw UsageError("--sectors \"" + std::string(list) +
                             "\": expected hex sector numbers from 0 to FFFF, comma-separated");
        }
        sectors.push_back(static_cast<unsigned>(std::stoul(std::string(item), nullptr, 16)));
        if (comma == std::string_view::npos) return sectors;
        start = comma + 1;
    }
}

}  // namespace boxsim
