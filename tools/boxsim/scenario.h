// A scenario is one part the box can play. Each lives in a file of its own and is listed in
// scenarios.cpp; main knows them only through this record.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "options.h"
#include "outcome.h"
#include "pty_line.h"

namespace boxsim {

// Plays the scenario on the line and returns the verdict; may throw BoxFailure or Terminated,
// which main turns into FAIL verdicts.
using ScenarioRun = std::function<Verdict(PtyLine&)>;

struct Scenario {
    std::string_view name;
    std::string_view purpose;
    std::span<const OptionDef> options;
    // Checks the scenario's options and loads its files before any pseudo-terminal exists, so
    // a bad command line ends with usage and nothing on stdout. Throws UsageError.
    ScenarioRun (*prepare)(const OptionValues& values);
};

std::span<const Scenario> allScenarios();

}  // namespace boxsim
