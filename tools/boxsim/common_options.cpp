/*
 * Lists the options that every scenario shares and turns their parsed values into line settings
 * and a linger time. commonSettings reads each value through the option helpers with its default,
 * then rejects values that parse but cannot be used. It keeps no state, so each call builds a
 * fresh CommonSettings.
 */
#include "common_options.h"

#include "outcome.h"

namespace boxsim {

namespace {

// Each entry is a name, its argument placeholder (empty for a flag) and its help text.
constexpr OptionDef kCommonOptions[] = {
    {"scenario", "NAME", "the part the box plays (below)"},
    {"timeout", "SECONDS", "longest wait for the peer at any step (default 30; 0 = no limit)"},
    {"baud", "N", "pace every byte the box writes like a UART at N baud, 8N1 (default: full "
                  "speed)"},
    {"linger", "SECONDS", "at the end, stay until the peer has read everything, at most this "
                          "long (default 1)"},
    {"device", "PATH", "open this existing device (the far end of an emulated line or a "
                       "null-modem cable) instead of making a pseudo-terminal"},
    {"help", "", "show this text"},
};

}  // namespace

std::span<const OptionDef> commonOptions() {
    return kCommonOptions;
}

CommonSettings commonSettings(const OptionValues& values) {
    CommonSettings settings;
    settings.line.peerTimeout = secondsOption(values, "timeout", std::chrono::seconds(30));
    // A --timeout of 0 means no limit; kNoLimit makes deadlineAfter return time_point::max, so
    // poll waits without end.
    if (settings.line.peerTimeout == Clock::duration::zero()) {
        settings.line.peerTimeout = kNoLimit;
    }
    // Above 4 Mbaud no serial adapter is in use; it also keeps the byte-time arithmetic simple.
    settings.line.baud = static_cast<unsigned>(unsignedOption(values, "baud", 0, 4'000'000));
    // The default 0 means unpaced, so only an explicit --baud 0 is refused; that is why presence
    // is checked and not the value alone.
    if (hasOption(values, "baud") && settings.line.baud == 0) {
        throw UsageError("--baud must be above 0");
    }
    settings.line.device = textOption(values, "device", "");
    // An explicit empty path is refused, since an empty device is also the default when the option
    // is absent.
    if (hasOption(values, "device") && settings.line.device.empty()) {
        throw UsageError("--device needs a path");
    }
    settings.linger = secondsOption(values, "linger", std::chrono::seconds(1));
    return settings;
}

}  // namespace boxsim
