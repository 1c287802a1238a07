// kestrel-boxsim driven by hand from the PC's side of its pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "boxsim_harness.h"

using namespace boxsim_test;

namespace {

// Drives kestrel-boxsim as a child process and plays the PC's side of its serial conversations,
// then checks both the bytes that crossed the line and the verdict and exit code the box reports.
// Each test builds an argument list and starts a BoxsimProcess. It opens the device path the box
// prints, either as a PcPort or on a pty pair the test made itself, exchanges bytes, and calls
// finish() to collect the outcome. Table-driven suites cover correct downloads, downloads the PC
// gets wrong, console output, stopping by SIGTERM and refused command lines. In the cases shown,
// exit code 0 goes with a PASS verdict, 1 with FAIL and 2 with a usage message.
const std::string kSoftwareMode = "\rm:software\r";
// Stands for the path of a temporary image in argument tables.
const std::string kImageArg = "@image";

// Every argument equal to kImageArg becomes the temporary file's path, so case tables can be
// written before any file exists; the table's own vector is copied, not changed.
std::vector<std::string> withImage(std::vector<std::string> args, const TempFile& image) {
    std::replace(args.begin(), args.end(), kImageArg, image.path());
    return args;
}

// upTo(4) gives {0, 1, 2, 3}, the request order the cases expect from a sequential download of
// four sectors.
std::vector<unsigned> upTo(unsigned count) {
    std::vector<unsigned> sectors(count);
    for (unsigned i = 0; i < count; ++i) sectors[i] = i;
    return sectors;
}

// Pairs what the PC saw on the line with how the box process ended.
struct DownloadRun {
    Transcript transcript;
    BoxsimProcess::Outcome outcome;
};

DownloadRun runDownload(const Bytes& image, const std::vector<std::string>& extraArgs,
                        std::string_view mode, const SectorAnswer& answer) {
    // Declared before the box, so it is destroyed after it and the image file outlives the process
    // reading it.
    const TempFile file(image);
    // The box leaves as soon as the PC has read everything; the long limit only keeps a slow
    // machine from losing the last line.
    std::vector<std::string> args{"--scenario", "download", "--image", file.path(),
                                  "--linger", "20"};
    // Case options go after the fixed scenario, image and linger options.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    BoxsimProcess box(args);
    DownloadRun run;
    const std::string path = box.slavePath();
    // With no path there is nothing to play, but finish() below still runs so the box's outcome is
    // collected.
    if (path.empty()) {
        ADD_FAILURE() << "the box printed no device path";
    } else {
        PcPort port(path);
        EXPECT_TRUE(port.isOpen()) << path;
        // The PcPort is closed at the end of this block, before finish() waits for the box to
        // leave.
        run.transcript = playDownload(port, mode, answer);
    }
    run.outcome = box.finish();
    return run;
}

// The lambda holds the image by reference, so the answer must not be used after the image is gone.
SectorAnswer likeTheSender(const Bytes& image) {
    return [&image](unsigned sector) { return senderAnswer(image, sector); };
}

// ---- Conversations the PC gets right ---------------------------------------------------------

struct GoodDownload {
    const char* name;
    std::size_t imageSize;
    std::vector<std::string> args;
    std::string pcSendsFirst;  // junk and the mode string
    // Count of lines the box sends before the start line; only the noise case has any, and its
    // first is a loader line.
    std::size_t linesBeforeStart;
    std::string startLine;
    // Sector numbers the box is expected to request, in order.
    std::vector<unsigned> requests;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GoodDownload& c, std::ostream* out) {
    *out << c.name;
}

class BoxsimGoodDownload : public testing::TestWithParam<GoodDownload> {};

TEST_P(BoxsimGoodDownload, AnnouncesAsksForEverySectorStopsAndPasses) {
    const GoodDownload& c = GetParam();
    const Bytes image = patternImage(c.imageSize);
    const DownloadRun run = runDownload(image, c.args, c.pcSendsFirst, likeTheSender(image));

    ASSERT_TRUE(run.transcript.startLine.has_value());
    EXPECT_EQ(*run.transcript.startLine, c.startLine);
    // Checks the first line separately so a noise line in a case that expects none, or the
    // reverse, is reported on its own.
    EXPECT_EQ(run.transcript.lines.front(), c.linesBeforeStart == 0
                                                ? c.startLine
                                                : std::string("loader: erase block 0"));
    // at() throws, failing the test, if fewer lines came than the case expects.
    EXPECT_EQ(run.transcript.lines.at(c.linesBeforeStart), c.startLine);
    EXPECT_EQ(run.transcript.requested, c.requests);
    EXPECT_TRUE(run.transcript.stopped);
    EXPECT_EQ(run.transcript.lines.back(), "s:down_stop 0000");
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.verdict;
    EXPECT_TRUE(run.outcome.verdict.starts_with("PASS download: ")) << run.outcome.verdict;
}

// The announced count is four hex digits of the sector count: 16384 bytes are four sectors, 0004,
// and 1048576 bytes are 256, 0100. --sectors is read as hex, so "f,0,A" asks for 15, 0 and 10. The
// first case sends a partial mode string before the full one. OtherModeString passes its mode with
// backslash escapes and sends the default mode first, which the box must pass over. --beyond adds
// a request for sector 4, one past the last.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxsimGoodDownload,
    testing::Values(
        GoodDownload{"Sequential_JunkBeforeTheModeString", 16384, {},
                     "typed junk\r\n\rm:soft" + kSoftwareMode, 0, "s:down_start 0004", upTo(4)},
        GoodDownload{"AnnounceZero", 16384, {"--announce", "0"}, kSoftwareMode, 0,
                     "s:down_start 0000", upTo(4)},
        GoodDownload{"AnnounceIsFourHexDigits", 1048576, {}, kSoftwareMode, 0,
                     "s:down_start 0100", upTo(256)},
        GoodDownload{"RepeatAsksForSectorOneTwice", 16384, {"--order", "repeat"}, kSoftwareMode,
                     0, "s:down_start 0004", {0, 1, 1, 2, 3}},
        GoodDownload{"ExplicitSectorList", 65536, {"--sectors", "f,0,A"}, kSoftwareMode, 0,
                     "s:down_start 0010", {15, 0, 10}},
        GoodDownload{"OtherModeString", 16384, {"--mode", "\\rm:m5256k\\r"},
                     kSoftwareMode + "\rm:m5256k\r", 0, "s:down_start 0004", upTo(4)},
        GoodDownload{"NoModeString", 16384, {"--no-mode"}, "", 0, "s:down_start 0004", upTo(4)},
        GoodDownload{"NoiseAndPacedLines", 16384, {"--noise", "--baud", "115200"}, kSoftwareMode,
                     5, "s:down_start 0004", upTo(4)},
        GoodDownload{"SectorPastTheEndLeftUnanswered", 16384, {"--beyond"}, kSoftwareMode, 0,
                     "s:down_start 0004", upTo(5)},
        // 6000 bytes: the sender sends the 14 whole chunks of the second sector and stops.
        GoodDownload{"ImageEndsInsideASector", 6000, {}, kSoftwareMode, 0, "s:down_start 0002",
                     upTo(2)}),
    [](const testing::TestParamInfo<GoodDownload>& info) { return info.param.name; });

