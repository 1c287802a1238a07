// Which session commands are offered, and how the session pop-up is laid out. Plain rules
// over the session's state, so the menus of the frame and of the pop-up agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Session;

// What the menus need to know of a session.
struct SessionMenuView {
    bool connected = false;
    bool armed = false;      // the box announced a download (Upload... is due)
    bool busy = false;       // a transfer or a data-block conversation runs
    bool logging = false;    // the session's log runs
};

SessionMenuView menuViewOf(const Session& session);

// The enabled state of a session command (602..622, 1100..1109) for that state. While the
// download is armed or a transfer runs, nothing may start another transfer: mode bytes sent
// into a running stream would break the box's conversation.
bool sessionItemEnabled(int id, const SessionMenuView& view);

// The commands a session window ignores while a transfer runs (typing still goes out).
// 605 with a nonzero parameter is the box asking for the offered data, so it passes.
bool refusedWhileBusy(int id, intptr_t param);

// One pop-up line; id 0 is a separator.
struct PopupEntry {
    int id = 0;
    std::string text;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    friend bool operator==(const PopupEntry&, const PopupEntry&) = default;
};

std::vector<PopupEntry> sessionPopupEntries(const SessionMenuView& view,
                                            const std::vector<std::string>& recent, bool korean);

// " &n path": the digit is the mnemonic; every '&' of the path is doubled so that it shows.
std::string recentItemText(int number, std::string_view path);

// The frame's menu with a session window active (or none): the window commands need a
// window; the session commands follow that window's session.
bool frameItemEnabled(int id, bool hasActiveWindow, const SessionMenuView& active);

// What the frame does with a command.
enum class FrameRoute {
    none,
    openOrClosePort,      // 501..504
    closeActive,          // 601
    forwardToActive,      // 603..607, 621, 622
    arrangeIcons,
    cascade,
    tileHorizontal,
    tileVertical,
    releaseNotes,
    about,
    toggleAlwaysOnTop,
    exit,
    dataBlockNotice,      // 619, 620
};

FrameRoute routeFrameCommand(int id);
