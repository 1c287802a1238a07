// The box's side of a sector download: waits for the mode string, announces the image with the
// start line, asks for each sector with a sector line, checks every sector and its sum, and
// ends with the stop line.
#pragma once

#include "scenario.h"

namespace boxsim {

const Scenario& downloadScenario();

}  // namespace boxsim