// ---- Conversations the PC gets wrong ---------------------------------------------------------

using Mistake = std::function<Bytes(const Bytes& image, unsigned sector)>;

struct BadDownload {
    const char* name;
    std::size_t imageSize;
    std::vector<std::string> args;
    // Builds the bytes the PC sends for each requested sector.
    Mistake answer;
    std::string verdictMentions;
    // Requests the box makes before it gives up.
    std::vector<unsigned> requestsUntilFailure;
    // Only the case that sends extra bytes after the last sector reaches the stop line.
    bool stopLineComes = false;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadDownload& c, std::ostream* out) {
    *out << c.name;
}

class BoxsimBadDownload : public testing::TestWithParam<BadDownload> {};

TEST_P(BoxsimBadDownload, FailsNamingTheFault) {
    const BadDownload& c = GetParam();
    const Bytes image = patternImage(c.imageSize);
    // The lambda captures the case and image by reference; both live until runDownload returns.
    const DownloadRun run = runDownload(image, c.args, kSoftwareMode, [&](unsigned sector) {
        return c.answer(image, sector);
    });

    EXPECT_EQ(run.transcript.requested, c.requestsUntilFailure);
    EXPECT_EQ(run.transcript.stopped, c.stopLineComes);
    EXPECT_EQ(run.outcome.exitCode, 1) << run.outcome.verdict;
    EXPECT_TRUE(run.outcome.verdict.starts_with("FAIL ")) << run.outcome.verdict;
    EXPECT_NE(run.outcome.verdict.find(c.verdictMentions), std::string::npos)
        << run.outcome.verdict;
}

