/*
 * Plays the box's part of a sector download from a plan built out of the options. prepareDownload
 * reads the image, checks the option combinations and fixes the list of requests. playDownload
 * then waits for the mode string, writes the start line, and for each request first demands
 * silence for the gap, then takes the sector through takeSector. takeSector sorts each request
 * into a whole sector, a short one where the image ends, or one past the end, and records counts
 * and timings in a Tally. After the stop line a last quiet window must pass, and summary turns the
 * Tally into the verdict text.
 */
#include "download_box.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "byte_text.h"
#include "line_waits.h"
#include "progress_log.h"
#include "sector_order.h"

namespace boxsim {

namespace {

// With kSumSize, the PC answers a whole sector with 4100 bytes.
constexpr std::size_t kSectorSize = 4096;
constexpr std::size_t kSumSize = 4;
// This is also the upper bound that --announce accepts.
constexpr unsigned kMostSectors = 0xFFFF;  // sector numbers travel as four hex digits
// After the stop line nothing may come; the PC's sender has ended.
constexpr auto kQuietAfterStop = std::chrono::milliseconds(300);
// The PC must not answer a request for bytes its image does not have.
constexpr auto kQuietPastImageEnd = std::chrono::seconds(2);

// The option table handed to the Scenario; its names are the ones prepareDownload reads.
constexpr OptionDef kDownloadOptions[] = {
    {"image", "FILE", "the image the box expects (required)"},
    {"mode", "STRING", "mode string to wait for before the start line (default "
                       "\"\\rm:software\\r\")"},
    {"no-mode", "", "send the start line at once"},
    {"announce", "N", "sector count in the start line (default: image size / 4096 rounded up; "
                      "0 prints 0000)"},
    {"order", "KIND", "sequential (default), shuffled, or repeat (sector 1 asked twice)"},
    {"seed", "N", "seed of the shuffled order (default 1)"},
    {"sectors", "LIST", "ask for exactly these sectors, hex, comma-separated (replaces --order)"},
    {"beyond", "", "then ask for the first sector past the image: nothing may come for 2 s"},
    {"gap", "SECONDS", "pause before each request; a byte arriving then is unrequested "
                       "(default 0: only what has arrived already)"},
    {"noise", "", "print loader lines before the start line"},
};

// With --noise these are written in order before the start line, so the PC must pick the start
// line out of other output.
constexpr std::string_view kNoiseLines[] = {
    "loader: erase block 0\r\n", "loader: erase block 1\r\n", "loader: erase block 2\r\n",
    "loader: erase block 3\r\n", "loader: waiting for the image\r\n",
};

// Everything playDownload needs, fixed before the run starts; requests may repeat sectors or name
// ones past the image.
struct DownloadPlan {
    std::vector<std::uint8_t> image;
    std::optional<std::string> mode;  // none: announce at once
    // Sector count printed in the start line; it may differ from the count the image itself gives.
    unsigned announce = 0;
    std::vector<unsigned> requests;
    Clock::duration gap{};
    bool noise = false;
};

// Filled by takeSector across one run and read only by summary.
struct Tally {
    unsigned fullSectors = 0;
    unsigned shortSectors = 0;   // the image ends inside them
    unsigned pastTheEnd = 0;     // requests the PC rightly left unanswered
    std::uint64_t payload = 0;   // image bytes received
    // From each request for a whole sector to its last byte: the rate the line and the PC
    // achieve, without the box's own quiet windows.
    Clock::duration fullSectorTime{};
    unsigned requests = 0;
    // From a request to the first byte of its answer, the first request left out: the PC
    // answers that one only once the technician has chosen the image.
    std::vector<Clock::duration> answerDelays;
};

// A plain 32-bit byte sum that wraps at 2^32; a full sector of 0xFF sums to 4096 * 255 = 0xFF000.
std::uint32_t sumOf(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (const std::uint8_t byte : bytes) sum += byte;
    return sum;
}

// Fails on the first byte that differs from the image; checked as the bytes come, so a wrong
// sector is named at once instead of after a time-out when the PC also sends too few bytes.
void compareWithImage(unsigned sector, std::span<const std::uint8_t> expected,
                      std::span<const std::uint8_t> got, std::size_t from, std::size_t to) {
    // from and to index both spans, so the caller must keep them within expected.
    for (std::size_t i = from; i < to; ++i) {
        if (got[i] != expected[i]) {
            throw BoxFailure("sector " + hex4(sector) + ": byte at offset " + std::to_string(i) +
                             " (image offset " +
                             std::to_string(std::size_t(sector) * kSectorSize + i) +
                             ") differs: expected " + hexValue(expected[i]) + ", got " +
                             hexValue(got[i]));
        }
    }
}

// Returns when the answer's first byte arrived.
Clock::time_point takeFullSector(PtyLine& line, unsigned sector,
                                 std::span<const std::uint8_t> expected) {
    // The sector's bytes and then its four sum bytes, read into one buffer.
    std::array<std::uint8_t, kSectorSize + kSumSize> got{};
    Clock::time_point firstByte{};
    std::size_t have = 0;
    while (have < got.size()) {
        // Never more than the sector: what follows it is left for the check for unrequested bytes.
        const std::size_t n =
            line.read(std::span(got).subspan(have), deadlineAfter(line.peerTimeout()));
        // Every read gets a fresh peer timeout, so the limit applies to a pause between bytes, not
        // to the whole sector.
        if (n == 0) {
            throw BoxFailure("timed out waiting for sector " + hex4(sector) + " (got " +
                             std::to_string(have) + " of " + std::to_string(got.size()) +
                             " bytes)");
        }
        // Stamped when the first read that brought data returns.
        if (have == 0) firstByte = Clock::now();
        // Only the part of this read that lies inside the sector is compared: with have 4094 and n
        // 6, offsets 4094 and 4095 are compared and the four sum bytes are left for below.
        compareWithImage(sector, expected, got, std::min(have, kSectorSize),
                         std::min(have + n, kSectorSize));
        have += n;
    }
    const std::uint32_t want = sumOf(expected);
    // The sum arrives least significant byte first: bytes 34 12 00 00 give 0x1234.
    const std::uint32_t sent = std::uint32_t(got[kSectorSize]) |
                               std::uint32_t(got[kSectorSize + 1]) << 8 |
                               std::uint32_t(got[kSectorSize + 2]) << 16 |
                               std::uint32_t(got[kSectorSize + 3]) << 24;
    if (sent != want) {
        throw BoxFailure("sector " + hex4(sector) + ": sum differs: expected " + hexValue(want) +
                         ", got " + hexValue(sent));
    }
    return firstByte;
}

// The image ends inside this sector. The PC can send no more than the bytes the image holds
// there, and may send fewer (it sends whole chunks and stops at a short one), so any part of
// them from the start is accepted; a byte past them, a sum included, fails. Returns the count.
std::size_t takeShortSector(PtyLine& line, unsigned sector, std::span<const std::uint8_t> held) {
    std::array<std::uint8_t, kSectorSize + kSumSize> got{};
    std::size_t have = 0;
    // Reads until nothing comes for kQuietPastImageEnd; a PC that sent fewer bytes than the image
    // holds here passes, and that count is returned.
    while (const std::size_t n =
               line.read(std::span(got).subspan(have), deadlineAfter(kQuietPastImageEnd))) {
        // Checked before comparing, so with 100 bytes held, a total of 120 received fails here
        // even if the first 100 match.
        if (have + n > held.size()) {
            throw BoxFailure("sector " + hex4(sector) + ": the image ends " +
                             std::to_string(held.size()) +
                             " bytes into this sector, yet the PC sent " +
                             std::to_string(have + n) + " bytes or more");
        }
        compareWithImage(sector, held, got, have, have + n);
        have += n;
    }
    return have;
}

// Asks for one sector and takes the PC's answer.
void takeSector(PtyLine& line, const DownloadPlan& plan, unsigned sector, Tally& tally) {
    // The request names the sector in four hex digits, e.g. "s:down_sector 001A\r\n".
    line.write("s:down_sector " + hex4(sector) + "\r\n");
    const Clock::time_point asked = Clock::now();
    const std::size_t offset = std::size_t(sector) * kSectorSize;
    const std::span<const std::uint8_t> image = plan.image;
    // A 10000-byte image gives 4096 held in sectors 0 and 1, 10000 - 8192 = 1808 in sector 2, and
    // 0 in sector 3 and beyond.
    const std::size_t held =
        offset < image.size() ? std::min(kSectorSize, image.size() - offset) : 0;
    if (held == kSectorSize) {
        const Clock::time_point firstByte =
            takeFullSector(line, sector, image.subspan(offset, held));
        // tally.requests is raised only at the end of this function, so it is zero here only for
        // the run's first request.
        if (tally.requests > 0) tally.answerDelays.push_back(firstByte - asked);
        // Timed from the request, so the answer delay counts toward the rate.
        tally.fullSectorTime += Clock::now() - asked;
        ++tally.fullSectors;
        tally.payload += held;
        logProgress("sector " + hex4(sector) + " ok");
    } else if (held == 0) {
        // Past the image, any byte within the two-second window fails the run.
        expectSilence(line, kQuietPastImageEnd,
                      "sector " + hex4(sector) +
                          " lies past the end of the image, yet the PC sent");
        ++tally.pastTheEnd;
        logProgress("sector " + hex4(sector) + " past the end of the image: nothing came, ok");
    } else {
        const std::size_t got = takeShortSector(line, sector, image.subspan(offset, held));
        ++tally.shortSectors;
        tally.payload += got;
        logProgress("sector " + hex4(sector) + " short: the image holds " +
                    std::to_string(held) + " bytes there, the PC sent " + std::to_string(got));
    }
    // Counted for every kind of request, including those past the end.
    ++tally.requests;
}

// The Tally is taken by copy because nth_element reorders answerDelays.
std::string summary(Tally tally, double seconds) {
    const double fullSeconds = std::chrono::duration<double>(tally.fullSectorTime).count();
    const double fullBytes = double(tally.fullSectors) * kSectorSize;
    char text[200];
    std::snprintf(text, sizeof text,
                  "download: %u sectors, %llu bytes in %.2f s, whole sectors at %.0f bytes/s",
                  tally.fullSectors + tally.shortSectors,
                  static_cast<unsigned long long>(tally.payload), seconds,
                  fullSeconds > 0 ? fullBytes / fullSeconds : 0.0);
    std::string out = text;
    if (tally.shortSectors > 0) {
        out += ", " + std::to_string(tally.shortSectors) + " short at the image's end";
    }
    if (tally.pastTheEnd > 0) {
        out += ", " + std::to_string(tally.pastTheEnd) + " past the end left unanswered";
    }
    if (!tally.answerDelays.empty()) {
        // The element at size / 2 after a partial sort: for an even count, this is the upper of
        // the two middle values, not their mean.
        auto middle = tally.answerDelays.begin() + std::ptrdiff_t(tally.answerDelays.size() / 2);
        std::nth_element(tally.answerDelays.begin(), middle, tally.answerDelays.end());
        std::snprintf(text, sizeof text,
                      ", an answer's first byte %.3f ms after its request (median)",
                      std::chrono::duration<double, std::milli>(*middle).count());
        out += text;
    }
    return out;
}

Verdict playDownload(PtyLine& line, const DownloadPlan& plan) {
    if (plan.mode) {
        const std::string shown = "the mode string \"" + escapeC(*plan.mode) + "\"";
        logProgress("waiting for " + shown);
        waitForBytes(line, *plan.mode, shown);
    }
    if (plan.noise) {
        for (const std::string_view noise : kNoiseLines) line.write(noise);
    }
    logProgress("image of " + std::to_string(plan.image.size()) + " bytes; announcing " +
                hex4(plan.announce) + ", " + std::to_string(plan.requests.size()) + " requests");
    // started is taken before the start line and finished before the stop line, so the total
    // covers every gap and request but not the final quiet window.
    const Clock::time_point started = Clock::now();
    line.write("s:down_start " + hex4(plan.announce) + "\r\n");
    Tally tally;
    for (const unsigned sector : plan.requests) {
        // With a zero gap the deadline is now, so only bytes already waiting are caught.
        expectSilence(line, plan.gap,
                      "unrequested bytes before the request for sector " + hex4(sector));
        takeSector(line, plan, sector, tally);
    }
    const Clock::time_point finished = Clock::now();
    line.write("s:down_stop 0000\r\n");
    // Only after this window passes quietly does the run count as a success.
    expectSilence(line, kQuietAfterStop, "unrequested bytes after the stop line");
    return {true, summary(tally, secondsBetween(started, finished))};
}

std::vector<std::uint8_t> readImage(const std::string& path) {
    // Binary mode, so the bytes reach the image unchanged.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw UsageError("cannot read --image \"" + path + "\": " + std::strerror(errno));
    }
    std::vector<std::uint8_t> image;
    std::array<std::uint8_t, 65536> chunk{};
    // fread returns 0 both at end of file and on error; ferror below tells the two apart.
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file)) {
        image.insert(image.end(), chunk.begin(), chunk.begin() + got);
    }
    const bool failed = std::ferror(file) != 0;
    // errno is saved before fclose, which may change it.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        throw UsageError("cannot read --image \"" + path + "\": " + std::strerror(error));
    }
    return image;
}

