// The box's console: a banner and a text, once, several times or without end, optionally
// echoing what the peer types.
#pragma once

#include "scenario.h"

namespace boxsim {

const Scenario& consoleScenario();

}  // namespace boxsim
