/*
 * Turns argv-style arguments into a map from option name to raw string, accepting only names found
 * in the given OptionDef tables. Typed readers then convert single entries on demand and report
 * bad values with the option name and the value as written. findOptionValue reads the raw
 * arguments without any table, so main can pick a scenario, and with it a table, before the full
 * parse. describeOptions renders a table for the help text.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "byte_text.h"
#include "outcome.h"

namespace boxsim {

namespace {

// Tables are searched in order, so a name defined in two tables takes the definition from the
// first one.
const OptionDef* findDef(std::span<const std::span<const OptionDef>> tables,
                           std::string_view name) {
    for (const auto table : tables) {
        for (const auto& def : table) {
            if (def.name == name) return &def;
        }
    }
    return nullptr;
}

// The transparent comparator lets find take a string_view without building a std::string.
const std::string* valueOf(const OptionValues& values, std::string_view name) {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

// For example: --size "abc": expected a number from 0 to 99999999.
UsageError badValue(std::string_view name, const std::string& value, std::string_view wanted) {
    return UsageError("--" + std::string(name) + " \"" + value + "\": expected " +
                      std::string(wanted));
}

}  // namespace

// No positional arguments exist, and "--" alone is rejected. A valued option takes the next
// argument as is, even one starting with "--". An inline "--name=" gives an empty value. A
// repeated option overwrites the earlier one in the map.
OptionValues parseOptions(std::span<const std::string_view> args,
                          std::span<const std::span<const OptionDef>> tables) {
    OptionValues values;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!arg.starts_with("--") || arg.size() == 2) {
            throw UsageError("unexpected argument \"" + std::string(arg) + "\"");
        }
        std::string_view name = arg.substr(2);
        std::string_view inlineValue;
        // The split happens at the first '=': "--wait-for=a=b" gives the name wait-for and the
        // value "a=b".
        const auto equals = name.find('=');
        const bool hasInlineValue = equals != std::string_view::npos;
        if (hasInlineValue) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const OptionDef* def = findDef(tables, name);
        if (def == nullptr) {
            throw UsageError("unknown option --" + std::string(name));
        }
        if (def->valueName.empty()) {
            if (hasInlineValue) {
                throw UsageError("--" + std::string(name) + " takes no value");
            }
            values[std::string(name)] = "";
        } else if (hasInlineValue) {
            values[std::string(name)] = std::string(inlineValue);
        } else if (i + 1 < args.size()) {
            values[std::string(name)] = std::string(args[++i]);
        } else {
            throw UsageError("--" + std::string(name) + " needs a value (" +
                             std::string(def->valueName) + ")");
        }
    }
    return values;
}

// Returns the first occurrence, in either form. A bare "--name" as the last argument, or no such
// option at all, gives an empty view, which prepare reports as a missing scenario.
std::string_view findOptionValue(std::span<const std::string_view> args, std::string_view name) {
    const std::string option = "--" + std::string(name);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == option && i + 1 < args.size()) return args[i + 1];
        if (args[i].starts_with(option + "=")) return args[i].substr(option.size() + 1);
    }
    return {};
}

bool hasOption(const OptionValues& values, std::string_view name) {
    return valueOf(values, name) != nullptr;
}

// "0x" with no digits fails the digit check. "0xDA" gives 218, and --lead 256 fails against max
// 0xFF.
std::uint64_t unsignedOption(const OptionValues& values, std::string_view name,
                             std::uint64_t fallback, std::uint64_t max) {
    const std::string* value = valueOf(values, name);
    if (value == nullptr) return fallback;
    const bool hex = value->starts_with("0x") || value->starts_with("0X");
    const std::string digits = hex ? value->substr(2) : *value;
    const std::string wanted = "a number from 0 to " + std::to_string(max);
    // strtoull would take a sign or leading blanks; a count on a command line has neither.
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) {
        throw badValue(name, *value, wanted);
    }
    // strtoull sets errno only on failure, so an old ERANGE left in errno would reject a valid
    // number.
    errno = 0;
    const unsigned long long number = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || number > max) {
        throw badValue(name, *value, wanted);
    }
    return number;
}

// strtod also takes forms such as "1e-3" or the leading blanks it skips. An empty value is
// rejected explicitly, because strtod parses it as 0 with end already at the terminator. "inf" and
// "nan" fail isfinite.
Clock::duration secondsOption(const OptionValues& values, std::string_view name,
                              Clock::duration fallback) {
    const std::string* value = valueOf(values, name);
    if (value == nullptr) return fallback;
    char* end = nullptr;
    const double seconds = std::strtod(value->c_str(), &end);
    // A million seconds is far beyond any wait worth asking for and keeps the sum with "now" safe.
    if (value->empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6) {
        throw badValue(name, *value, "seconds from 0 to 1000000");
    }
    // duration_cast truncates any fraction finer than the clock's tick.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The fallback goes through unescapeC too, so callers write it with C escapes.
std::string escapedOption(const OptionValues& values, std::string_view name,
                          std::string_view fallback) {
    const std::string* value = valueOf(values, name);
    return unescapeC(value == nullptr ? fallback : std::string_view(*value));
}

std::string textOption(const OptionValues& values, std::string_view name,
                       std::string_view fallback) {
    const std::string* value = valueOf(values, name);
    return value == nullptr ? std::string(fallback) : *value;
}

// The left column is padded to 24 characters: "  --wait-for STRING" is 19 long and gets 5 blanks.
// A longer left part is followed by two blanks instead.
std::string describeOptions(std::span<const OptionDef> table) {
    std::string text;
    for (const auto& def : table) {
        std::string left = "  --";
        left.append(def.name);
        if (!def.valueName.empty()) left += " " + std::string(def.valueName);
        if (left.size() < 24) left.resize(24, ' ');
        else left += "  ";
        text += left + std::string(def.help) + "\n";
    }
    return text;
}

}  // namespace boxsim
