/*
 * Reads, edits and saves INI-style settings while keeping the file's own lines. A Profile holds
 * its text as lines, and every lookup or edit parses them on the fly with parseLine, so comments,
 * blank lines and unknown lines survive unchanged. loadProfile reads the whole file under a size
 * cap and records its origin. saveProfile refuses a file not read whole; otherwise it writes a
 * temporary file beside the symlink-resolved target, syncs it and renames it over.
 */
#include "platform/profile.h"

#include <atomic>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One pair of quotes around a whole value is not part of it: "..." or '...'.
std::string_view withoutEnclosingQuotes(std::string_view value)
{
    // Both ends must carry the same quote character. A value in double quotes loses them, while a
    // value that opens with ' and closes with " stays whole, as does a lone quote character.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// A file that was not read whole (unreadable or too large) keeps its content: saving over it
// would lose whatever it holds, [Ports] included.
bool mayReplace(ProfileOrigin origin)
{
    return origin == ProfileOrigin::missing || origin == ProfileOrigin::loaded;
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Case folding covers ASCII only: "Ports" and "PORTS" match, while bytes outside A-Z must be
// equal.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

bool breaksTheLine(std::string_view text)
{
    // The explicit length of 3 puts the NUL into the set, where a plain literal would stop before
    // it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

enum class LineKind { other, section, key };

struct ParsedLine {
    LineKind kind = LineKind::other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key lines only, trimmed
};

// Comments, blank lines and anything unparsable are "other": kept, never matched.
ParsedLine parseLine(std::string_view line)
{
    const std::string_view text = trimBlanks(line);
    // Only ';' opens a comment, so a line beginning with '#' that holds an '=' parses as a key.
    if (text.empty() || text.front() == ';')
        return {};
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return {};
        // Whatever follows the first ']' is ignored, so "[ Ports ] x" is the section Ports.
        return {LineKind::section, trimBlanks(text.substr(1, close - 1)), {}};
    }
    // The first '=' splits the line, so "a=b=c" is key a with value b=c. A line with no name
    // before its '=' is other.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return {};
    const std::string_view name = trimBlanks(text.substr(0, equals));
    if (name.empty())
        return {};
    return {LineKind::key, name, trimBlanks(text.substr(equals + 1))};
}

bool storableSection(std::string_view section)
{
    // A stored name must read back as the same section, so ']' and line breaks are refused.
    return !section.empty() && !breaksTheLine(section) && section.find(']') == std::string_view::npos;
}

bool storableKey(std::string_view key)
{
    // Each refused form would parse back as something else: an '=' would split the key, a leading
    // ';' makes a comment and a leading '[' makes a section.
    return !key.empty() && !breaksTheLine(key) && key.find('=') == std::string_view::npos &&
           key.front() != ';' && key.front() != '[';
}

std::vector<std::string> splitLines(std::string_view content)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        // A final line without '\n' is still taken, and a trailing '\n' adds no empty line, so
        // "a\n\n" gives "a" and one empty line.
        const std::size_t next = (end == std::string_view::npos) ? content.size() : end + 1;
        if (end == std::string_view::npos)
            end = content.size();
        // A CR is stripped only right before the LF or at the very end. CR LF files therefore load
        // as plain lines and are saved with LF alone.
        if (end > start && content[end - 1] == '\r')
            --end;
        lines.emplace_back(content.substr(start, end - start));
        start = next;
    }
    return lines;
}

// The whole file, or the reason it is not read.
ProfileOrigin readWholeFile(const std::string& path, std::string& content)
{
    // O_NONBLOCK: a FIFO put in the file's place must not hang the program on open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A missing file or folder is an ordinary missing profile, and any other open failure is
    // unreadable.
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? ProfileOrigin::missing : ProfileOrigin::unreadable;

    ProfileOrigin origin = ProfileOrigin::loaded;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        origin = ProfileOrigin::unreadable;
    } else if (std::size_t(info.st_size) > kMaxProfileBytes) {
        origin = ProfileOrigin::oversized;
    } else {
        // Read up to one byte past the cap: the file may grow after fstat.
        char chunk[64 * 1024];
        while (true) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                origin = ProfileOrigin::unreadable;
                break;
            }
            if (got == 0)
                break;
            content.append(chunk, std::size_t(got));
            if (content.size() > kMaxProfileBytes) {
                origin = ProfileOrigin::oversized;
                break;
            }
        }
    }
    ::close(fd);
    // Content is kept only after a whole read, so an oversized or failed read never yields a
    // partial profile.
    if (origin != ProfileOrigin::loaded)
        content.clear();
    return origin;
}

