/*
 * Tests the INI-style settings store: integers and strings read by section and key with case-blind
 * names, and one-key rewrites that leave every other byte as it was. It also covers where new keys
 * and sections go, deleting keys, and batch edits through a loaded Profile that is saved once. It
 * checks that text which would break the line structure is refused, that an oversized or
 * non-regular file is left alone, and that permissions and symbolic links survive a save. Finally
 * it covers the settings path built from XDG_CONFIG_HOME or HOME, and serial device paths with
 * command-line overrides. ProfileFile gives each test a fresh temporary folder, and ScopedEnv
 * restores every environment variable it touches.
 */
#include "platform/profile.h"
#include "platform/settings_location.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every test works in its own folder under /tmp, removed afterwards.
class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable array, not a
        // literal; the folder it creates is unique.
        char pattern[] = "/tmp/kestrel-profile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/kestrel.ini";
    }
    void TearDown() override
    {
        // The error_code overload keeps TearDown from throwing when removal fails.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static void put(const std::string& path, const std::string& bytes)
    {
        // Binary mode and trunc write the bytes exactly, NULs included, and drop any older
        // contents.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        // Copying the whole stream buffer reads every byte, NULs and line ends unchanged, so tests
        // can compare files exactly.
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Only the settings file itself: no temporary file may be left behind by a save.
    std::vector<std::string> folderEntries() const
    {
        // Directory order is unspecified; callers only compare against a one-entry list.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string folder;
    std::string file;
};

// Sets or unsets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is taken before the change; the optional tells an unset variable apart
        // from an empty one.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // literal.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST_F(ProfileFile, IntegerReadingTakesSignAndLeadingDigitsOnly)
{
    // Returned whenever no digit can be read.
    constexpr int32_t fallback = -99;
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Leading blanks are skipped, one optional sign is taken, then digits up to the first
    // non-digit; values out of range clamp to INT32_MAX or INT32_MIN. "- 5" fails because a blank
    // follows the sign.
    const Case cases[] = {
        {" 42", 42},
        {"\t17  ", 17},
        {"-7", -7},
        {"+3", 3},
        {"-0", 0},
        {"12abc", 12},
        {"0x1F", 0},  // no hex: the digits stop at 'x'
        {"abc", fallback},
        {"", fallback},
        {"+", fallback},
        {"- 5", fallback},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
    };
    // All cases go into one section as Key0, Key1, …, so one file serves every case, and index i
    // ties each key to its row.
    std::string text = "[Settings]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "Key" + std::to_string(i) + "=" + cases[i].text + "\n";
    put(file, text);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string("value \"") + cases[i].text + "\"");
        EXPECT_EQ(profileInt(file, "Settings", "Key" + std::to_string(i), fallback), cases[i].expected);
    }
    // A missing key and a key that exists only in another section both give the fallback.
    EXPECT_EQ(profileInt(file, "Settings", "Absent", fallback), fallback);
    EXPECT_EQ(profileInt(file, "Other", "Key0", fallback), fallback);
}

TEST_F(ProfileFile, NamesMatchCaseBlindAndKeepTheFileSpelling)
{
    put(file, "[SeTTings]\nWinLeft0 = 100\nRecentFile1=/srv/Image.BIN\n");

    // Section and key match regardless of case, and the blanks around '=' are trimmed.
    EXPECT_EQ(profileInt(file, "settings", "WINLEFT0", 0), 100);
    EXPECT_EQ(profileString(file, "SETTINGS", "recentfile1", ""), "/srv/Image.BIN");  // value case kept

    // The rewrite keeps the file's own spelling of the section and key, and writes key=value
    // without blanks.
    ASSERT_TRUE(writeProfileString(file, "SETTINGS", "winleft0", "7"));
    EXPECT_EQ(get(file), "[SeTTings]\nWinLeft0=7\nRecentFile1=/srv/Image.BIN\n");
}

