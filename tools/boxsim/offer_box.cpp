/*
 * Implements the "offer" scenario, in which the box offers data blocks to the PC. prepareOffer
 * checks the options, builds an OfferPlan and returns a closure that owns it. When run, the
 * closure either sends one spoiled offer and expects silence, or plays plan.blocks blocks in turn.
 * Each block is a fixed exchange: offer, the PC's request, identity, size, data, sum,
 * confirmation. Every block is the same file contents, or fresh random bytes seeded by block
 * number, and the block summaries are joined with "; " into the verdict.
 */
#include "offer_box.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "block_wire.h"
#include "byte_text.h"
#include "line_waits.h"
#include "progress_log.h"

namespace boxsim {

namespace {

// The upper bound handed to unsignedOption for --size, so larger values fail as usage errors.
constexpr unsigned kLargestSize = 99'999'999;  // eight digits in the size line
constexpr unsigned kMostBlocks = 1000;
// The PC has this long to show that it does not answer (a spoiled offer, a wrong sum).
constexpr auto kQuietWindow = std::chrono::seconds(2);
// Longer than the PC's 2 s limit for the rest of an escape sequence.
constexpr auto kLateEscapeDelay = std::chrono::milliseconds(2500);

// Options with an empty value name are flags, which parseOptions rejects if they are given a
// value.
constexpr OptionDef kOfferOptions[] = {
    {"data", "FILE", "the block the box offers"},
    {"size", "N", "offer N random bytes instead (up to 99999999)"},
    {"seed", "N", "seed of the random bytes (default 1): byte i of block k is the low byte of "
                  "output i of std::mt19937 seeded with N + k"},
    {"blocks", "N", "offer N blocks one after another (default 1)"},
    {"wait-for", "STRING", "send each offer only once these bytes have arrived (C escapes; a "
                           "command typed at the box's console)"},
    {"pause-ms", "N", "pause between the line end that follows \"s:send data\" and the data, so "
                      "the PC's read that ends its wait holds no data (default 200)"},
    {"wrong-sum", "", "answer \"s:send sum\" with the sum plus one: PASS when the PC does not "
                      "confirm within 2 s"},
    {"capitals", "", "send the keyword in capitals: PASS when nothing comes back within 2 s"},
    {"lead", "N", "the byte after ESC (default 0xDA); any other: PASS when nothing comes back "
                  "within 2 s"},
    {"late-escape", "", "send ESC, wait 2.5 s, then the rest of the offer, a line end and "
                        "\"s:down_start 0004\": PASS when nothing comes back within 2 s"},
};

// An offer the PC must leave unanswered, and why.
struct SpoiledOffer {
    // With lateEscape set, playSpoiledOffer writes the first byte of `bytes` on its own and the
    // rest 2.5 s later, instead of writing `bytes` all at once.
    std::string bytes;
    std::string description;
    bool lateEscape = false;
};

// Filled only by prepareOffer; the scenario's closure holds its own copy for the whole run.
struct OfferPlan {
    std::optional<std::vector<std::uint8_t>> file;  // none: random bytes
    unsigned size = 0;
    std::uint32_t seed = 1;
    unsigned blocks = 1;
    std::optional<std::string> waitFor;
    Clock::duration pause{};
    bool wrongSum = false;
    std::optional<SpoiledOffer> spoiled;
};

// File data is identical for every block. Random data uses seed + block in unsigned arithmetic:
// with the default seed 1, block 0 uses 1 and block 1 uses 2, and seed 4294967295 wraps to 0 for
// block 1.
std::vector<std::uint8_t> blockData(const OfferPlan& plan, unsigned block) {
    if (plan.file) return *plan.file;
    std::mt19937 random(plan.seed + block);
    std::vector<std::uint8_t> data(plan.size);
    for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
    return data;
}

// Without --wait-for the offer goes out at once. The pattern is shown with C escapes so control
// bytes stay readable in the log and in the timeout reason.
void waitForTrigger(PtyLine& line, const OfferPlan& plan) {
    if (!plan.waitFor) return;
    const std::string shown = "\"" + escapeC(*plan.waitFor) + "\"";
    logProgress("waiting for " + shown);
    waitForBytes(line, *plan.waitFor, shown);
}

// The 2.5 s silence check doubles as the delay before the rest of the offer, so an answer to the
// bare ESC also fails. After the rest, a second quiet window must pass.
Verdict playSpoiledOffer(PtyLine& line, const OfferPlan& plan) {
    const SpoiledOffer& offer = *plan.spoiled;
    waitForTrigger(line, plan);
    const std::string complaint = "the PC answered " + offer.description;
    if (offer.lateEscape) {
        line.write(offer.bytes.substr(0, 1));
        expectSilence(line, kLateEscapeDelay, complaint);
        line.write(offer.bytes.substr(1));
    } else {
        line.write(offer.bytes);
    }
    logProgress("sent " + offer.description);
    expectSilence(line, kQuietWindow, complaint);
    return {true, "offer: the PC rightly left " + offer.description + " unanswered"};
}

// One block from the offer to the PC's confirmation; returns what the summary says of it.
std::string offerBlock(PtyLine& line, const OfferPlan& plan, unsigned block) {
    const std::vector<std::uint8_t> data = blockData(plan, block);
    const std::string name = "block " + std::to_string(block + 1);
    waitForTrigger(line, plan);
    line.write(offerSequence());
    expectExactly(line, requestSequence(), "the PC's request for the offered block");
    line.write(kIdentityLine);
    expectExactly(line, kSizeRequest, "the PC's question for the size");
    line.write(numberLine(static_cast<std::uint32_t>(data.size())));
    expectExactly(line, kDataRequest, "the PC's question for the data");
    // The line end alone ends the PC's wait; what its read holds besides is not data.
    line.write("\r");
    // Also acts as the pause itself; any byte the PC sends meanwhile fails the run, and a zero
    // pause only checks what has arrived already.
    expectSilence(line, plan.pause, "the PC sent bytes before the data");
    line.write(data);
    logProgress(name + ": " + std::to_string(data.size()) + " bytes sent");
    expectExactly(line, kSumRequest, "the PC's question for the sum");
    // The sum starts at 0 and covers exactly the bytes just sent.
    const std::uint32_t sum = addToSum(0, data);
    const std::string bytesAndSum = std::to_string(data.size()) + " bytes, ";
    // After the wrong sum goes unconfirmed the block counts as passed, and the loop in playOffer
    // goes on to the next block, if any.
    if (plan.wrongSum) {
        line.write(numberLine(sum + 1));
        expectSilence(line, kQuietWindow, "the PC confirmed the wrong sum " + hexValue(sum + 1));
        logProgress(name + ": the wrong sum was left unconfirmed");
        return name + ": " + bytesAndSum + "the wrong sum " + hexValue(sum + 1) +
               " rightly left unconfirmed";
    }
    line.write(numberLine(sum));
    expectExactly(line, kConfirmation, "the PC's confirmation");
    logProgress(name + ": confirmed");
    return name + ": " + bytesAndSum + "sum " + hexValue(sum) + " confirmed";
}

// A spoiled offer ignores blocks; prepareOffer already rejects --blocks together with a spoiled
// offer.
Verdict playOffer(PtyLine& line, const OfferPlan& plan) {
    if (plan.spoiled) return playSpoiledOffer(line, plan);
    std::string summary = "offer: ";
    for (unsigned block = 0; block < plan.blocks; ++block) {
        if (block > 0) summary += "; ";
        summary += offerBlock(line, plan, block);
    }
    return {true, summary};
}

// Returns the one spoiled offer the flags ask for, or none. A --lead equal to kEscapeLead is the
// same as leaving it out, and the 0xFF limit keeps the cast lossless.
std::optional<SpoiledOffer> spoiledOffer(const OptionValues& values) {
    const auto lead = static_cast<std::uint8_t>(unsignedOption(values, "lead", kEscapeLead, 0xFF));
    const bool capitals = hasOption(values, "capitals");
    const bool late = hasOption(values, "late-escape");
    // Counts the spoiling choices made: with --capitals and --lead 0x01 together the sum is 2,
    // which is a usage error.
    if (int(capitals) + int(late) + int(lead != kEscapeLead) > 1) {
        throw UsageError("--capitals, --lead and --late-escape exclude each other");
    }
    if (capitals) {
        return SpoiledOffer{escapeSequence(kEscapeLead, kOfferKind, "H:DOWN_DATA"),
                            "the offer with the keyword in capitals"};
    }
    if (lead != kEscapeLead) {
        return SpoiledOffer{escapeSequence(lead, kOfferKind, kOfferKeyword),
                            "the offer with " + hexValue(lead) + " after ESC"};
    }
    if (late) {
        return SpoiledOffer{offerSequence() + "\r\ns:down_start 0004\r\n",
                            "the offer whose rest came 2.5 s after its ESC", true};
    }
    return std::nullopt;
}

// The spoiled-offer check runs first, so a spoiled offer needs neither --data nor --size. --size 0
// is accepted and offers an empty block. The pause is capped at 60 s. The plan is moved into the
// returned closure.
ScenarioRun prepareOffer(const OptionValues& values) {
    OfferPlan plan;
    plan.spoiled = spoiledOffer(values);
    const bool hasData = hasOption(values, "data");
    const bool hasSize = hasOption(values, "size");
    if (hasData && (hasSize || hasOption(values, "seed"))) {
        throw UsageError("--data excludes --size and --seed");
    }
    if (!hasData && !hasSize && !plan.spoiled) {
        throw UsageError("--data FILE or --size N is required");
    }
    if (plan.spoiled && (hasOption(values, "wrong-sum") || hasOption(values, "blocks"))) {
        throw UsageError("an offer the PC must not recognise has no sum and no further blocks");
    }
    // The file is read during preparation, before main opens any pseudo-terminal.
    if (hasData) plan.file = readDataFile(textOption(values, "data", ""), "data");
    plan.size = static_cast<unsigned>(unsignedOption(values, "size", 0, kLargestSize));
    plan.seed = static_cast<std::uint32_t>(unsignedOption(values, "seed", 1, UINT32_MAX));
    plan.blocks = static_cast<unsigned>(unsignedOption(values, "blocks", 1, kMostBlocks));
    if (plan.blocks == 0) throw UsageError("--blocks must be above 0");
    if (hasOption(values, "wait-for")) {
        plan.waitFor = escapedOption(values, "wait-for", "");
        if (plan.waitFor->empty()) throw UsageError("--wait-for is empty");
    }
    plan.pause = std::chrono::milliseconds(unsignedOption(values, "pause-ms", 200, 60'000));
    plan.wrongSum = hasOption(values, "wrong-sum");
    return [plan = std::move(plan)](PtyLine& line) { return playOffer(line, plan); };
}

}  // namespace

// The scenario is built on the first call and the same object is returned after that.
const Scenario& offerScenario() {
    static const Scenario scenario{"offer", "offer a data block to the PC, as the box does",
                                   kOfferOptions, prepareOffer};
    return scenario;
}

}  // namespace boxsim