// Takes the first part by value and appends to that copy.
Bytes concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxsimBadDownload,
    testing::Values(
        BadDownload{"WrongSumOnSector2", 16384, {},
                    [](const Bytes& image, unsigned sector) {
                        Bytes wire = sectorOnWire(image, sector);
                        // A sector on the wire is its 4096 data bytes followed by the sum, so
                        // index kSectorSize is the first sum byte and only the sum changes.
                        if (sector == 2) wire[kSectorSize] ^= 0x01;
                        return wire;
                    },
                    "sector 0002: sum differs", {0, 1, 2}},
        BadDownload{"WrongByteInSector1", 16384, {},
                    [](const Bytes& image, unsigned sector) {
                        Bytes wire = sectorOnWire(image, sector);
                        // Offset 100 in sector 1 is image offset 4096 + 100 = 4196, the number the
                        // verdict must name.
                        if (sector == 1) wire[100] ^= 0xFF;
                        return wire;
                    },
                    "sector 0001: byte at offset 100 (image offset 4196) differs", {0, 1}},
        BadDownload{"SectorNobodyAskedForAfterTheLast", 16384, {},
                    [](const Bytes& image, unsigned sector) {
                        const Bytes wire = sectorOnWire(image, sector);
                        // Sector 3 is the last of four, so a copy of sector 0 arrives after the
                        // box has sent its stop line.
                        return sector == 3 ? concat(wire, sectorOnWire(image, 0)) : wire;
                    },
                    "unrequested bytes after the stop line", upTo(4), /*stopLineComes=*/true},
        // The gap gives the extra bytes time to arrive before the next request goes out.
        BadDownload{"SectorNobodyAskedForBetweenRequests", 16384, {"--gap", "0.5"},
                    [](const Bytes& image, unsigned sector) {
                        const Bytes wire = sectorOnWire(image, sector);
                        // Sector 3's bytes ride behind sector 1's answer, so the box finds them
                        // while it would ask for sector 2 and fails before that request.
                        return sector == 1 ? concat(wire, sectorOnWire(image, 3)) : wire;
                    },
                    "unrequested bytes before the request for sector 0002", {0, 1}},
        BadDownload{"AnswerForASectorPastTheEnd", 16384, {"--beyond"},
                    [](const Bytes& image, unsigned sector) {
                        // 4100 bytes, the length of one sector on the wire, for sector 4, which a
                        // four-sector image does not have.
                        return sector < 4 ? sectorOnWire(image, sector) : Bytes(4100, 0x55);
                    },
                    "sector 0004 lies past the end of the image, yet the PC sent", upTo(5)},
        BadDownload{"ShortSectorPaddedAndSummed", 6000, {},
                    [](const Bytes& image, unsigned sector) {
                        Bytes padded = image;
                        // resize fills with zeros, so the 1904-byte tail of sector 1 (6000 - 4096)
                        // goes out padded to a whole sector with a sum over the padding.
                        padded.resize(2 * kSectorSize);
                        return sectorOnWire(padded, sector);
                    },
                    "sector 0001: the image ends 1904 bytes into this sector", {0, 1}},
        BadDownload{"SectorCutShort", 16384, {"--timeout", "1"},
                    [](const Bytes& image, unsigned sector) {
                        Bytes wire = sectorOnWire(image, sector);
                        // Only 2048 of the 4100 bytes go out; with --timeout 1 the box stops
                        // waiting after one second.
                        if (sector == 1) wire.resize(2048);
                        return wire;
                    },
                    "timed out waiting for sector 0001 (got 2048 of 4100 bytes)", {0, 1}}),
    [](const testing::TestParamInfo<BadDownload>& info) { return info.param.name; });

