// kestrel-boxsim: plays the box's side of the serial line on a pseudo-terminal.
// stdout: the slave's path on the first line, the verdict ("PASS ..." or "FAIL ...") on the
// last; progress goes to stderr. Exit code 0 PASS, 1 FAIL, 2 bad options.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common_options.h"
#include "outcome.h"
#include "progress_log.h"
#include "scenario.h"
#include "stop_signal.h"

using namespace boxsim;

namespace {

constexpr int kExitPass = 0;
constexpr int kExitFail = 1;
constexpr int kExitUsage = 2;

std::string usage() {
    std::string text =
        "usage: kestrel-boxsim --scenario NAME [options]\n"
        "Plays the box's side of the serial line on a pseudo-terminal. Prints the device path,\n"
        "then the verdict \"PASS ...\" or \"FAIL ...\" (exit code 0, 1; 2 for bad options).\n\n"
        "Options of every scenario:\n" +
        describeOptions(commonOptions());
    for (const Scenario& scenario : allScenarios()) {
        text += "\n--scenario " + std::string(scenario.name) + ": " +
                std::string(scenario.purpose) + "\n" + describeOptions(scenario.options);
    }
    return text;
}

struct Prepared {
    CommonSettings common;
    ScenarioRun run;
};

// Everything that can be wrong on the command line is found here, before a pseudo-terminal
// exists. Throws UsageError.
Prepared prepare(const std::vector<std::string_view>& args) {
    const std::string_view name = findOptionValue(args, "scenario");
    const Scenario* chosen = nullptr;
    for (const Scenario& scenario : allScenarios()) {
        if (scenario.name == name) chosen = &scenario;
    }
    if (chosen == nullptr) {
        throw UsageError(name.empty() ? "--scenario NAME is required"
                                      : "unknown scenario \"" + std::string(name) + "\"");
    }
    const std::span<const OptionDef> tables[] = {commonOptions(), chosen->options};
    const OptionValues values = parseOptions(args, tables);
    return {commonSettings(values), chosen->prepare(values)};
}

Verdict play(const ScenarioRun& run, PtyLine& line) {
    try {
        return run(line);
    } catch (const BoxFailure& failure) {
        return {false, failure.what()};
    } catch (const Terminated&) {
        return {false, "terminated"};
    } catch (const std::exception& error) {
        return {false, std::string("box error: ") + error.what()};
    }
}

void printLine(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (const std::string_view arg : args) {
        if (arg == "--help") {
            std::fputs(usage().c_str(), stdout);
            return kExitPass;
        }
    }
    Prepared prepared;
    try {
        prepared = prepare(args);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kestrel-boxsim: %s\n\n%s", error.what(), usage().c_str());
        return kExitUsage;
    }

    std::optional<PtyLine> line;
    try {
        line.emplace(prepared.common.line, openStopSignal());
    } catch (const std::system_error& error) {
        printLine(std::string("FAIL cannot open a pseudo-terminal: ") + error.what());
        return kExitFail;
    }
    printLine(line->slavePath());

    const Verdict verdict = play(prepared.run, *line);
    logProgress(verdict.passed ? "done" : "failing: " + verdict.text);
    line->waitUntilPeerHasRead(prepared.common.linger);
    printLine((verdict.passed ? "PASS " : "FAIL ") + verdict.text);
    return verdict.passed ? kExitPass : kExitFail;
}
