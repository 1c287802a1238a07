// The settings in kestrel.ini: defaults, the loading rules, the order and form of the saved keys.
#include "app/settings_file.h"
#include "download/recent_files.h"
#include "resources/strings.h"
#include "session/session.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Splits the text into lines and marks them as loaded, giving loadSettings a profile without
// touching a file.
Profile profileOf(const std::string& text)
{
    Profile profile;
    profile.origin = ProfileOrigin::loaded;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        profile.lines.push_back(line);
    return profile;
}

// Each line gets a trailing newline, the last included, so expected texts end in "\n".
std::string textOf(const Profile& profile)
{
    std::string text;
    for (const std::string& line : profile.lines)
        text += line + "\n";
    return text;
}

} // namespace

TEST(SettingsFile, AnEmptyFileGivesTheDefaults)
{
    // A stale list left from before shows that loading replaces the recent files rather than
    // adding to them.
    recentFiles = {"/left/over.img"};
    loadSettings(profileOf(""), 82);
    EXPECT_EQ(alwaysOnTop, 0);
    EXPECT_EQ(countrySetting, 1);
    EXPECT_FALSE(koreanUi);
    EXPECT_TRUE(recentFiles.empty());
    // Session 0 has its own default; sessions 1 to 4 cascade 16 across and 20 down from (4, 6) at
    // 654 by 370, so session 4 starts at (4+3·16, 6+3·20) = (52, 66).
    EXPECT_EQ(sessions[0].windowRect, (Rect{100, 100, 820, 590}));
    EXPECT_EQ(sessions[1].windowRect, (Rect{4, 6, 658, 376}));
    EXPECT_EQ(sessions[4].windowRect, (Rect{52, 66, 706, 436}));
}

TEST(SettingsFile, RightAndBottomFollowTheLeftAndTopRead)
{
    loadSettings(profileOf("[Settings]\nWinLeft2=100\nWinTop3=50\n"), 1);
    // Only the position is read: session 2 keeps its width of 654, so left 100 gives right 754,
    // and its default top 26 gives bottom 396.
    EXPECT_EQ(sessions[2].windowRect, (Rect{100, 26, 754, 396}));
    EXPECT_EQ(sessions[3].windowRect, (Rect{36, 50, 690, 420}));
}

TEST(SettingsFile, ShortRecentEntriesAreDroppedAndTheListStaysDense)
{
    // Lower-case section and key names are read too; "abc" and "abcd" are dropped, and the gap
    // before RecentFile7 does not stop it being read.
    Profile profile = profileOf("[settings]\nrecentfile1=abc\nRecentFile2=/images/full.img\n"
                                "RecentFile3=abcd\nRecentFile4=/x.img\nRecentFile7=/y/z.bin\n");
    loadSettings(profile, 1);
    EXPECT_EQ(recentFiles, (std::vector<std::string>{"/images/full.img", "/x.img", "/y/z.bin"}));

    recentFiles.resize(1);
    // Storing one file writes RecentFile1 and removes every RecentFile key from 2 to 9.
    storeSettings(profile);
    EXPECT_EQ(profileString(profile, "Settings", "RecentFile1", "-"), "/images/full.img");
    for (int k = 2; k <= 9; ++k)
        EXPECT_FALSE(findProfileValue(profile, "Settings", indexedKey("RecentFile", k))) << k;
}

TEST(SettingsFile, SavedKeysComeInTheirOrderAndOtherSectionsSurvive)
{
    Profile profile = profileOf("; kept\n[Ports]\nCom1=/dev/pts/7\n");
    loadSettings(profile, 1);
    recentFiles = {"/a&b.img"};
    lastPortNumber = 3;
    lastBaudRate = 57600;
    alwaysOnTop = 1;
    sessions[2].windowRect = Rect{-8, 10, 500, 300};
    storeSettings(profile);

    // Lines outside [Settings] stay as they were, a blank line comes before the new section, the
    // keys follow a fixed order, and "&" is written unescaped.
    const std::string expected =
        "; kept\n[Ports]\nCom1=/dev/pts/7\n\n[Settings]\niCountry=1\nPort=3\nBaudrate=57600\n"
        "AlwaysOnTop=1\n"
        "WinLeft0=100\nWinTop0=100\nWinRight0=820\nWinBottom0=590\n"
        "WinLeft1=4\nWinTop1=6\nWinRight1=658\nWinBottom1=376\n"
        "WinLeft2=-8\nWinTop2=10\nWinRight2=500\nWinBottom2=300\n"
        "WinLeft3=36\nWinTop3=46\nWinRight3=690\nWinBottom3=416\n"
        "WinLeft4=52\nWinTop4=66\nWinRight4=706\nWinBottom4=436\n"
        "RecentFile1=/a&b.img\n";
    EXPECT_EQ(textOf(profile), expected);
}

TEST(SettingsFile, TheCountryIsWrittenBackAsRead)
{
    Profile profile = profileOf("[Settings]\niCountry=0\n");
    // iCountry=0 read with 82 as the second argument gives the Korean interface, yet 0 is what
    // gets stored back.
    loadSettings(profile, 82);
    EXPECT_TRUE(koreanUi);
    storeSettings(profile);
    EXPECT_EQ(profileInt(profile, "Settings", "iCountry", -1), 0);
    loadSettings(profileOf("[Settings]\niCountry=82\n"), 1);
    EXPECT_TRUE(koreanUi);
    loadSettings(profileOf("[Settings]\niCountry=1\n"), 82);
    EXPECT_FALSE(koreanUi);
    koreanUi = false;
}

TEST(SettingsFile, HostileValuesGiveUsableWindows)
{
    // Thirteen bytes of binary junk, including a NUL, come before numbers that overflow, a right
    // edge left of its left edge, and a non-numeric bottom.
    const std::string junk = std::string("\x00\xff\xfe[\x01garbage\n", 13) + "[Settings]\n"
                             "WinLeft0=99999999999\nWinTop0=-99999999999\nWinRight0=12\n"
                             "WinBottom0=x\nWinLeft1=500\nWinRight1=100\nWinTop1=-7\n"
                             "WinBottom1=-900\nAlwaysOnTop=77\niCountry=2147483648\n"
                             "RecentFile1=" + std::string(1000, 'r') + "\n";
    loadSettings(profileOf(junk), 1);
    // Whatever was read, every window ends between 60 and 16384 wide and high.
    for (const Session& s : sessions) {
        const Rect& r = s.windowRect;
        EXPECT_GE(r.right - r.left, 60);
        EXPECT_LE(r.right - r.left, 16384);
        EXPECT_GE(r.bottom - r.top, 60);
        EXPECT_LE(r.bottom - r.top, 16384);
    }
    // Any non-zero AlwaysOnTop is stored as 1; an overflowing iCountry does not switch to Korean;
    // the 1000-character recent file is kept whole.
    EXPECT_EQ(alwaysOnTop, 1);
    EXPECT_FALSE(koreanUi);
    ASSERT_EQ(recentFiles.size(), 1u);
    EXPECT_EQ(recentFiles[0].size(), 1000u);
}
