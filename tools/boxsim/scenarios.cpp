#include "console_box.h"
#include "download_box.h"
#include "scenario.h"

namespace boxsim {

std::span<const Scenario> allScenarios() {
    static const Scenario scenarios[] = {consoleScenario(), downloadScenario()};
    return scenarios;
}

}  // namespace boxsim