TEST_F(ProfileFile, WriteLeavesEveryOtherLineByteForByte)
{
    // Holds comments, a blank line, a line with no '=', a value padded with blanks, and an 11-byte
    // binary line. The explicit length keeps its NUL and the bytes after it, which a plain char
    // pointer would cut off.
    const std::string before =
        "; Kestrel settings\n"
        "\n"
        "[Other]\n"
        "Foo = bar baz \n"
        "junk line without equals\n"
        "[Settings]\n"
        "; window\n"
        "WinLeft0=100\n"
        "Unknown=  x  \n"
        + std::string("\x01\x02\0binary\xff\n", 11) +
        "\n"
        "; the ports follow\n"
        "[Ports]\n"
        "Com1=/dev/ttyUSB0\n";
    put(file, before);

    ASSERT_TRUE(writeProfileString(file, "Settings", "WinLeft0", "3"));
    // A new key lands right after Unknown=, ahead of the binary line, the blank line and the
    // comment that still belong to [Settings].
    ASSERT_TRUE(writeProfileString(file, "Settings", "WinTop0", "5"));

    const std::string after =
        "; Kestrel settings\n"
        "\n"
        "[Other]\n"
        "Foo = bar baz \n"
        "junk line without equals\n"
        "[Settings]\n"
        "; window\n"
        "WinLeft0=3\n"
        "Unknown=  x  \n"
        "WinTop0=5\n"  // in its section, not at the end of the file
        + std::string("\x01\x02\0binary\xff\n", 11) +
        "\n"
        "; the ports follow\n"
        "[Ports]\n"
        "Com1=/dev/ttyUSB0\n";
    EXPECT_EQ(get(file), after);
    // Reading trims the blanks around a value but keeps the inner ones.
    EXPECT_EQ(profileString(file, "Other", "Foo", ""), "bar baz");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"kestrel.ini"});
}

TEST_F(ProfileFile, NewSectionIsAppendedAfterTheLastLine)
{
    put(file, "[Ports]\nCom1=/dev/ttyUSB0");  // no final line end

    ASSERT_TRUE(writeProfileString(file, "Settings", "Port", "2"));
    // The missing final line end is added, then a blank line and the new section header.
    EXPECT_EQ(get(file), "[Ports]\nCom1=/dev/ttyUSB0\n\n[Settings]\nPort=2\n");

    // An empty section gets its key right after the header.
    put(file, "[Settings]\n[Ports]\n");
    // With no key lines, the key goes straight after the header, before the next section.
    ASSERT_TRUE(writeProfileString(file, "settings", "Port", "1"));
    EXPECT_EQ(get(file), "[Settings]\nPort=1\n[Ports]\n");
}

TEST_F(ProfileFile, DeletingAKeyRemovesEveryCopyAndNothingElse)
{
    // [Settings] and [settings] are the same section under the case-blind rule, so deletion
    // removes from both; [Other] is a different section and keeps its copy.
    put(file, "[Settings]\nRecentFile1=a\nRecentFile2=b\n; keep\n[settings]\nrecentfile2=c\n[Other]\nRecentFile2=d\n");

    ASSERT_TRUE(writeProfileString(file, "Settings", "RecentFile2", std::nullopt));
    EXPECT_EQ(get(file), "[Settings]\nRecentFile1=a\n; keep\n[settings]\n[Other]\nRecentFile2=d\n");
    EXPECT_EQ(profileString(file, "Settings", "RecentFile2", "none"), "none");

    // Deleting what is not there changes nothing and creates no file.
    const std::string absent = folder + "/absent.ini";
    // Deleting from a missing file counts as success.
    EXPECT_TRUE(writeProfileString(absent, "Settings", "RecentFile9", std::nullopt));
    EXPECT_FALSE(fs::exists(absent));
}

TEST_F(ProfileFile, FirstOccurrenceWinsAndIsTheOneRewritten)
{
    // Reading takes the first matching line across all copies of the section, yet keys that appear
    // only in a later copy are still found.
    put(file, "[Other]\nk=0\n[Settings]\nk=1\nK=2\n[settings]\nk=3\nonlyLater=4\n");

    EXPECT_EQ(profileInt(file, "Settings", "k", -1), 1);
    EXPECT_EQ(profileInt(file, "Settings", "onlyLater", -1), 4);  // a repeated section still counts

    // K matches the first "k=1" case-blind and rewrites that line, keeping its lower-case
    // spelling; K=2 stays as it was.
    ASSERT_TRUE(writeProfileString(file, "Settings", "K", "9"));
    EXPECT_EQ(get(file), "[Other]\nk=0\n[Settings]\nk=9\nK=2\n[settings]\nk=3\nonlyLater=4\n");

    // A new key goes to the first section of that name.
    ASSERT_TRUE(writeProfileString(file, "Settings", "New", "5"));
    EXPECT_EQ(get(file), "[Other]\nk=0\n[Settings]\nk=9\nK=2\nNew=5\n[settings]\nk=3\nonlyLater=4\n");
}