ScenarioRun prepareDownload(const OptionValues& values) {
    if (!hasOption(values, "image")) throw UsageError("--image FILE is required");
    DownloadPlan plan;
    plan.image = readImage(textOption(values, "image", ""));
    // Rounds up: 10000 bytes give 3 sectors, and an empty image gives 0.
    const std::size_t sectors = (plan.image.size() + kSectorSize - 1) / kSectorSize;
    if (sectors > kMostSectors) {
        throw UsageError("the image holds " + std::to_string(sectors) +
                         " sectors; sector numbers go up to FFFF");
    }
    const auto count = static_cast<unsigned>(sectors);
    // Defaults to the image's own count; any value up to FFFF is allowed, so a wrong announcement
    // can be played.
    plan.announce = static_cast<unsigned>(unsignedOption(values, "announce", count, kMostSectors));

    if (hasOption(values, "no-mode")) {
        if (hasOption(values, "mode")) throw UsageError("--mode and --no-mode exclude each other");
    } else {
        // Escapes in the value are decoded; an explicit empty mode is refused instead of being
        // treated like --no-mode.
        plan.mode = escapedOption(values, "mode", "\\rm:software\\r");
        if (plan.mode->empty()) throw UsageError("--mode is empty; use --no-mode");
    }

    if (hasOption(values, "sectors")) {
        if (hasOption(values, "order") || hasOption(values, "seed")) {
            throw UsageError("--sectors replaces --order and --seed");
        }
        plan.requests = parseSectorList(textOption(values, "sectors", ""));
    } else {
        plan.requests = sectorOrder(parseSectorOrder(textOption(values, "order", "sequential")),
                                    count, unsignedOption(values, "seed", 1, UINT64_MAX));
    }
    // count is the first sector number past the image, since sectors are numbered from 0, so
    // takeSector finds 0 bytes held there.
    if (hasOption(values, "beyond")) plan.requests.push_back(count);
    plan.gap = secondsOption(values, "gap", Clock::duration::zero());
    plan.noise = hasOption(values, "noise");
    // The plan, image included, is moved into the returned run, so the file is read once, during
    // preparation.
    return [plan = std::move(plan)](PtyLine& line) { return playDownload(line, plan); };
}

}  // namespace

// Built on the first call and returned by reference after that.
const Scenario& downloadScenario() {
    static const Scenario scenario{"download", "play the box's side of a sector download",
                                   kDownloadOptions, prepareDownload};
    return scenario;
}

}  // namespace boxsim
