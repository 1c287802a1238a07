/*
 * Reads and writes the program's settings keys through a Profile image. loadSettings fills the
 * global flags, the language choice, the recent-file list, the log folder and each slot's window
 * rectangle, and storeSettings writes values back. saveSettingsFile loads the existing file first,
 * so keys this code does not write are kept, then stores the values and saves the file once.
 */
#include "app/settings_file.h"

#include "app/language.h"
#include "app/window_placement.h"
#include "download/recent_files.h"
#include "link/session_logging.h"
#include "resources/strings.h"
#include "session/session.h"

#include <algorithm>

int32_t alwaysOnTop = 0;
int32_t countrySetting = 1;

namespace {

constexpr std::size_t kShortestRecentEntry = 5;   // shorter values are not paths worth keeping

int32_t readInt(const Profile& profile, std::string_view key, int32_t fallback)
{
    return profileInt(profile, kSettingsSection, key, fallback);
}

void writeInt(Profile& profile, std::string_view key, int64_t value)
{
    setProfileString(profile, kSettingsSection, key, std::to_string(value));
}

Rect readRect(const Profile& profile, int slot)
{
    // Slot 0 is the frame and the other slots are COM windows. Example: slot 2 with WinLeft2=100
    // and WinTop2=50 saved but no right or bottom gives {100, 50, 754, 420}, which keeps the
    // default size at the saved corner.
    const Rect fallback = slot == 0 ? kDefaultFrameRect : defaultSessionRect(slot);
    const int32_t left = readInt(profile, indexedKey("WinLeft", slot), fallback.left);
    const int32_t top = readInt(profile, indexedKey("WinTop", slot), fallback.top);
    const Rect followed = slot == 0 ? kDefaultFrameRect : defaultSessionRect(slot, left, top);
    Rect rect;
    rect.left = left;
    rect.top = top;
    rect.right = readInt(profile, indexedKey("WinRight", slot), followed.right);
    rect.bottom = readInt(profile, indexedKey("WinBottom", slot), followed.bottom);
    return saneRect(rect, fallback);
}

void loadRecentFiles(const Profile& profile)
{
    recentFiles.clear();
    for (int k = 1; k <= kMaxRecentFiles; ++k) {
        std::string path = profileString(profile, kSettingsSection, indexedKey("RecentFile", k), "");
        // Values shorter than five characters are dropped and the rest close up, so the list keeps
        // the file's order without gaps.
        if (path.size() >= kShortestRecentEntry)
            recentFiles.push_back(std::move(path));
    }
}

} // namespace

std::string indexedKey(std::string_view base, int number)
{
    return std::string(base) + std::to_string(number);
}

Rect defaultSessionRect(int portNumber)
{
    // Each port moves 16 to the right and 20 down. For example, COM2 gives left 20, top 26, right
    // 674 and bottom 396.
    return defaultSessionRect(portNumber, (portNumber - 1) * 16 + 4, (portNumber - 1) * 20 + 6);
}

Rect defaultSessionRect(int, int32_t left, int32_t top)
{
    auto shifted = [](int32_t from, int32_t by) {
        // The sum is done in 64 bits and clamped, so a left or top near the int32 limits cannot
        // overflow. The port number is not used here.
        return int32_t(std::clamp<int64_t>(int64_t(from) + by, INT32_MIN, INT32_MAX));
    };
    return Rect{left, top, shifted(left, 654), shifted(top, 370)};
}

void loadSettings(const Profile& profile, int32_t systemCountry)
{
    // Any non-zero value is read as 1.
    alwaysOnTop = readInt(profile, "AlwaysOnTop", 0) != 0 ? 1 : 0;
    countrySetting = readInt(profile, "iCountry", 1);
    koreanUi = chooseKoreanUi(countrySetting, systemCountry);
    loadRecentFiles(profile);
    logFolder = profileString(profile, kSettingsSection, "LogFolder", "");
    for (int slot = 0; slot < kSessionSlots; ++slot)
        sessions[slot].windowRect = readRect(profile, slot);
}

void storeSettings(Profile& profile)
{
    writeInt(profile, "iCountry", countrySetting);
    writeInt(profile, "Port", lastPortNumber);
    writeInt(profile, "Baudrate", lastBaudRate);
    writeInt(profile, "AlwaysOnTop", alwaysOnTop);
    for (int slot = 0; slot < kSessionSlots; ++slot) {
        const Rect& rect = sessions[slot].windowRect;
        writeInt(profile, indexedKey("WinLeft", slot), rect.left);
        writeInt(profile, indexedKey("WinTop", slot), rect.top);
        writeInt(profile, indexedKey("WinRight", slot), rect.right);
        writeInt(profile, indexedKey("WinBottom", slot), rect.bottom);
    }
    const int count = int(std::min<std::size_t>(recentFiles.size(), kMaxRecentFiles));
    for (int k = 1; k <= kMaxRecentFiles; ++k) {
        const std::string key = indexedKey("RecentFile", k);
        // A path that cannot be one line (a line break in the name) is not kept.
        if (k > count || !setProfileString(profile, kSettingsSection, key, recentFiles[k - 1]))
            removeProfileKey(profile, kSettingsSection, key);
    }
}

bool saveSettingsFile(const std::string& path)
{
    // An empty path writes nothing and reports failure.
    if (path.empty())
        return false;
    Profile profile = loadProfile(path);
    storeSettings(profile);
    return saveProfile(profile, path);
}
