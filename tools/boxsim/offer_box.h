// The box offering a data block to the PC: it sends the offer, answers the PC's questions for
// its identity, the size, the data and the sum, and expects the PC's confirmation. Also plays
// offers the PC must not recognise.
#pragma once

#include "scenario.h"

namespace boxsim {

const Scenario& offerScenario();

}  // namespace boxsim
