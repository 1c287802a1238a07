// The settings file: a small "[Section]" / "key=value" text file with the classic
// private-profile rules.
//  - Section and key names compare case-blind (ASCII); a rewrite keeps the file's spelling.
//  - Blanks (space, tab) around names and values are trimmed on reading, and one pair of
//    quotes around a whole value ("..." or '...') is dropped; values are otherwise stored
//    verbatim: no escaping.
//  - Every other line (comments starting with ';', blank lines, unknown sections and keys,
//    junk or binary lines) is kept as it is, in its place; lines we cannot parse are ignored.
//  - The first occurrence of a key wins, in file order, among the sections of that name.
//  - CR LF line ends are accepted; a saved file uses LF.
// Reading never fails visibly: a missing, unreadable or oversized file reads as empty and
// every lookup gives its fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A settings file larger than this is not read (a runaway or foreign file). It reads as
// empty, and a save is refused: it may still hold the technician's [Ports].
inline constexpr std::size_t kMaxProfileBytes = 1024 * 1024;

enum class ProfileOrigin {
    missing,     // no file: an empty profile, a save creates it
    loaded,      // read completely
    oversized,   // larger than kMaxProfileBytes: read as empty, and a save is refused
    unreadable,  // exists but could not be read (permissions, a directory, a device, an I/O
                 // error): read as empty, and a save is refused so its content is not lost
};

// The file's lines in order, without their line ends.
struct Profile {
    std::vector<std::string> lines;
    ProfileOrigin origin = ProfileOrigin::missing;
};

Profile loadProfile(const std::string& path);

// The profile that a file of this content reads as (origin: loaded); loadProfile's reading of
// the bytes, for callers that hold the text already.
Profile parseProfile(std::string_view text);

// Writes the profile to a temporary file in the same folder, flushes it to disk and renames
// it over `path`, so a crash leaves either the old or the new file, never half of one.
// Creates the folder when missing (mkdir -p, mode 0700). A symbolic link is followed and its
// target replaced. False when anything failed or the profile came from a file that was not
// read whole (unreadable or oversized).
bool saveProfile(const Profile& profile, const std::string& path);

// The trimmed value; nullopt when the key is absent. A present but empty key gives "".
std::optional<std::string> findProfileValue(const Profile& profile, std::string_view section,
                                            std::string_view key);

std::string profileString(const Profile& profile, std::string_view section, std::string_view key,
                          std::string_view fallback);

// The value's text, after leading blanks, read as an optional sign and the decimal digits that
// follow ("12abc" -> 12, "0x1F" -> 0). No digit gives the fallback. Values beyond the int32_t
// range saturate to INT32_MIN / INT32_MAX.
int32_t profileInt(const Profile& profile, std::string_view section, std::string_view key,
                   int32_t fallback);

// The integer reading of one text, as above; exposed for callers that hold the text already.
std::optional<int32_t> parseProfileInt(std::string_view text);

// Replaces the first occurrence of the key (keeping its spelling) or adds it at the end of
// the first section of that name; a missing section is appended to the file. False, and the
// profile unchanged, when the text cannot be stored as one line: a line break or NUL anywhere,
// an empty name, a ']' in the section name, a '=' in the key or a key starting with ';' or '['.
bool setProfileString(Profile& profile, std::string_view section, std::string_view key,
                      std::string_view value);

// Removes every occurrence of the key from the sections of that name, so a later duplicate
// cannot show through. True when a line was removed.
bool removeProfileKey(Profile& profile, std::string_view section, std::string_view key);

// One-key forms: each reads the file, and a write saves it at once.
std::string profileString(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback);
int32_t profileInt(const std::string& file, std::string_view section, std::string_view key,
                   int32_t fallback);

// No value (nullopt) deletes the key; deleting a key that is not there leaves the file alone.
bool writeProfileString(const std::string& file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value);
