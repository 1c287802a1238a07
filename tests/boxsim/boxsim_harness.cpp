/*
 * Runs kestrel-boxsim as a child process and plays the PC against it through its pseudo-terminal.
 * BoxsimProcess spawns the box with stdout on a pipe. slavePath takes the path line off that
 * output, PcPort opens the path raw and non-blocking, and finish drains the remaining output and
 * reaps the box for its exit code and last line. Each wait goes through waitFor against an
 * absolute deadline, so a loop of reads shares one time limit.
 */
#include "boxsim_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace boxsim_test {

namespace {

int msLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounding up keeps 0.3 ms left from becoming a zero time-out, which would make poll return at
    // once while time remains.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// True when `events` are ready on fd (or it hung up) before the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    for (;;) {
        // After EINTR the loop asks msLeft again, so the wait never outlasts the deadline.
        const int ready = poll(&entry, 1, msLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

BoxsimProcess::BoxsimProcess(const std::vector<std::string>& args, bool mergeStderr) {
    int pipeFds[2];
    // O_CLOEXEC keeps the child from holding the pipe's ends beyond the copies dup2 puts on its
    // stdout and stderr.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (mergeStderr) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);

    std::vector<std::string> argv{BOXSIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // posix_spawn takes non-const char pointers; they point into argv, which outlives the call.
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    const int failed = posix_spawn(&pid_, BOXSIM_PATH, &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so reading reaches end of file once the box and its stdout
    // are gone.
    close(pipeFds[1]);
    out_ = pipeFds[0];
    if (failed != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " BOXSIM_PATH);
    }
}

BoxsimProcess::~BoxsimProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(out_);
}

bool BoxsimProcess::readOutput(Clock::time_point deadline) {
    if (!waitFor(out_, POLLIN, deadline)) return false;
    char chunk[4096];
    const ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) return false;
    output_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::string BoxsimProcess::slavePath() {
    const Clock::time_point deadline = Clock::now() + kPatience;
    // Reads until one whole line has arrived. The line is then removed from output_, so
    // Outcome::output and the verdict never include it.
    while (output_.find('\n') == std::string::npos) {
        if (!readOutput(deadline)) return {};
    }
    const std::size_t end = output_.find('\n');
    std::string path = output_.substr(0, end);
    output_.erase(0, end + 1);
    // Any first line that is not a device path counts as no path.
    return path.starts_with("/dev/") ? path : std::string();
}

void BoxsimProcess::signal(int number) {
    if (pid_ > 0) kill(pid_, number);
}

BoxsimProcess::Outcome BoxsimProcess::finish(Clock::duration limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (readOutput(deadline)) {
    }
    Outcome outcome;
    // The read loop also stops on end of file. The box is killed only when the deadline has
    // passed, and exitCode then stays -1 because WIFEXITED is false.
    if (Clock::now() >= deadline) kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    outcome.output = output_;
    std::string text = output_;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    outcome.verdict = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    return outcome;
}

PcPort::PcPort(const std::string& path) {
    // O_NONBLOCK makes every read and write return at once; receive and send do the waiting
    // through poll.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios raw{};
    tcgetattr(fd_, &raw);
    // Raw mode keeps CR bytes untranslated, which the protocol's CR-ended lines rely on.
    cfmakeraw(&raw);
    // TCSANOW: flushing here would drop what the box has sent already.
    tcsetattr(fd_, TCSANOW, &raw);
}

PcPort::~PcPort() {
    if (fd_ >= 0) close(fd_);
}

bool PcPort::send(std::string_view bytes) {
    const Clock::time_point deadline = Clock::now() + kPatience;
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            // The write is retried only after the port becomes writable, within one kPatience for
            // the whole send.
            if (!waitFor(fd_, POLLOUT, deadline)) return false;
        } else if (!(written < 0 && errno == EINTR)) {
            // A write of zero bytes or any other error ends the send as failed.
            return false;
        }
    }
    return true;
}

bool PcPort::send(const Bytes& bytes) {
    return send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool PcPort::receive(Clock::time_point deadline) {
    for (;;) {
        char chunk[4096];
        const ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got > 0) {
            pending_.append(chunk, static_cast<std::size_t>(got));
            // Returns after the first chunk, so callers loop until they have what they need.
            return true;
        }
        // End of file or any error other than EAGAIN or EINTR means the line closed.
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) return false;  // the box went away
        if (!waitFor(fd_, POLLIN, deadline)) return false;
    }
}

