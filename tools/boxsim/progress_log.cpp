#include "progress_log.h"

#include <cstdio>
#include <string>

namespace boxsim {

void logProgress(std::string_view text) {
    // One write per line, so lines of concurrent writers to the same stderr stay whole.
    std::string line = "BOXSIM ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace boxsim