// ---- Further download behaviour --------------------------------------------------------------

TEST(BoxsimDownload, ShuffledOrderAsksForEverySectorOnceAndDependsOnlyOnTheSeed) {
    // Sixteen whole sectors, so a shuffled order has room to differ from 0 to 15.
    const Bytes image = patternImage(16 * kSectorSize);
    auto requestsWithSeed = [&](const char* seed) {
        const DownloadRun run = runDownload(image, {"--order", "shuffled", "--seed", seed},
                                            kSoftwareMode, likeTheSender(image));
        EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.verdict;
        return run.transcript.requested;
    };
    const std::vector<unsigned> first = requestsWithSeed("7");
    std::vector<unsigned> sorted = first;
    // Sorting must give back 0 to 15, which shows each sector was asked for exactly once.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, upTo(16));
    EXPECT_NE(first, upTo(16));
    EXPECT_EQ(requestsWithSeed("7"), first);
    // Expects seeds 7 and 8 to give different orders.
    EXPECT_NE(requestsWithSeed("8"), first);
}

TEST(BoxsimDownload, GivesUpWhenTheModeStringNeverComes) {
    const TempFile image(patternImage(16384));
    // Without --linger; --timeout 1 bounds the wait for the mode string.
    BoxsimProcess box({"--scenario", "download", "--image", image.path(), "--timeout", "1"});
    PcPort port(box.slavePath());
    ASSERT_TRUE(port.isOpen());
    // A truncated mode string and one in the wrong case, neither of which matches.
    port.send("\rm:softwar\rm:SOFTWARE\r");
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.verdict, "FAIL timed out waiting for the mode string \"\\rm:software\\r\"");
}