TEST_F(ProfileFile, AcceptsCrLfAndWritesLf)
{
    // CR LF line ends are accepted: the CR is not part of the value.
    put(file, "[Settings]\r\nWinLeft0=12\r\nName = some value \r\n\r\n");

    EXPECT_EQ(profileInt(file, "Settings", "WinLeft0", 0), 12);
    EXPECT_EQ(profileString(file, "Settings", "Name", ""), "some value");

    ASSERT_TRUE(writeProfileString(file, "Settings", "WinLeft0", "13"));
    // Every untouched line is also written back with LF, so the whole file loses its CRs.
    EXPECT_EQ(get(file), "[Settings]\nWinLeft0=13\nName = some value \n\n");
}

TEST_F(ProfileFile, MissingFileGivesFallbacksAndAWriteCreatesItsFolder)
{
    // Neither the file nor its two parent folders exist yet.
    const std::string nested = folder + "/config/kestrel/kestrel.ini";
    EXPECT_EQ(profileInt(nested, "Settings", "AlwaysOnTop", 0), 0);
    EXPECT_EQ(profileString(nested, "Settings", "RecentFile1", "x"), "x");
    // loadProfile reports why it is empty: here the file is missing.
    EXPECT_EQ(loadProfile(nested).origin, ProfileOrigin::missing);

    // The write creates the missing folders as well as the file.
    ASSERT_TRUE(writeProfileString(nested, "Settings", "AlwaysOnTop", "1"));
    EXPECT_EQ(get(nested), "[Settings]\nAlwaysOnTop=1\n");
    EXPECT_EQ(profileInt(nested, "settings", "alwaysontop", 0), 1);
}

TEST_F(ProfileFile, BatchWriteReadsAndSavesOnce)
{
    put(file, "[Settings]\nRecentFile1=/a.bin\nRecentFile2=/b.bin\n");
    // The Profile holds the file in memory; set and remove change only that copy until
    // saveProfile.
    Profile profile = loadProfile(file);
    ASSERT_EQ(profile.origin, ProfileOrigin::loaded);

    EXPECT_TRUE(setProfileString(profile, "Settings", "iCountry", "82"));
    EXPECT_TRUE(setProfileString(profile, "Settings", "RecentFile1", "/c.bin"));
    EXPECT_TRUE(removeProfileKey(profile, "Settings", "RecentFile2"));
    // Gives false when there was no such key to remove.
    EXPECT_FALSE(removeProfileKey(profile, "Settings", "RecentFile3"));
    EXPECT_EQ(get(file), "[Settings]\nRecentFile1=/a.bin\nRecentFile2=/b.bin\n");  // not saved yet

    ASSERT_TRUE(saveProfile(profile, file));
    // The saved file has RecentFile1 replaced in place, RecentFile2 gone, and iCountry added after
    // the last key of the section.
    EXPECT_EQ(get(file), "[Settings]\nRecentFile1=/c.bin\niCountry=82\n");
}

TEST_F(ProfileFile, RefusesTextThatWouldBreakTheLineStructure)
{
    const std::string before = "[Settings]\nRecentFile1=/a.bin\n";
    put(file, before);
    struct Case {
        std::string section, key, value;
    };
    // Each case would add or split a line: a CR, LF or NUL in a value; '=', ';', '[' or only
    // blanks in a key; ']' in the section, or an empty section.
    const Case cases[] = {
        {"Settings", "RecentFile1", "/a\nInjected=1"},
        {"Settings", "RecentFile1", "/a\rb"},
        {"Settings", "RecentFile1", std::string("/a\0b", 4)},
        {"Settings", "Key=Sneaky", "1"},
        {"Settings", ";Comment", "1"},
        {"Settings", "[Section]", "1"},
        {"Settings", "  ", "1"},
        {"Set]tings", "Key", "1"},
        {"", "Key", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + " / " + c.key);
        EXPECT_FALSE(writeProfileString(file, c.section, c.key, c.value));
    }
    // Every refused write leaves the file byte for byte as it was.
    EXPECT_EQ(get(file), before);
}

