// The box's end of the serial line: the master of a pseudo-terminal whose slave the program
// under test opens as its serial port, or an existing device whose far end the program holds
// (an emulated line's other end, a null-modem cable).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "deadline.h"

namespace boxsim {

struct LineSettings {
    // Pace every written byte like a UART at this rate (8N1, ten bit times a byte); 0 writes at
    // full speed.
    unsigned baud = 0;
    // The longest the box waits for the peer to take or send the next byte it needs.
    Clock::duration peerTimeout = std::chrono::seconds(30);
    // Open this existing device instead of making a pseudo-terminal; empty: make one.
    std::string device;
};

class PtyLine {
public:
    // Opens the pair, puts the slave in raw mode and keeps a descriptor of it open for the
    // whole run: without it the master would see a hang-up (EIO) whenever the program closes
    // its port, and bytes written meanwhile would be lost. Every wait also watches `stopFd`
    // (see stop_signal.h). With `settings.device` it opens that device instead, in raw mode;
    // whoever made it holds its other end. Throws std::system_error.
    PtyLine(const LineSettings& settings, int stopFd);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // The path printed as the first line: the slave the program opens, or the device given.
    const std::string& slavePath() const { return slavePath_; }
    Clock::duration peerTimeout() const { return settings_.peerTimeout; }

    // Writes every byte. With a baud rate, byte k of this burst goes out no earlier than
    // t0 + 10k/baud, where t0 is now or, when the previous burst is still "on the wire", the
    // moment it ends. Throws BoxFailure when the peer takes nothing for the peer timeout and
    // Terminated on a stop signal.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view bytes);

    // Returns the bytes that have arrived, at most into.size(), waiting for the first one until
    // `deadline`; 0 when the deadline passed first. Throws BoxFailure("peer closed") when the
    // line hangs up and Terminated on a stop signal.
    std::size_t read(std::span<std::uint8_t> into, Clock::time_point deadline);

    // Closing the master discards what the peer has not read yet, so the box stays until the
    // peer has read everything it sent, at most `limit`, or until a stop signal. On a device
    // it stays until the device has sent everything: what is on its way the far end keeps.
    void waitUntilPeerHasRead(Clock::duration limit);

    void throwIfStopped() const;

private:
    void openPseudoTerminal();
    void openDevice();
    // Bytes the box wrote that have not yet left for the peer; -1 when unknown.
    int bytesNotYetTaken() const;
    void writeAll(std::span<const std::uint8_t> bytes);
    // True when `events` are ready on the master, false at the deadline.
    bool waitForMaster(short events, Clock::time_point deadline);
    void sleepUntil(Clock::time_point when) const;
    Clock::duration byteTime(std::uint64_t bytes) const;

    LineSettings settings_;
    int stopFd_;
    int master_ = -1;  // the box's descriptor: the pty master or the opened device
    int slave_ = -1;   // our own hold on the pty slave; -1 on a device
    std::string slavePath_;
    Clock::time_point lineFreeAt_{};
};

}  // namespace boxsim
