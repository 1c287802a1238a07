/*
 * Builds the table of every scenario once, on the first call, and hands out a view of that static
 * array.
 */
#include "console_box.h"
#include "download_box.h"
#include "offer_box.h"
#include "scenario.h"
#include "take_box.h"

namespace boxsim {

std::span<const Scenario> allScenarios() {
    static const Scenario scenarios[] = {consoleScenario(), downloadScenario(),
                                         offerScenario(), takeScenario()};
    return scenarios;
}

}  // namespace boxsim
