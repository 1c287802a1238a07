// Waits on the peer's bytes that more than one scenario needs.
#pragma once

#include <string_view>

#include "deadline.h"
#include "pty_line.h"

namespace boxsim {

// Reads until `pattern` has arrived as a run of consecutive bytes; whatever comes before it
// (console junk, keys typed by hand) and after it in the same read is ignored. Throws
// BoxFailure("timed out waiting for <what>") when the peer timeout passes first, counted
// from the call: junk that keeps coming must not keep the box waiting for ever.
void waitForBytes(PtyLine& line, std::string_view pattern, std::string_view what);

// Fails when anything arrives within `window` (a window of zero looks only at what is there
// already). The reason is `complaint` followed by the number of bytes and the first of them.
void expectSilence(PtyLine& line, Clock::duration window, std::string_view complaint);

}  // namespace boxsim
