// The PC's side for tests that drive kestrel-boxsim by hand: start the box, open its
// pseudo-terminal as the serial port, and answer its download lines.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boxsim_test {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSectorSize = 4096;

// Generous: a loaded machine may be slow, but a stuck box must still end the test.
constexpr auto kPatience = std::chrono::seconds(20);

// kestrel-boxsim started with the given arguments, stdout read through a pipe. Its stderr is
// shared with the test (the progress lines end up in the test log), or, with `mergeStderr`,
// read through the same pipe.
class BoxsimProcess {
public:
    explicit BoxsimProcess(const std::vector<std::string>& args, bool mergeStderr = false);
    ~BoxsimProcess();  // kills the box if it still runs
    BoxsimProcess(const BoxsimProcess&) = delete;
    BoxsimProcess& operator=(const BoxsimProcess&) = delete;

    // The first line of its stdout: the pseudo-terminal's path; empty when the box ended first.
    std::string slavePath();
    void signal(int number);

    struct Outcome {
        int exitCode = -1;  // -1: it had to be killed
        std::string verdict;  // the last line of stdout
        std::string output;   // stdout after the path line
    };
    // Reads stdout to its end and reaps the box; kills it after `limit`.
    Outcome finish(Clock::duration limit = kPatience);

private:
    bool readOutput(Clock::time_point deadline);  // false at end of stdout or the deadline

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// The box's pseudo-terminal opened as the PC's serial port: raw, non-blocking, no controlling tty.
class PcPort {
public:
    explicit PcPort(const std::string& path);
    ~PcPort();
    PcPort(const PcPort&) = delete;
    PcPort& operator=(const PcPort&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // False when the box went away (or took nothing for kPatience).
    bool send(std::string_view bytes);
    bool send(const Bytes& bytes);
    // The next line up to CR LF, without them; none when the box went away or nothing came.
    std::optional<std::string> readLine(Clock::time_point deadline);
    // Up to `count` bytes; fewer when the box went away or the deadline passed.
    std::string readBytes(std::size_t count, Clock::time_point deadline);
    // Everything until the box closes the line.
    std::string readUntilClosed(Clock::time_point deadline);

private:
    // Appends what arrives to pending_; false when the line closed or the deadline passed.
    bool receive(Clock::time_point deadline);

    int fd_ = -1;
    std::string pending_;
};

// An image whose bytes depend on their offset and their sector, so that a wrong sector or a
// shifted byte never matches by chance.
Bytes patternImage(std::size_t size);
std::uint32_t sumOf(const Bytes& bytes, std::size_t from, std::size_t count);
// What a correct PC sends for a sector: 4096 image bytes and their sum, least significant first.
Bytes sectorOnWire(const Bytes& image, unsigned sector);
// What the program's sector sender sends: the whole sector and its sum where the image holds
// it; where the image ends inside it, only its whole 128-byte chunks and no sum; past the end,
// nothing.
Bytes senderAnswer(const Bytes& image, unsigned sector);

// What the box offers with --size N --seed S as its block k: the low bytes of std::mt19937
// seeded with S + k.
std::string offeredBlock(std::size_t size, std::uint32_t seed);
// The whole content of a file ("" when it cannot be read).
std::string fileContent(const std::string& path);

// A temporary file holding `bytes`, removed again at destruction.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The bytes the PC sends for a requested sector.
using SectorAnswer = std::function<Bytes(unsigned sector)>;

struct Transcript {
    std::vector<std::string> lines;  // every line the box printed, in order
    std::optional<std::string> startLine;
    std::vector<unsigned> requested;
    bool stopped = false;  // the stop line came
};

// Sends the mode string (none when empty), then answers each sector line until the stop line
// comes or the box goes away.
Transcript playDownload(PcPort& port, std::string_view modeString, const SectorAnswer& answer);

}  // namespace boxsim_test
