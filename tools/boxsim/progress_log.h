// Human-readable progress on stderr; stdout carries only the device path and the verdict.
#pragma once

#include <string_view>

namespace boxsim {

// Writes "BOXSIM <text>" and a line end to stderr.
void logProgress(std::string_view text);

}  // namespace boxsim
