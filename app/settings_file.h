// The program's settings in section "Settings" of kestrel.ini: read once at start-up, written
// once at exit. Section "Ports" (which device stands behind COM n) lives in the same file and
// is kept as it is.
#pragma once

#include "platform/profile.h"
#include "platform/window.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* kSettingsSection = "Settings";

// 1 = the frame stays above other windows.
extern int32_t alwaysOnTop;
// "iCountry" as read (written back unchanged): 82 Korean, 0 the system's country, else English.
extern int32_t countrySetting;

inline constexpr Rect kDefaultFrameRect{100, 100, 820, 590};

// "WinLeft" and 3 -> "WinLeft3".
std::string indexedKey(std::string_view base, int number);

// The default rectangle of COM n's window in the frame's client area; right and bottom follow
// the given left and top.
Rect defaultSessionRect(int portNumber);
Rect defaultSessionRect(int portNumber, int32_t left, int32_t top);

// Reads every key: always on top, the country and with it the language, the recent files and
// the rectangles of the frame (slot 0) and of COM1..COM4 (slots 1..4). Absurd rectangles
// (inverted, empty, huge) are replaced by sizes a window can have.
void loadSettings(const Profile& profile, int32_t systemCountry);
// Puts every key into the image, in the order of the file's format; recent-file keys beyond
// the list's length are deleted.
void storeSettings(Profile& profile);
// Loads the file (keeping whatever else it holds), stores the keys and writes it once.
bool saveSettingsFile(const std::string& path);
