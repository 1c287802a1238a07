// The settings-file reader against any file content, with a lookup, a write and a removal of
// a key the input names. The input is "section|key|value" up to its first line end, then the
// file. A stored value reads back (trimmed), survives saving and reading the file again, and a
// refused write leaves the profile as it was.
#include "fuzz_input.h"
#include "platform/profile.h"

#include <string>
#include <string_view>

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The next field of the query, up to the next '|' or its end.
std::string_view field(std::string_view& query)
{
    const size_t bar = query.find('|');
    const std::string_view part = query.substr(0, bar);
    query.remove_prefix(bar == std::string_view::npos ? query.size() : bar + 1);
    return part;
}

// The file a save writes.
std::string fileText(const Profile& profile)
{
    std::string text;
    for (const std::string& line : profile.lines)
        text += line + '\n';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    std::string_view query = input.substr(0, lineEnd);
    const std::string_view content =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    // Own copies, so the sanitizer sees any read past their ends.
    const std::string section(field(query));
    const std::string key(field(query));
    const std::string value(query);
    const std::string file(content);

    Profile profile = parseProfile(file);
    FUZZ_REQUIRE(profile.origin == ProfileOrigin::loaded);
    FUZZ_REQUIRE(profile.lines.size() <= file.size());
    for (const std::string& line : profile.lines)
        FUZZ_REQUIRE(line.find('\n') == std::string::npos);

    const std::optional<std::string> found = findProfileValue(profile, section, key);
    const std::string fallback = "\x01 no such key";
    FUZZ_REQUIRE(profileString(profile, section, key, fallback) == found.value_or(fallback));
    const int32_t number = profileInt(profile, section, key, 0x5eed);
    if (found)
        FUZZ_REQUIRE(number == parseProfileInt(*found).value_or(0x5eed));
    else
        FUZZ_REQUIRE(number == 0x5eed);

    const std::vector<std::string> before = profile.lines;
    if (!setProfileString(profile, section, key, value)) {
        FUZZ_REQUIRE(profile.lines == before);
        return 0;
    }
    const std::optional<std::string> stored = findProfileValue(profile, section, key);
    FUZZ_REQUIRE(stored && *stored == trimmed(value));
    const Profile reread = parseProfile(fileText(profile));
    FUZZ_REQUIRE(findProfileValue(reread, section, key) == stored);

    FUZZ_REQUIRE(removeProfileKey(profile, section, key));
    FUZZ_REQUIRE(!findProfileValue(profile, section, key));
    return 0;
}
