/*
 * Plays the box's part in taking a data file from the PC. prepareTake reads the optional expected
 * file while the options are checked and captures it in the returned run. playTake then walks the
 * exchange in a fixed order, each write answering what the PC sent before it. takeData reads the
 * data in chunks, comparing and summing as it goes, and any mismatch or timeout throws BoxFailure.
 */
#include "take_box.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "block_wire.h"
#include "byte_text.h"
#include "line_waits.h"
#include "progress_log.h"

namespace boxsim {

namespace {

constexpr OptionDef kTakeOptions[] = {
    {"expect", "FILE", "the data the PC must send: its size and every byte are checked"},
};

// With no expected data, bytes of any announced size are taken.
struct TakePlan {
    std::optional<std::vector<std::uint8_t>> expected;
};

// Takes exactly `size` bytes, checking them against the expected data as they come, so a wrong
// byte is named at once; returns their sum.
std::uint32_t takeData(PtyLine& line, const TakePlan& plan, std::uint32_t size) {
    std::array<std::uint8_t, 4096> chunk{};
    std::uint32_t have = 0;
    std::uint32_t sum = 0;
    while (have < size) {
        // Never more than the data: the line after it is read as a line.
        const std::size_t want = std::min<std::size_t>(chunk.size(), size - have);
        // Each chunk gets a fresh deadline, so a slow but steady transfer does not time out; a
        // read that returns 0 bytes is treated as the deadline passing.
        const std::size_t n =
            line.read(std::span(chunk).first(want), deadlineAfter(line.peerTimeout()));
        if (n == 0) {
            throw BoxFailure("timed out waiting for the data (got " + std::to_string(have) +
                             " of " + std::to_string(size) + " bytes)");
        }
        // Indexing the expected data stays in range because playTake has already checked that it
        // holds exactly size bytes, and have plus n never passes size.
        for (std::size_t i = 0; plan.expected && i < n; ++i) {
            const std::uint8_t expectedByte = (*plan.expected)[have + i];
            if (chunk[i] != expectedByte) {
                throw BoxFailure("data byte at offset " + std::to_string(have + i) +
                                 " differs: expected " + hexValue(expectedByte) + ", got " +
                                 hexValue(chunk[i]));
            }
        }
        sum = addToSum(sum, std::span(chunk).first(n));
        have += static_cast<std::uint32_t>(n);
    }
    return sum;
}

Verdict playTake(PtyLine& line, const TakePlan& plan) {
    logProgress("waiting for the PC's offer");
    waitForBytes(line, offerSequence(), "the PC's offer");
    line.write(requestSequence());
    expectExactly(line, kIdentityLine, "the PC's identity");
    line.write(kSizeRequest);
    const std::uint32_t size = readNumberLine(line, "the size line");
    logProgress("the PC announced " + std::to_string(size) + " bytes");
    // The size is checked before the data is asked for, so a mismatch ends the run without taking
    // any bytes.
    if (plan.expected && plan.expected->size() != size) {
        throw BoxFailure("the PC announced " + std::to_string(size) + " bytes, the expected data "
                         "holds " + std::to_string(plan.expected->size()));
    }
    line.write(kDataRequest);
    const std::uint32_t sum = takeData(line, plan, size);
    logProgress("took " + std::to_string(size) + " bytes, sum " + hexValue(sum));
    line.write(kSumRequest);
    const std::uint32_t told = readNumberLine(line, "the sum line");
    // The box confirms only after its own sum agrees; otherwise no confirmation is written.
    if (told != sum) {
        throw BoxFailure("sum differs: the PC said " + hexValue(told) + ", the " +
                         std::to_string(size) + " bytes sum to " + hexValue(sum));
    }
    line.write(kConfirmation);
    return {true, "take: " + std::to_string(size) + " bytes, sum " + hexValue(sum) + " confirmed"};
}

ScenarioRun prepareTake(const OptionValues& values) {
    TakePlan plan;
    if (hasOption(values, "expect")) plan.expected = readDataFile(textOption(values, "expect", ""),
                                                                  "expect");
    // The lambda owns the plan, so the expected bytes live as long as the run itself.
    return [plan = std::move(plan)](PtyLine& line) { return playTake(line, plan); };
}

}  // namespace

const Scenario& takeScenario() {
    static const Scenario scenario{"take", "take a data file the PC offers, as the box does",
                                   kTakeOptions, prepareTake};
    return scenario;
}

}  // namespace boxsim
