#include "console_box.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "byte_text.h"
#include "common_options.h"
#include "line_waits.h"
#include "progress_log.h"

namespace boxsim {

namespace {

constexpr OptionDef kConsoleOptions[] = {
    {"text", "STRING", "text to send (C escapes \\r \\n \\t \\e \\xHH)"},
    {"banner", "STRING",
     "sent once before the text (default \"BOXSIM console\\r\\n\"; '' for none)"},
    {"repeat", "N", "send the text N times (default 1); 0 = until stopped"},
    {"echo", "", "send back every byte received, also for --linger seconds after the text"},
    {"wait-for", "STRING", "send nothing until these bytes arrive (C escapes)"},
};

struct ConsolePlan {
    std::string banner;
    std::string text;
    std::uint64_t repeat = 1;  // 0: until stopped
    bool echo = false;
    std::optional<std::string> waitFor;
    Clock::duration linger{};
};

// Takes what the peer has sent so far without waiting: echoes it or drops it, so a peer that
// types while the box talks is never blocked by a full queue.
void serveInput(PtyLine& line, const ConsolePlan& plan, Clock::time_point until) {
    std::array<std::uint8_t, 1024> chunk{};
    while (const std::size_t got = line.read(chunk, until)) {
        if (plan.echo) line.write(std::span(chunk).first(got));
    }
}

std::string sentSummary(std::uint64_t bytes, std::uint64_t texts) {
    return "console: sent " + std::to_string(bytes) + " bytes, the text " +
           (texts == 1 ? std::string("once") : std::to_string(texts) + " times");
}

Verdict playConsole(PtyLine& line, const ConsolePlan& plan) {
    if (plan.waitFor) {
        logProgress("waiting for \"" + escapeC(*plan.waitFor) + "\"");
        waitForBytes(line, *plan.waitFor, "\"" + escapeC(*plan.waitFor) + "\"");
    }
    line.write(plan.banner);
    std::uint64_t sent = plan.banner.size();
    std::uint64_t texts = 0;
    try {
        while (plan.repeat == 0 || texts < plan.repeat) {
            line.write(plan.text);
            sent += plan.text.size();
            ++texts;
            serveInput(line, plan, Clock::now());
        }
    } catch (const Terminated&) {
        // A stop before the last text went out cuts the run short; after it, or in an
        // endless run, the box has done its part.
        if (plan.repeat != 0 && texts < plan.repeat) throw;
        if (plan.repeat != 0) return {true, sentSummary(sent, texts)};
        return {true, sentSummary(sent, texts) + " until stopped"};
    }
    logProgress(sentSummary(sent, texts));
    if (plan.echo) {
        // Everything was sent; a stop now cuts only the courtesy time short.
        try {
            serveInput(line, plan, deadlineAfter(plan.linger));
        } catch (const Terminated&) {
        }
    }
    return {true, sentSummary(sent, texts)};
}

ScenarioRun prepareConsole(const OptionValues& values) {
    ConsolePlan plan;
    plan.text = escapedOption(values, "text", "");
    plan.banner = escapedOption(values, "banner", "BOXSIM console\\r\\n");
    plan.repeat = unsignedOption(values, "repeat", 1, UINT32_MAX);
    plan.echo = hasOption(values, "echo");
    if (hasOption(values, "wait-for")) plan.waitFor = escapedOption(values, "wait-for", "");
    plan.linger = commonSettings(values).linger;
    if (plan.repeat == 0 && plan.text.empty()) {
        throw UsageError("--repeat 0 needs a --text to repeat");
    }
    return [plan](PtyLine& line) { return playConsole(line, plan); };
}

}  // namespace

const Scenario& consoleScenario() {
    static const Scenario scenario{"console", "print a banner and a text, optionally echo",
                                   kConsoleOptions, prepareConsole};
    return scenario;
}

}  // namespace boxsim