// The program closes and reopens its port between tries; the box must not see a hang-up.
TEST(BoxsimDownload, CarriesOnWhenThePcReopensThePort) {
    const Bytes image = patternImage(16384);
    const TempFile file(image);
    BoxsimProcess box({"--scenario", "download", "--image", file.path(), "--linger", "20"});
    const std::string path = box.slavePath();
    {
        PcPort first(path);
        ASSERT_TRUE(first.isOpen());
        first.send(kSoftwareMode);
        // The start line and first request are read on the first port, which closes at the end of
        // the block.
        EXPECT_EQ(first.readLine(Clock::now() + kPatience), "s:down_start 0004");
        EXPECT_EQ(first.readLine(Clock::now() + kPatience), "s:down_sector 0000");
    }
    PcPort again(path);
    ASSERT_TRUE(again.isOpen());
    // Sector 0 is answered on the reopened port without a new request being read first.
    again.send(sectorOnWire(image, 0));
    // An empty mode because the mode string already went out on the first port.
    const Transcript rest = playDownload(again, "", likeTheSender(image));
    EXPECT_EQ(rest.requested, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_TRUE(rest.stopped);
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
}

// ---- On a device the box is given -------------------------------------------------------------

// A line made by the test, as the emulated line of the benchmarks is: the box opens the slave
// with --device, the PC plays on the master (which has no path for a PcPort to open). The test
// keeps its own hold on the slave, so the box closing it is no hang-up.
class TestLine {
public:
    // If openpty fails both descriptors stay -1 and slavePath() stays empty, which the test checks
    // before using the line.
    TestLine() {
        char name[128] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        // The master is made non-blocking so read and write return at once and waitFor does all
        // the waiting against a deadline.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        slavePath_ = name;
    }
    ~TestLine() {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    TestLine(const TestLine&) = delete;
    TestLine& operator=(const TestLine&) = delete;

    const std::string& slavePath() const { return slavePath_; }

    // Writes until every byte is out; a write that returns nothing waits for room and gives up
    // with false once the deadline has passed.
    bool send(const Bytes& bytes) {
        std::size_t done = 0;
        const Clock::time_point deadline = Clock::now() + kPatience;
        while (done < bytes.size()) {
            const ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
            } else if (!waitFor(POLLOUT, deadline)) {
                return false;
            }
        }
        return true;
    }

    // The next line up to CR LF, without them; none when nothing more came in time.
    std::optional<std::string> readLine(Clock::time_point deadline) {
        std::size_t end;
        while ((end = pending_.find("\r\n")) == std::string::npos) {
            char chunk[512];
            const ssize_t got = read(master_, chunk, sizeof chunk);
            if (got > 0) {
                pending_.append(chunk, static_cast<std::size_t>(got));
            } else if (!waitFor(POLLIN, deadline)) {
                return std::nullopt;
            }
        }
        std::string line = pending_.substr(0, end);
        // Drops the line and its two terminating bytes.
        pending_.erase(0, end + 2);
        return line;
    }

private:
    // Rounding up keeps a wait of, say, 0.3 ms from becoming a zero-timeout poll that would spin;
    // the wait is capped at INT_MAX ms for poll's int argument. Returns false only when the
    // deadline has passed or poll fails.
    bool waitFor(short events, Clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{master_, events, 0};
        return poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX))) >= 0;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    // Bytes read past the last line returned.
    std::string pending_;
};

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Every byte value crosses the device unchanged (raw mode), the box names the device it was
// given rather than a pseudo-terminal of its own, and it leaves once the device has sent all.
TEST(BoxsimOnADevice, PlaysTheDownloadOnTheGivenDevice) {
    TestLine line;
    ASSERT_FALSE(line.slavePath().empty());
    const Bytes image = patternImage(2 * kSectorSize);
    const TempFile file(image);
    BoxsimProcess box({"--scenario", "download", "--image", file.path(), "--device",
                       line.slavePath(), "--linger", "20"});
    // The box reports the given device rather than a pseudo-terminal of its own.
    ASSERT_EQ(box.slavePath(), line.slavePath());

    ASSERT_TRUE(line.send(bytesOf(kSoftwareMode)));
    std::vector<std::string> lines;
    while (const auto next = line.readLine(Clock::now() + kPatience)) {
        lines.push_back(*next);
        if (next->starts_with("s:down_sector ")) {
            // substr(14) skips "s:down_sector ", and the sector number is read as hex.
            const auto sector = static_cast<unsigned>(std::stoul(next->substr(14), nullptr, 16));
            line.send(senderAnswer(image, sector));
        }
        // Ends on the stop line; otherwise the loop ends when no line comes within kPatience.
        if (next->starts_with("s:down_stop ")) break;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"s:down_start 0002", "s:down_sector 0000",
                                               "s:down_sector 0001", "s:down_stop 0000"}));
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
    EXPECT_TRUE(outcome.verdict.starts_with("PASS download: ")) << outcome.verdict;
}

// A device that cannot be opened must fail the run, not fall back to a pseudo-terminal that
// nobody is listening on.
TEST(BoxsimOnADevice, FailsNamingADeviceThatCannotBeOpened) {
    // The console scenario needs no image, so only the device can fail.
    BoxsimProcess box({"--scenario", "console", "--device", "/nonexistent/ttyX"});
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.verdict.starts_with("FAIL ")) << outcome.verdict;
    EXPECT_NE(outcome.verdict.find("/nonexistent/ttyX"), std::string::npos) << outcome.verdict;
    // No /dev/ path in the output shows the box did not open a pseudo-terminal instead.
    EXPECT_EQ(outcome.output.find("/dev/"), std::string::npos) << outcome.output;
}

// ---- Console ---------------------------------------------------------------------------------

struct ConsoleCase {
    const char* name;
    std::vector<std::string> args;
    // Bytes the PC types before reading.
    std::string pcSends;
    // Exactly what the box must send before closing the line.
    std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ConsoleCase& c, std::ostream* out) {
    *out << c.name;
}

class BoxsimConsole : public testing::TestWithParam<ConsoleCase> {};