std::string folderOf(const std::string& path)
{
    // "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Where a write must land: a symbolic link (a settings file kept under a dotfiles folder,
// say) stays a link and its target gets the new content, even when the target is missing.
std::string followLinks(std::string path)
{
    // At most 16 hops are followed, and past that the path reached so far is returned as it is.
    for (int hop = 0; hop < 16; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        // st_size is the target's length. 255 covers links that report 0, and the extra byte
        // detects truncation.
        std::string target(std::size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        // A result that fills the whole buffer may be cut short, so the link is not followed
        // further.
        if (length <= 0 || std::size_t(length) >= target.size())
            return path;
        target.resize(std::size_t(length));
        // A relative target is resolved against the link's own folder: a link /a/b.ini to ../c.ini
        // gives /a/../c.ini.
        path = (target.front() == '/') ? target : folderOf(path) + "/" + target;
    }
    return path;
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p; new folders are private to the user, as configuration folders should be.
bool makeFolders(const std::string& folder)
{
    if (isFolder(folder))
        return true;
    // The search starts at index 1, so an absolute path does not try to create the empty prefix
    // before its first '/'.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        // EEXIST is tolerated here, and the final isFolder check catches a file that sits where a
        // folder should be.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isFolder(folder);
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

// A temporary file beside the target, opened exclusively so two writers never share one.
int createTemporary(const std::string& folder, const std::string& name, std::string& tempPath)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name starts with a dot and ends in .tmp.<pid>.<n>, where the process-wide counter
        // gives every call a new n.
        tempPath = folder + "/." + name + ".tmp." + std::to_string(::getpid()) + "." +
                   std::to_string(counter.fetch_add(1));
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        // Only a name clash is retried, and any other open error returns -1 at once.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: the rename is already done
        ::close(fd);
    }
}

} // namespace

Profile parseProfile(std::string_view text)
{
    Profile profile;
    // Text given directly is always taken as loaded, so it may be saved.
    profile.origin = ProfileOrigin::loaded;
    profile.lines = splitLines(text);
    return profile;
}

Profile loadProfile(const std::string& path)
{
    // An empty path returns a default Profile without touching the file system.
    if (path.empty())
        return {};
    std::string content;
    const ProfileOrigin origin = readWholeFile(path, content);
    Profile profile = parseProfile(content);
    // The origin from the read replaces loaded, so an unreadable or oversized file comes back
    // empty and marked as such.
    profile.origin = origin;
    return profile;
}

bool saveProfile(const Profile& profile, const std::string& path)
{
    if (!mayReplace(profile.origin) || path.empty())
        return false;
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);
    const std::string name = target.substr(target.rfind('/') + 1);  // npos + 1 == 0
    // A target ending in '/' has no file name and is refused.
    if (name.empty() || !makeFolders(folder))
        return false;

    // Only a regular file is replaced; the new one keeps its permissions.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // A directory, FIFO or device under the name is never replaced.
    if (exists && !S_ISREG(existing.st_mode))
        return false;

    std::string text;
    for (const std::string& line : profile.lines) {
        text += line;
        text += '\n';
    }

    std::string tempPath;
    const int fd = createTemporary(folder, name, tempPath);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, text);
    // The temporary file takes the old file's permission bits, while a new file keeps what open
    // gave it under the umask.
    if (ok && exists)
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    if (ok)
        ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    // rename replaces the target in one step, so a reader sees either the old file or the new one.
    // On any earlier failure the target is left alone and the temporary file is removed.
    if (ok)
        ok = ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

std::optional<std::string> findProfileValue(const Profile& profile, std::string_view section,
                                            std::string_view key)
{
    section = trimBlanks(section);
    key = trimBlanks(key);
    bool inSection = false;
    // Every section with a matching name is searched, so repeated sections act as one, and the
    // first matching key wins.
    for (const std::string& line : profile.lines) {
        const ParsedLine parsed = parseLine(line);
        if (parsed.kind == LineKind::section)
            inSection = sameName(parsed.name, section);
        else if (parsed.kind == LineKind::key && inSection && sameName(parsed.name, key))
            return std::string(withoutEnclosingQuotes(parsed.value));
    }
    return std::nullopt;
}

std::string profileString(const Profile& profile, std::string_view section, std::string_view key,
                          std::string_view fallback)
{
    std::optional<std::string> value = findProfileValue(profile, section, key);
    return value ? std::move(*value) : std::string(fallback);
}

