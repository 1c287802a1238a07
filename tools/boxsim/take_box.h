// The box taking a data file from the PC: it answers the PC's offer with its request, asks for
// the identity, the size, the data and the sum, checks them and confirms with "s:done!".
#pragma once

#include "scenario.h"

namespace boxsim {

const Scenario& takeScenario();

}  // namespace boxsim
