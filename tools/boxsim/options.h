// Command-line options: each scenario declares its own table, main adds the common ones.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deadline.h"

namespace boxsim {

struct OptionDef {
    std::string_view name;       // without the leading "--"
    std::string_view valueName;  // empty for a flag
    std::string_view help;
};

// The options given, by name; a flag maps to an empty value. The last of repeated options wins.
using OptionValues = std::map<std::string, std::string, std::less<>>;

// Accepts "--name value", "--name=value" and "--flag"; throws UsageError for anything not in
// one of the tables, a missing value or a value given to a flag.
OptionValues parseOptions(std::span<const std::string_view> args,
                          std::span<const std::span<const OptionDef>> tables);

// The value of "--name" as written, without looking at any other option.
std::string_view findOptionValue(std::span<const std::string_view> args, std::string_view name);

// Typed readers; each throws UsageError naming the option when its value does not fit.
bool hasOption(const OptionValues& values, std::string_view name);
// Decimal, or hex after "0x".
std::uint64_t unsignedOption(const OptionValues& values, std::string_view name,
                             std::uint64_t fallback, std::uint64_t max);
// Seconds, fractions allowed; 0 is a valid length.
Clock::duration secondsOption(const OptionValues& values, std::string_view name,
                              Clock::duration fallback);
// The value with its C escapes interpreted.
std::string escapedOption(const OptionValues& values, std::string_view name,
                          std::string_view fallback);
std::string textOption(const OptionValues& values, std::string_view name,
                       std::string_view fallback);

// One line per option: "  --name VALUE   help".
std::string describeOptions(std::span<const OptionDef> table);

}  // namespace boxsim