std::optional<std::string> PcPort::readLine(Clock::time_point deadline) {
    std::size_t end;
    // Lines end with CR LF. Whatever follows the first CR LF stays in pending_ for the next read.
    while ((end = pending_.find("\r\n")) == std::string::npos) {
        if (!receive(deadline)) return std::nullopt;
    }
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 2);
    return line;
}

std::string PcPort::readBytes(std::size_t count, Clock::time_point deadline) {
    // Stops early only when receive fails; whatever arrived is returned, possibly fewer than count
    // bytes.
    while (pending_.size() < count && receive(deadline)) {
    }
    std::string bytes = pending_.substr(0, count);
    pending_.erase(0, bytes.size());
    return bytes;
}

std::string PcPort::readUntilClosed(Clock::time_point deadline) {
    while (receive(deadline)) {
    }
    // Leaves pending_ empty for any later read.
    return std::exchange(pending_, {});
}

std::string offeredBlock(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char(std::uint8_t(random()));
    return bytes;
}

std::string fileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

Bytes patternImage(std::size_t size) {
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) {
        // A byte's value depends on its offset and its sector. Byte 0 is 3 and byte 4096 is 4096 *
        // 31 + 7 + 3 mod 256 = 10, so equal offsets in neighbouring sectors differ by 7.
        image[i] = static_cast<std::uint8_t>(i * 31 + (i / kSectorSize) * 7 + 3);
    }
    return image;
}

std::uint32_t sumOf(const Bytes& bytes, std::size_t from, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += bytes[i];
    return sum;
}

Bytes sectorOnWire(const Bytes& image, unsigned sector) {
    // Expects the whole sector inside the image; senderAnswer checks this before calling.
    const std::size_t offset = std::size_t(sector) * kSectorSize;
    Bytes wire(image.begin() + static_cast<std::ptrdiff_t>(offset),
               image.begin() + static_cast<std::ptrdiff_t>(offset + kSectorSize));
    const std::uint32_t sum = sumOf(image, offset, kSectorSize);
    // Appends the sum least significant byte first, four bytes in all.
    for (int shift = 0; shift < 32; shift += 8) {
        wire.push_back(static_cast<std::uint8_t>(sum >> shift));
    }
    return wire;
}

Bytes senderAnswer(const Bytes& image, unsigned sector) {
    const std::size_t offset = std::size_t(sector) * kSectorSize;
    if (offset + kSectorSize <= image.size()) return sectorOnWire(image, sector);
    if (offset >= image.size()) return {};
    // With a 5000-byte image, sector 1 starts at 4096 and 904 bytes remain, so 7 chunks of 128 =
    // 896 bytes are sent; sector 2 starts past the end and gets nothing.
    const std::size_t wholeChunks = (image.size() - offset) / 128 * 128;
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
                 image.begin() + static_cast<std::ptrdiff_t>(offset + wholeChunks));
}

TempFile::TempFile(const Bytes& bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "boxsim-test-XXXXXX").string();
    // mkstemp replaces the XXXXXX in pattern in place, so pattern then holds the file's real path.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    path_ = pattern;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        // A failed or empty write stops the loop, and the size check below turns that into an
        // exception.
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    close(fd);
    if (done != bytes.size()) throw std::runtime_error("cannot write " + path_);
}

TempFile::~TempFile() {
    unlink(path_.c_str());
}

Transcript playDownload(PcPort& port, std::string_view modeString, const SectorAnswer& answer) {
    Transcript transcript;
    if (!modeString.empty()) port.send(modeString);
    // Each line gets its own kPatience, so the loop ends when the box stays silent that long or
    // closes the line.
    while (const auto line = port.readLine(Clock::now() + kPatience)) {
        transcript.lines.push_back(*line);
        if (line->starts_with("s:down_start ")) {
            transcript.startLine = *line;
        } else if (line->starts_with("s:down_sector ")) {
            // The text after the 14-character "s:down_sector " prefix is read as a hex sector
            // number.
            const auto sector = static_cast<unsigned>(std::stoul(line->substr(14), nullptr, 16));
            transcript.requested.push_back(sector);
            // Answers at once, before reading the next line, as the box waits for the sector's
            // bytes.
            port.send(answer(sector));
        } else if (line->starts_with("s:down_stop ")) {
            transcript.stopped = true;
            break;
        }
    }
    return transcript;
}

}  // namespace boxsim_test
