// The options every scenario takes.
#pragma once

#include <span>

#include "options.h"
#include "pty_line.h"

namespace boxsim {

std::span<const OptionDef> commonOptions();

struct CommonSettings {
    LineSettings line;
    // At the end the box stays until the peer has read everything it sent, at most this long.
    Clock::duration linger{};
};

// Throws UsageError.
CommonSettings commonSettings(const OptionValues& values);

}  // namespace boxsim