std::optional<int32_t> parseProfileInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // A text such as "+", "" or "abc" gives no value.
    if (i >= text.size() || !isDigit(text[i]))
        return std::nullopt;

    // The negative bound is one larger, so "-2147483648" parses exactly, and the negated magnitude
    // fits in int32.
    const int64_t limit = negative ? -int64_t(INT32_MIN) : int64_t(INT32_MAX);
    int64_t magnitude = 0;
    // Reading stops at the first non-digit, so "42abc" gives 42, and "99999999999" saturates to
    // 2147483647.
    for (; i < text.size() && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit)
            magnitude = limit;  // saturate, and keep the bound so the next step cannot overflow
    }
    return int32_t(negative ? -magnitude : magnitude);
}

int32_t profileInt(const Profile& profile, std::string_view section, std::string_view key,
                   int32_t fallback)
{
    const std::optional<std::string> value = findProfileValue(profile, section, key);
    if (!value)
        return fallback;
    // A value that does not start with a number also falls back.
    return parseProfileInt(*value).value_or(fallback);
}

bool setProfileString(Profile& profile, std::string_view section, std::string_view key,
                      std::string_view value)
{
    section = trimBlanks(section);
    key = trimBlanks(key);
    if (!storableSection(section) || !storableKey(key) || breaksTheLine(value))
        return false;

    constexpr std::size_t none = std::size_t(-1);
    std::size_t insertAfter = none;  // last key line (or the header) of the first matching section
    bool inSection = false;
    bool firstSectionDone = false;
    for (std::size_t i = 0; i < profile.lines.size(); ++i) {
        const ParsedLine parsed = parseLine(profile.lines[i]);
        if (parsed.kind == LineKind::section) {
            // Once any header follows the first matching section, later repeats of it may still
            // have keys replaced but no longer move the insertion point.
            if (inSection)
                firstSectionDone = true;
            inSection = sameName(parsed.name, section);
            if (inSection && !firstSectionDone)
                insertAfter = i;
        } else if (parsed.kind == LineKind::key && inSection) {
            if (sameName(parsed.name, key)) {
                // The name keeps the file's spelling but loses its spacing and quotes: " Baud =
                // '9600' " becomes Baud= followed by the new value.
                std::string replaced = std::string(parsed.name) + "=" + std::string(value);
                profile.lines[i] = std::move(replaced);
                return true;
            }
            // Tracking the last key line, not the last line, keeps a new key ahead of any comments
            // or blanks that trail the section.
            if (!firstSectionDone)
                insertAfter = i;
        }
    }

    std::string line = std::string(key) + "=" + std::string(value);
    if (insertAfter != none) {
        profile.lines.insert(profile.lines.begin() + std::ptrdiff_t(insertAfter + 1), std::move(line));
        return true;
    }
    // With no such section, a blank separator is added unless the file is empty or already ends
    // blank, and then the header and the key follow.
    if (!profile.lines.empty() && !trimBlanks(profile.lines.back()).empty())
        profile.lines.emplace_back();
    std::string header = "[";
    header.append(section).append("]");
    profile.lines.push_back(std::move(header));
    profile.lines.push_back(std::move(line));
    return true;
}

bool removeProfileKey(Profile& profile, std::string_view section, std::string_view key)
{
    section = trimBlanks(section);
    key = trimBlanks(key);
    std::vector<std::string> kept;
    kept.reserve(profile.lines.size());
    bool inSection = false;
    // Every matching key in every matching section is dropped, and the other lines keep their
    // order.
    for (std::string& line : profile.lines) {
        const ParsedLine parsed = parseLine(line);
        if (parsed.kind == LineKind::section)
            inSection = sameName(parsed.name, section);
        else if (parsed.kind == LineKind::key && inSection && sameName(parsed.name, key))
            continue;
        kept.push_back(std::move(line));
    }
    const bool removed = kept.size() != profile.lines.size();
    profile.lines = std::move(kept);
    return removed;
}

std::string profileString(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback)
{
    return profileString(loadProfile(file), section, key, fallback);
}

int32_t profileInt(const std::string& file, std::string_view section, std::string_view key,
                   int32_t fallback)
{
    return profileInt(loadProfile(file), section, key, fallback);
}

bool writeProfileString(const std::string& file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value)
{
    Profile profile = loadProfile(file);
    // This is checked before any edit, so a file that was not read whole is left untouched, even
    // by a delete.
    if (!mayReplace(profile.origin))
        return false;
    // No value means the key is deleted rather than set.
    if (value) {
        if (!setProfileString(profile, section, key, *value))
            return false;
    } else if (!removeProfileKey(profile, section, key)) {
        return true;  // nothing to delete: the file stays as it is (or absent)
    }
    return saveProfile(profile, file);
}
