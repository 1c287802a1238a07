// The menus and the fixed texts of the application shell, in both languages. The frame's
// menu exists in English only; the session window's pop-up follows the interface language.
// The blanks inside the texts are part of them: the key names are labels, no key is bound.
#pragma once

#include <span>

// One frame menu item; id 0 is a separator.
struct FrameMenuItem {
    int id;
    const char* text;
};

struct FrameMenu {
    const char* title;
    std::span<const FrameMenuItem> items;
};

// The menu bar, left to right: "&File", "DSTB", "Window", "Help".
std::span<const FrameMenu> frameMenus();

// The pop-up text of a session command (601..622, 1100) in the chosen language; nullptr
// for an id the pop-up never shows. 603 is the disconnect text; see connectText.
const char* popupText(int id, bool korean);
// Item 603 follows the connection: "Disconnect" while connected, "Connect" otherwise.
const char* connectText(bool connected, bool korean);

const char* productTitle(bool korean);

// The port names of the settings dialog are this prefix and the numbers 1..4.
inline constexpr const char* kPortNamePrefix = "COM";
// The speeds the settings dialog offers, with their texts. 230400 exists in the table of
// texts but is not offered.
struct SpeedChoice {
    unsigned value;
    const char* text;
};
std::span<const SpeedChoice> offeredSpeeds();
inline constexpr const char* kUnofferedSpeedText = "230400";