TEST_P(BoxsimConsole, SendsExactlyTheBannerAndTheText) {
    const ConsoleCase& c = GetParam();
    std::vector<std::string> args{"--scenario", "console", "--linger", "20"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    BoxsimProcess box(args);
    PcPort port(box.slavePath());
    ASSERT_TRUE(port.isOpen());
    port.send(c.pcSends);
    // The box stays until everything it sent was read, then closes the line.
    EXPECT_EQ(port.readUntilClosed(Clock::now() + kPatience), c.expected);
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
    EXPECT_TRUE(outcome.verdict.starts_with("PASS console: sent ")) << outcome.verdict;
}

// Appends numbered CR LF lines until the text is at least 3000 bytes, long enough for the baud
// pacing to matter.
std::string longText() {
    std::string text;
    for (int i = 0; text.size() < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxsimConsole,
    testing::Values(
        ConsoleCase{"EscapesAndRepeats",
                    {"--banner", "", "--text", "a\\r\\nb\\x01\\tc\\\\\\e\\xff", "--repeat", "3"},
                    "",
                    std::string("a\r\nb\x01\tc\\\x1B\xFF") + "a\r\nb\x01\tc\\\x1B\xFF" +
                        "a\r\nb\x01\tc\\\x1B\xFF"},
        ConsoleCase{"DefaultBanner", {"--text", "hello"}, "", "BOXSIM console\r\nhello"},
        ConsoleCase{"PacedLikeAUart", {"--baud", "115200", "--banner", "", "--text", longText()},
                    "", longText()},
        ConsoleCase{"WaitsForTheTrigger", {"--wait-for", "go\\r", "--text", "hello"},
                    "some keys go\r", "BOXSIM console\r\nhello"}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

TEST(BoxsimConsoleEcho, SendsBackWhatThePcTypes) {
    BoxsimProcess box({"--scenario", "console", "--echo", "--banner", "", "--text", "ready\r\n",
                       "--linger", "60"});
    PcPort port(box.slavePath());
    ASSERT_TRUE(port.isOpen());
    // Seven bytes, exactly "ready\r\n"; the echo is read only after the text is out of the way.
    EXPECT_EQ(port.readBytes(7, Clock::now() + kPatience), "ready\r\n");
    port.send("abc\r");
    EXPECT_EQ(port.readBytes(4, Clock::now() + kPatience), "abc\r");
    box.signal(SIGTERM);  // everything was sent: a stop while lingering still passes
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
    EXPECT_TRUE(outcome.verdict.starts_with("PASS ")) << outcome.verdict;
}

// ---- Stop signal -----------------------------------------------------------------------------

struct StopCase {
    const char* name;
    std::vector<std::string> args;
    // Bytes the PC must read before the stop, showing the box reached its sending stage; empty
    // when the box is still waiting.
    std::string receivedBeforeStop;
    int exitCode;
    std::string verdictStart;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class BoxsimStop : public testing::TestWithParam<StopCase> {};

TEST_P(BoxsimStop, EndsCleanlyWithTheVerdictOfTheScenario) {
    const StopCase& c = GetParam();
    const TempFile image(patternImage(16384));
    // Substitutes the temporary image path into this case's arguments.
    BoxsimProcess box(withImage(c.args, image));
    PcPort port(box.slavePath());
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.readBytes(c.receivedBeforeStop.size(), Clock::now() + kPatience),
              c.receivedBeforeStop);
    box.signal(SIGTERM);
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.verdict;
    EXPECT_TRUE(outcome.verdict.starts_with(c.verdictStart)) << outcome.verdict;
}

// A stop while waiting fails the run, but an endless console (--repeat 0) that has already sent
// text passes with exit 0; at 9600 baud the ticks come slowly enough to be stopped mid-stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxsimStop,
    testing::Values(
        StopCase{"DownloadWaitingForTheModeString",
                 {"--scenario", "download", "--image", kImageArg}, "", 1, "FAIL terminated"},
        StopCase{"ConsoleWaitingForItsTrigger",
                 {"--scenario", "console", "--wait-for", "never", "--text", "x"}, "", 1,
                 "FAIL terminated"},
        StopCase{"ConsoleSendingWithoutEnd",
                 {"--scenario", "console", "--repeat", "0", "--banner", "", "--text", "tick\\r\\n",
                  "--baud", "9600"},
                 "tick\r\ntick\r\n", 0, "PASS console: sent "}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// ---- Command line ----------------------------------------------------------------------------

struct BadOptions {
    const char* name;
    std::vector<std::string> args;
    std::string complaint;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadOptions& c, std::ostream* out) {
    *out << c.name;
}

class BoxsimBadOptions : public testing::TestWithParam<BadOptions> {};

TEST_P(BoxsimBadOptions, ExitWithUsageAndOpenNoLine) {
    const BadOptions& c = GetParam();
    const TempFile image(patternImage(16384));
    // stderr is merged so the usage text and the complaint are found in output.
    BoxsimProcess box(withImage(c.args, image), /*mergeStderr=*/true);
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, 2);
    // No /dev/ path shows the box opened no line before refusing.
    EXPECT_EQ(outcome.output.find("/dev/"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find(c.complaint), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("usage: kestrel-boxsim"), std::string::npos);
}

const std::vector<std::string> kDownload{"--scenario", "download", "--image", kImageArg};

// Prefixes the download scenario and image options to the case's own options.
std::vector<std::string> download(std::vector<std::string> more) {
    more.insert(more.begin(), kDownload.begin(), kDownload.end());
    return more;
}

// Sector numbers are hex, so "10000" is 65536, the same value --announce refuses; both exceed
// FFFF, the largest four hex digits hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxsimBadOptions,
    testing::Values(
        BadOptions{"NoScenario", {}, "--scenario NAME is required"},
        BadOptions{"UnknownScenario", {"--scenario", "upload"}, "unknown scenario \"upload\""},
        BadOptions{"UnknownOption", {"--scenario", "console", "--frobnicate"},
                   "unknown option --frobnicate"},
        BadOptions{"OptionOfAnotherScenario", {"--scenario", "console", "--image", kImageArg},
                   "unknown option --image"},
        BadOptions{"MissingValue", {"--scenario", "console", "--text"}, "--text needs a value"},
        BadOptions{"ValueForAFlag", {"--scenario", "console", "--echo=1"},
                   "--echo takes no value"},
        BadOptions{"BadEscape", {"--scenario", "console", "--text", "\\q"}, "unknown escape \\q"},
        BadOptions{"EndlessEmptyText", {"--scenario", "console", "--repeat", "0"},
                   "--repeat 0 needs a --text"},
        BadOptions{"ZeroBaud", {"--scenario", "console", "--baud", "0"}, "--baud must be above 0"},
        BadOptions{"EmptyDevice", {"--scenario", "console", "--device="}, "--device needs a path"},
        BadOptions{"NegativeTimeout", {"--scenario", "console", "--timeout", "-1"},
                   "--timeout \"-1\""},
        BadOptions{"ImageMissing", {"--scenario", "download"}, "--image FILE is required"},
        BadOptions{"ImageUnreadable", {"--scenario", "download", "--image", "/nonexistent/img"},
                   "cannot read --image \"/nonexistent/img\""},
        BadOptions{"AnnounceTooLarge", download({"--announce", "65536"}), "--announce \"65536\""},
        BadOptions{"UnknownOrder", download({"--order", "random"}),
                   "expected sequential, shuffled or repeat"},
        BadOptions{"EmptyItemInSectorList", download({"--sectors", "1,,2"}), "--sectors \"1,,2\""},
        BadOptions{"SectorNumberTooLarge", download({"--sectors", "10000"}),
                   "--sectors \"10000\""},
        BadOptions{"SectorsWithOrder", download({"--sectors", "1", "--order", "repeat"}),
                   "--sectors replaces --order"},
        BadOptions{"ModeAndNoMode", download({"--mode", "x", "--no-mode"}),
                   "--mode and --no-mode exclude each other"}),
    [](const testing::TestParamInfo<BadOptions>& info) { return info.param.name; });

}  // namespace