TEST_F(ProfileFile, HostileContentNeverCrashes)
{
    // Binary junk with NUL bytes, brackets and equal signs is kept and ignored.
    std::string junk;
    for (int i = 0; i < 4096; ++i) {
        // 37 shares no factor with 256, so every 256 steps cover every byte value, NUL included;
        // for example, i=0 gives 11 and i=1 gives 48.
        const char c = char((i * 37 + 11) % 256);
        // CR bytes become LF, since line-end handling would change a CR and break the
        // byte-for-byte prefix check below.
        junk += (c == '\r') ? '\n' : c;
    }
    junk += '\n';
    put(file, junk);
    EXPECT_EQ(profileInt(file, "Settings", "WinLeft0", 100), 100);
    ASSERT_TRUE(writeProfileString(file, "Settings", "WinLeft0", "5"));
    // The junk is kept unchanged at the start; the new section and key are added after it.
    EXPECT_EQ(get(file).substr(0, junk.size()), junk);
    EXPECT_EQ(profileInt(file, "Settings", "WinLeft0", 100), 5);

    // A long line below the size cap is read through.
    put(file, "[Settings]\nLong=" + std::string(900 * 1024, 'x') + "\nWinTop0=6\n");
    EXPECT_EQ(profileInt(file, "Settings", "WinTop0", 0), 6);

    // A 2 MB line makes the file oversized: it reads as empty, and it is never replaced, so
    // the ports it names are not lost.
    const std::string big = "[Ports]\nCom1=/dev/ttyUSB0\n[Settings]\nWinTop0=6\n"
                            + std::string(2 * 1024 * 1024, 'y') + "\n";
    put(file, big);
    // Past the cap the profile is marked oversized and reads as empty.
    EXPECT_EQ(loadProfile(file).origin, ProfileOrigin::oversized);
    EXPECT_EQ(profileInt(file, "Settings", "WinTop0", 0), 0);
    // Both a single write and a full save are refused for an oversized file.
    EXPECT_FALSE(writeProfileString(file, "Settings", "WinTop0", "7"));
    EXPECT_FALSE(saveProfile(loadProfile(file), file));
    // EXPECT_TRUE with == keeps a failure from printing both 2 MiB strings.
    EXPECT_TRUE(get(file) == big);
}

// One pair of quotes around a whole value is dropped on reading, as the private-profile
// rules do; quotes inside or unmatched stay.
TEST_F(ProfileFile, EnclosingQuotesAreNotPartOfTheValue)
{
    // Com1 and Com2 are quoted whole; Com3 has one quote, Com4 has quotes only inside, Com5 is an
    // empty pair, and Com6 has quotes that do not match.
    put(file, "[Ports]\nCom1=\"/dev/serial/by-id/usb-A B\"\nCom2='/dev/ttyUSB1'\n"
              "Com3=\"half\nCom4=say \"hi\"\nCom5=\"\"\nCom6=\"mixed'\n[Settings]\nWinLeft0=\"42\"\n");
    struct {
        const char* key;
        const char* value;
    } cases[] = {{"Com1", "/dev/serial/by-id/usb-A B"}, {"Com2", "/dev/ttyUSB1"},
                 {"Com3", "\"half"}, {"Com4", "say \"hi\""}, {"Com5", ""}, {"Com6", "\"mixed'"}};
    for (const auto& c : cases)
        EXPECT_EQ(profileString(file, "Ports", c.key, "none"), c.value) << c.key;
    // The quotes are dropped before the integer is parsed.
    EXPECT_EQ(profileInt(file, "Settings", "WinLeft0", 0), 42);
}

TEST_F(ProfileFile, SomethingElseInThePlaceOfTheFileIsLeftAlone)
{
    // A directory: fallbacks, and a write fails instead of touching it.
    fs::create_directory(file);
    // A directory in place of the file gives fallbacks; the write is refused and the directory
    // stays.
    EXPECT_EQ(profileInt(file, "Settings", "WinLeft0", 100), 100);
    EXPECT_FALSE(writeProfileString(file, "Settings", "WinLeft0", "5"));
    EXPECT_TRUE(fs::is_directory(file));
    fs::remove(file);

    // A FIFO must not block the reader.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(profileString(file, "Settings", "RecentFile1", "none"), "none");
    // The write is refused and the FIFO stays in place.
    EXPECT_FALSE(writeProfileString(file, "Settings", "WinLeft0", "5"));
    EXPECT_TRUE(fs::is_fifo(file));
}

TEST_F(ProfileFile, UnreadableFileIsNeverOverwritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files regardless of their permissions";
    put(file, "[Settings]\nWinLeft0=1\n");
    // With all permission bits cleared the file cannot be read, so reads give fallbacks, and the
    // write is refused instead of replacing the file with one that holds only the new key.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    EXPECT_EQ(profileInt(file, "Settings", "WinLeft0", 100), 100);
    EXPECT_FALSE(writeProfileString(file, "Settings", "WinLeft0", "5"));
    // Restores access so the test can check the contents.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(get(file), "[Settings]\nWinLeft0=1\n");
}

