// How a run of the simulated box ends.
#pragma once

#include <stdexcept>
#include <string>

namespace boxsim {

// The last line on stdout: "PASS <text>" or "FAIL <text>".
struct Verdict {
    bool passed = false;
    std::string text;
};

// The peer broke the conversation; the reason becomes the FAIL verdict.
struct BoxFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A stop signal (SIGTERM, SIGINT, SIGHUP) arrived while the box waited or wrote.
struct Terminated {};

// The command line asks for something the box cannot do; exit code 2, no pseudo-terminal.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace boxsim
