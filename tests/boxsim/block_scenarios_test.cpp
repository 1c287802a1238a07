// The box's two roles of the data-block conversation, driven by hand from the PC's side.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "boxsim_harness.h"

using namespace boxsim_test;

namespace {

// Both strings start with ESC and are compared byte for byte. kOffer is what the box sends in the
// offer scenario and what the PC sends in the take scenario; kRequest is the PC's answer to an
// offer.
const std::string kOffer = "\x1b\xda\xaah:down_data";
const std::string kRequest = "\x1b\xda\xdds:send id";

// Right-aligns the value in eight columns and ends it with CR, so 300 becomes "     300\r". That
// is 9 bytes, which is why the size and sum lines are read as 9 bytes.
std::string numberLine(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%8u\r", static_cast<unsigned>(value));
    return text;
}

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Each char is taken as an unsigned byte, so bytes of 0x80 and above add positively. The 32-bit
// sum wraps.
std::uint32_t sumOf(const std::string& bytes) {
    std::uint32_t sum = 0;
    for (const char c : bytes) sum += static_cast<std::uint8_t>(c);
    return sum;
}

// What the box offers with --size N --seed S as block k.
std::string randomBlock(std::size_t size, std::uint32_t seed) {
    // Keeps only the low byte of each generator output. The tests pass seed + k for block k, so
    // with seed 7 the second block uses 8.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(random()));
    return bytes;
}

struct BoxRun {
    std::string received;  // everything the PC read from the box
    BoxsimProcess::Outcome outcome;
};

// ---- The box offers a block ------------------------------------------------------------------

// What the PC says at each step of receiving a block; a correct PC by default.
struct PcReplies {
    std::string request = kRequest;
    std::string sizeQuestion = "s:send size\r";
    std::string dataQuestion = "s:send data\r";
    std::string sumQuestion = "s:send sum\r";
    std::string confirmation = "s:done!\r";   // empty: the PC stays silent
};

// Plays the PC's side of one offered block of `size` bytes; stops at the first answer from the
// box that does not come.
bool receiveBlock(PcPort& port, std::size_t size, const PcReplies& replies, std::string& got) {
    // Everything read is kept, even a short read, so a failing test shows how far the box got.
    const auto take = [&](std::size_t count) {
        const std::string bytes = port.readBytes(count, Clock::now() + kPatience);
        got += bytes;
        return bytes.size() == count;
    };
    if (!take(kOffer.size())) return false;
    port.send(replies.request);
    // The identity line "h:plq7w\r" is 8 bytes.
    if (!take(8)) return false;                        // the identity line
    port.send(replies.sizeQuestion);
    if (!take(9)) return false;                        // the size line
    port.send(replies.dataQuestion);
    // After the size line the box sends one more CR before the data, as offeredOnWire lays out.
    if (!take(1 + size)) return false;                 // the line end, then the data
    port.send(replies.sumQuestion);
    if (!take(9)) return false;                        // the sum line
    // An empty confirmation sends nothing, because send returns at once on no bytes.
    port.send(replies.confirmation);
    return true;
}

// `trigger`: what the PC types before each block (the box's --wait-for), or nothing.
BoxRun runOffer(std::vector<std::string> args, std::size_t size, unsigned blocks,
                const PcReplies& replies, const std::string& trigger = "") {
    // The caller's options follow the scenario options.
    args.insert(args.begin(), {"--scenario", "offer", "--linger", "20", "--pause-ms", "10"});
    BoxsimProcess box(args);
    BoxRun run;
    PcPort port(box.slavePath());
    EXPECT_TRUE(port.isOpen());
    for (unsigned block = 0; block < blocks; ++block) {
        // An empty trigger sends nothing, so without --wait-for the blocks are simply read one
        // after another.
        port.send(trigger);
        // The first missing answer ends the run; later blocks are not attempted, and finish
        // collects the box's verdict.
        if (!receiveBlock(port, size, replies, run.received)) break;
    }
    run.outcome = box.finish();
    return run;
}

// The box's side of a block on the wire, as a correct PC sees it.
std::string offeredOnWire(const std::string& data, std::uint32_t sumSent) {
    return kOffer + "h:plq7w\r" + numberLine(std::uint32_t(data.size())) + "\r" + data +
           numberLine(sumSent);
}

// --wait-for gets a backslash and an r as text while the PC types a real CR, so this test passes
// only if the box reads that escape.
TEST(BoxsimOffer, RandomBlocksReachACorrectPcAndPass) {
    const BoxRun run = runOffer({"--size", "300", "--seed", "7", "--blocks", "2", "--wait-for",
                                 "go\\r"},
                                300, 2, {}, "go\r");
    const std::string first = randomBlock(300, 7);
    const std::string second = randomBlock(300, 8);
    // Guards against a box that repeats block 1: the two seeds must give different blocks.
    EXPECT_NE(first, second);
    EXPECT_EQ(run.received,
              offeredOnWire(first, sumOf(first)) + offeredOnWire(second, sumOf(second)));
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.verdict;
    char expected[200];
    // %X prints the sums in upper-case hex with no leading zeros, as the verdict is expected to.
    std::snprintf(expected, sizeof expected,
                  "PASS offer: block 1: 300 bytes, sum 0x%X confirmed; block 2: 300 bytes, sum "
                  "0x%X confirmed",
                  sumOf(first), sumOf(second));
    EXPECT_EQ(run.outcome.verdict, expected);
}

TEST(BoxsimOffer, DataFileReachesThePcPacedLikeAUart) {
    const Bytes data = patternImage(2000);
    const TempFile file(data);
    // Only the bytes and the verdict's start are checked here; the time the transfer took is not.
    const BoxRun run = runOffer({"--data", file.path(), "--baud", "115200"}, 2000, 1, {});
    EXPECT_TRUE(run.received == offeredOnWire(text(data), sumOf(text(data))));
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.verdict;
    EXPECT_TRUE(run.outcome.verdict.starts_with("PASS offer: block 1: 2000 bytes, sum "))
        << run.outcome.verdict;
}

struct WrongPc {
    const char* name;
    PcReplies replies;
    std::string verdict;
};

// Lets gtest name a case by its name instead of printing its fields.
void PrintTo(const WrongPc& c, std::ostream* out) {
    *out << c.name;
}

class BoxsimOfferToAWrongPc : public testing::TestWithParam<WrongPc> {};

TEST_P(BoxsimOfferToAWrongPc, FailsNamingTheFirstDifference) {
    const WrongPc& c = GetParam();
    // The short --timeout lets the missing and cut-short replies end on the box's time-out rather
    // than at kPatience.
    const BoxRun run = runOffer({"--size", "40", "--timeout", "1"}, 40, 1, c.replies);
    EXPECT_EQ(run.outcome.exitCode, 1) << run.outcome.verdict;
    EXPECT_EQ(run.outcome.verdict, c.verdict);
}

// Builds a correct PC with one step replaced. For example, with(&PcReplies::sizeQuestion, "s:send
// size\n") changes only the size question.
PcReplies with(std::string PcReplies::*step, std::string reply) {
    PcReplies replies;
    replies.*step = std::move(reply);
    return replies;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxsimOfferToAWrongPc,
    testing::Values(
        WrongPc{"RequestWithoutItsLeadByte", with(&PcReplies::request, "\x1b\xdds:send id"),
                "FAIL the PC's request for the offered block: expected "
                "\"\\x1B\\xDA\\xDDs:send id\", got \"\\x1B\\xDDs:send id\""},
        WrongPc{"SizeQuestionWithALineFeed", with(&PcReplies::sizeQuestion, "s:send size\n"),
                "FAIL the PC's question for the size: expected \"s:send size\\r\", got "
                "\"s:send size\\n\""},
        WrongPc{"DataQuestionMissing", with(&PcReplies::dataQuestion, ""),
                "FAIL timed out waiting for the PC's question for the data \"s:send data\\r\" "
                "(got \"\")"},
        WrongPc{"SumQuestionCutShort", with(&PcReplies::sumQuestion, "s:send su"),
                "FAIL timed out waiting for the PC's question for the sum \"s:send sum\\r\" "
                "(got \"s:send su\")"},
        WrongPc{"ConfirmationInCapitals", with(&PcReplies::confirmation, "S:DONE!\r"),
                "FAIL the PC's confirmation: expected \"s:done!\\r\", got \"S:DONE!\\r\""}),
    [](const testing::TestParamInfo<WrongPc>& info) { return info.param.name; });

TEST(BoxsimOffer, WrongSumPassesOnlyWhenThePcDoesNotConfirm) {
    // The box gets no --seed here, so the test expects its block to equal randomBlock(64, 1).
    const std::string data = randomBlock(64, 1);
    struct Case {
        const char* name;
        std::string confirmation;
        int exitCode;
        std::string verdictStart;
    } cases[] = {
        {"PC silent", "", 0, "PASS offer: block 1: 64 bytes, the wrong sum "},
        {"PC confirms", "s:done!\r", 1, "FAIL the PC confirmed the wrong sum "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoxRun run = runOffer({"--size", "64", "--wrong-sum"}, 64, 1,
                                    with(&PcReplies::confirmation, c.confirmation));
        // With --wrong-sum the sum line carries the true sum plus one.
        EXPECT_EQ(run.received, offeredOnWire(data, sumOf(data) + 1));
        EXPECT_EQ(run.outcome.exitCode, c.exitCode) << run.outcome.verdict;
        EXPECT_TRUE(run.outcome.verdict.starts_with(c.verdictStart)) << run.outcome.verdict;
    }
}

// Offers the PC must not recognise: the box sends them and passes when nothing comes back.
struct SpoiledOffer {
    const char* name;
    std::vector<std::string> args;
    std::string sent;
    std::string verdict;
};

void PrintTo(const SpoiledOffer& c, std::ostream* out) {
    *out << c.name;
}

class BoxsimSpoiledOffer : public testing::TestWithParam<SpoiledOffer> {};

TEST_P(BoxsimSpoiledOffer, PassesWhenThePcStaysSilentAndFailsWhenItAnswers) {
    const SpoiledOffer& c = GetParam();
    for (const bool pcAnswers : {false, true}) {
        SCOPED_TRACE(pcAnswers ? "the PC answers" : "the PC stays silent");
        // No --timeout is given, so a silent PC is judged by the box's own waiting.
        std::vector<std::string> args{"--scenario", "offer", "--linger", "20"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        BoxsimProcess box(args);
        PcPort port(box.slavePath());
        ASSERT_TRUE(port.isOpen());
        // The whole spoiled offer is read before the PC answers, so an answer never overlaps it.
        EXPECT_EQ(port.readBytes(c.sent.size(), Clock::now() + kPatience), c.sent);
        // The answer is kRequest, whose 12 bytes are what the failing verdict lists.
        if (pcAnswers) port.send(kRequest);
        const auto outcome = box.finish();
        EXPECT_EQ(outcome.exitCode, pcAnswers ? 1 : 0) << outcome.verdict;
        EXPECT_EQ(outcome.verdict, pcAnswers ? "FAIL the PC answered " + c.verdict + ": 12 bytes "
                                                   "(1B DA DD 73 3A 73 65 6E 64 20 69 64)"
                                             : "PASS offer: the PC rightly left " + c.verdict +
                                                   " unanswered");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxsimSpoiledOffer,
    testing::Values(
        SpoiledOffer{"KeywordInCapitals", {"--capitals"}, "\x1b\xda\xaaH:DOWN_DATA",
                     "the offer with the keyword in capitals"},
        SpoiledOffer{"OtherByteAfterEsc", {"--lead", "0x41"}, "\x1b\x41\xaah:down_data",
                     "the offer with 0x41 after ESC"},
        SpoiledOffer{"RestOfTheEscapeTooLate", {"--late-escape"},
                     kOffer + "\r\ns:down_start 0004\r\n",
                     "the offer whose rest came 2.5 s after its ESC"}),
    [](const testing::TestParamInfo<SpoiledOffer>& info) { return info.param.name; });

// ---- The box takes a data file ---------------------------------------------------------------

// What the PC says at each step of sending a file; a correct PC for `data` by default.
struct PcSends {
    // Typed text before the offer checks that the box finds the offer in the middle of other
    // input.
    std::string offer = "typed junk\r" + kOffer;
    std::string identity = "h:plq7w\r";
    std::string sizeLine;
    std::string data;
    std::string sumLine;
};

PcSends correctPc(const std::string& data) {
    PcSends pc;
    pc.sizeLine = numberLine(std::uint32_t(data.size()));
    pc.data = data;
    pc.sumLine = numberLine(sumOf(data));
    return pc;
}

// Plays the PC's side of sending a file; stops at the first question from the box that does
// not come.
BoxRun runTake(std::vector<std::string> args, const PcSends& pc) {
    // Each step is sent only after the box's preceding question has arrived whole. The lengths are
    // 12 for the request, 12 for "s:send size\r" and "s:send data\r", 11 for "s:send sum\r" and 8
    // for "s:done!\r".
    args.insert(args.begin(), {"--scenario", "take", "--linger", "20", "--timeout", "1"});
    BoxsimProcess box(args);
    BoxRun run;
    PcPort port(box.slavePath());
    EXPECT_TRUE(port.isOpen());
    const auto take = [&](std::size_t count) {
        const std::string bytes = port.readBytes(count, Clock::now() + kPatience);
        run.received += bytes;
        return bytes.size() == count;
    };
    port.send(pc.offer);
    // The box's questions are tried in their order. The first one missing skips the rest, so
    // received ends where the box stopped.
    if (take(kRequest.size())) {
        port.send(pc.identity);
        if (take(12)) {
            port.send(pc.sizeLine);
            if (take(12)) {
                port.send(pc.data);
                if (take(11)) {
                    port.send(pc.sumLine);
                    take(8);
                }
            }
        }
    }
    run.outcome = box.finish();
    return run;
}

const std::string kBoxAsksForEverything =
    kRequest + "s:send size\rs:send data\rs:send sum\rs:done!\r";

TEST(BoxsimTake, TakesTheFileChecksItAndConfirms) {
    // 40000 bytes is not a whole number of 4096-byte sectors.
    const Bytes data = patternImage(40000);
    const TempFile file(data);
    // Runs once without --expect and once with the same file, so the check against the file adds
    // no second outcome.
    for (const bool withExpect : {false, true}) {
        SCOPED_TRACE(withExpect ? "with --expect" : "bytes unchecked");
        const BoxRun run = runTake(withExpect ? std::vector<std::string>{"--expect", file.path()}
                                              : std::vector<std::string>{},
                                   correctPc(text(data)));
        EXPECT_EQ(run.received, kBoxAsksForEverything);
        EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.verdict;
        char expected[100];
        std::snprintf(expected, sizeof expected, "PASS take: 40000 bytes, sum 0x%X confirmed",
                      sumOf(text(data)));
        EXPECT_EQ(run.outcome.verdict, expected);
    }
}

struct WrongSender {
    const char* name;
    std::function<void(PcSends&)> spoil;
    std::string boxAsked;
    std::string verdict;
};

void PrintTo(const WrongSender& c, std::ostream* out) {
    *out << c.name;
}

class BoxsimTakeFromAWrongPc : public testing::TestWithParam<WrongSender> {};

TEST_P(BoxsimTakeFromAWrongPc, FailsNamingTheFault) {
    const WrongSender& c = GetParam();
    const Bytes data = patternImage(300);
    const TempFile file(data);
    PcSends pc = correctPc(text(data));
    // Each case spoils one field of an otherwise correct PC.
    c.spoil(pc);
    const BoxRun run = runTake({"--expect", file.path()}, pc);
    EXPECT_EQ(run.received, c.boxAsked);
    EXPECT_EQ(run.outcome.exitCode, 1) << run.outcome.verdict;
    EXPECT_EQ(run.outcome.verdict, c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxsimTakeFromAWrongPc,
    testing::Values(
        WrongSender{"OfferInCapitals", [](PcSends& pc) { pc.offer = "\x1b\xda\xaaH:DOWN_DATA"; },
                    "", "FAIL timed out waiting for the PC's offer"},
        WrongSender{"WrongIdentity", [](PcSends& pc) { pc.identity = "h:plq7x\r"; }, kRequest,
                    "FAIL the PC's identity: expected \"h:plq7w\\r\", got \"h:plq7x\\r\""},
        WrongSender{"SizeNotRightAligned", [](PcSends& pc) { pc.sizeLine = "300\r"; },
                    kRequest + "s:send size\r",
                    "FAIL the size line: expected a number as \"%8u\\r\", got \"300\\r\""},
        WrongSender{"SizeOtherThanTheFile",
                    [](PcSends& pc) { pc.sizeLine = "     299\r"; }, kRequest + "s:send size\r",
                    "FAIL the PC announced 299 bytes, the expected data holds 300"},
        WrongSender{"ByteChanged", [](PcSends& pc) { pc.data[5] ^= 0x40; },
                    kRequest + "s:send size\rs:send data\r",
                    "FAIL data byte at offset 5 differs: expected 0x9E, got 0xDE"},
        WrongSender{"DataCutShort", [](PcSends& pc) { pc.data.resize(100); },
                    kRequest + "s:send size\rs:send data\r",
                    "FAIL timed out waiting for the data (got 100 of 300 bytes)"},
        WrongSender{"WrongSum", [](PcSends& pc) { pc.sumLine = "       1\r"; },
                    kRequest + "s:send size\rs:send data\rs:send sum\r",
                    "FAIL sum differs: the PC said 0x01, the 300 bytes sum to 0x9492"}),
    [](const testing::TestParamInfo<WrongSender>& info) { return info.param.name; });

// ---- Command lines -----------------------------------------------------------------------------

struct BadBlockOptions {
    const char* name;
    std::vector<std::string> args;
    std::string complaint;
};

void PrintTo(const BadBlockOptions& c, std::ostream* out) {
    *out << c.name;
}

class BoxsimBlockBadOptions : public testing::TestWithParam<BadBlockOptions> {};

TEST_P(BoxsimBlockBadOptions, ExitWithUsageAndOpenNoLine) {
    const BadBlockOptions& c = GetParam();
    // Stderr is merged so that the usage complaint lands in output.
    BoxsimProcess box(c.args, /*mergeStderr=*/true);
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, 2);
    // No "/dev/" in the output means no pseudo-terminal path was printed before the box gave up.
    EXPECT_EQ(outcome.output.find("/dev/"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find(c.complaint), std::string::npos) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxsimBlockBadOptions,
    testing::Values(
        BadBlockOptions{"OfferWithoutData", {"--scenario", "offer"},
                        "--data FILE or --size N is required"},
        BadBlockOptions{"DataAndSize",
                        {"--scenario", "offer", "--data", "/dev/null", "--size", "3"},
                        "--data excludes --size and --seed"},
        BadBlockOptions{"SizeBeyondEightDigits", {"--scenario", "offer", "--size", "100000000"},
                        "--size \"100000000\""},
        BadBlockOptions{"NoBlocks", {"--scenario", "offer", "--size", "3", "--blocks", "0"},
                        "--blocks must be above 0"},
        BadBlockOptions{"TwoSpoilings", {"--scenario", "offer", "--capitals", "--lead", "0x41"},
                        "exclude each other"},
        BadBlockOptions{"SpoiledOfferWithASum", {"--scenario", "offer", "--capitals",
                                                 "--wrong-sum"},
                        "has no sum and no further blocks"},
        BadBlockOptions{"UnreadableData", {"--scenario", "offer", "--data", "/nonexistent/d"},
                        "cannot read --data \"/nonexistent/d\""},
        BadBlockOptions{"UnreadableExpectation",
                        {"--scenario", "take", "--expect", "/nonexistent/d"},
                        "cannot read --expect \"/nonexistent/d\""}),
    [](const testing::TestParamInfo<BadBlockOptions>& info) { return info.param.name; });

}  // namespace