TEST_F(ProfileFile, SaveKeepsPermissionsAndSymbolicLinks)
{
    const std::string real = folder + "/dotfiles/kestrel.ini";
    fs::create_directory(folder + "/dotfiles");
    put(real, "[Settings]\nWinLeft0=1\n");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The relative target is resolved from the link's own folder.
    fs::create_symlink("dotfiles/kestrel.ini", file);

    ASSERT_TRUE(writeProfileString(file, "Settings", "WinLeft0", "2"));
    // The save goes through the link into its target; the link itself stays a link.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(get(real), "[Settings]\nWinLeft0=2\n");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The permission bits 0640 survive the save.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A dangling link gets its target created.
    fs::remove(real);
    ASSERT_TRUE(writeProfileString(file, "Settings", "WinLeft0", "3"));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(get(real), "[Settings]\nWinLeft0=3\n");
}

TEST(SettingsFilePath, FollowsXdgConfigHomeThenHome)
{
    const char* const none = nullptr;
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // A trailing slash is dropped from either variable; an unset, empty or relative
    // XDG_CONFIG_HOME falls back to HOME/.config.
    const Case cases[] = {
        {"/srv/cfg", "/home/tech", "/srv/cfg/kestrel.ini"},
        {"/srv/cfg/", "/home/tech", "/srv/cfg/kestrel.ini"},
        {none, "/home/tech", "/home/tech/.config/kestrel.ini"},
        {"", "/home/tech", "/home/tech/.config/kestrel.ini"},
        {"relative/cfg", "/home/tech/", "/home/tech/.config/kestrel.ini"},  // a relative one is invalid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Both ScopedEnv objects end with each pass of the loop, restoring the environment before
        // the next case.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(settingsFilePath(), c.expected);
    }

    // Without HOME the account's home directory is used.
    ScopedEnv xdg("XDG_CONFIG_HOME", none);
    ScopedEnv home("HOME", none);
    const std::string path = settingsFilePath();
    // Only the shape is checked, since the account's home directory differs from machine to
    // machine.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(path.ends_with("/.config/kestrel.ini")) << path;
}

TEST_F(ProfileFile, SerialDeviceDefaultsAndOverrides)
{
    // No file: COM n is /dev/ttyS<n-1>; no device below COM1.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(serialDevicePath(n, file), "/dev/ttyS" + std::to_string(n - 1));
    // Port numbers below 1 give an empty path.
    EXPECT_EQ(serialDevicePath(0, file), "");
    EXPECT_EQ(serialDevicePath(-1, file), "");

    // Only the [ports] section counts, matched case-blind; blanks around a value are trimmed, and
    // a blank or empty value means the default.
    put(file, "[Settings]\nCom1=/dev/wrong\n[ports]\ncom2 = /dev/ttyUSB0 \nCom3=   \nCom4=\n");
    EXPECT_EQ(serialDevicePath(1, file), "/dev/ttyS0");  // Com1 of another section
    EXPECT_EQ(serialDevicePath(2, file), "/dev/ttyUSB0");
    EXPECT_EQ(serialDevicePath(3, file), "/dev/ttyS2");  // blank means the default
    EXPECT_EQ(serialDevicePath(4, file), "/dev/ttyS3");

    // A device named on the command line wins for this run, and leaves the file alone.
    const std::string before = get(file);
    // An override applies to one port number; an empty string clears it.
    setDeviceOverride(2, "/dev/ttyACM1");
    setDeviceOverride(3, "/dev/serial/by-id/usb-Adapter-if00");
    EXPECT_EQ(serialDevicePath(2, file), "/dev/ttyACM1");
    EXPECT_EQ(serialDevicePath(3, file), "/dev/serial/by-id/usb-Adapter-if00");
    EXPECT_EQ(serialDevicePath(4, file), "/dev/ttyS3");
    setDeviceOverride(2, "");
    setDeviceOverride(3, "");
    EXPECT_EQ(serialDevicePath(2, file), "/dev/ttyUSB0");
    EXPECT_EQ(serialDevicePath(3, file), "/dev/ttyS2");
    // Overrides never write to the settings file.
    EXPECT_EQ(get(file), before);
}
