/*
 * Pure rules that turn a session's atomic state into a SessionMenuView snapshot and then decide,
 * from that snapshot alone, which commands are enabled, which are refused while a transfer runs,
 * how the session pop-up is laid out and where the frame sends each command. menuViewOf is taken
 * first. sessionItemEnabled is the one rule that both sessionPopupEntries and frameItemEnabled go
 * through, so the pop-up and the frame menu agree. startsTransfer groups the verify and update
 * commands with the recent-file entries.
 */
#include "app/menu_rules.h"

#include "app/command_ids.h"
#include "link/session_logging.h"
#include "resources/menu_texts.h"
#include "session/session.h"

namespace {

// The recent-file ids must stay one consecutive run of nine, because sessionPopupEntries builds
// them as recentFile1 plus an offset.
bool isRecentItem(int id) { return id >= cmd::recentFile1 && id <= cmd::recentFile9; }

// The commands that open a transfer with the box: verify, the update commands, and any recent-file
// entry.
bool startsTransfer(int id)
{
    switch (id) {
    case cmd::verifySystem:
    case cmd::updateChannelData:
    case cmd::updateSoftware:
    case cmd::updateFirmware:
    case cmd::updateBootLoader:
    case cmd::updateCas:
        return true;
    default:
        return isRecentItem(id);
    }
}

} // namespace

SessionMenuView menuViewOf(const Session& session)
{
    SessionMenuView view;
    // connected must be exactly 1; any other stored value counts as disconnected. armed and busy
    // take any nonzero value.
    view.connected = session.connected.load() == 1;
    view.armed = session.downloadArmed.load() != 0;
    // Only this session's own transfer or conversation counts: every port is independent.
    view.busy = session.transferActive.load() != 0 || session.transfer.conversationRunning();
    view.logging = logRunning(session);
    return view;
}

// The order of the tests matters: port settings and upload are settled before the transfer test.
// For example, connected, armed and not busy gives upload enabled and updateSoftware disabled.
// Commands not named here, such as close or cleanRecentFiles, are always enabled.
bool sessionItemEnabled(int id, const SessionMenuView& view)
{
    if (id == cmd::portSettings)
        return !view.connected;
    if (id == cmd::upload)
        return view.connected && view.armed;
    if (startsTransfer(id))
        return view.connected && !view.armed && !view.busy;
    return true;
}

// This is a narrower list than sessionItemEnabled uses. verifySystem is never refused, and
// updateChannelData is refused only with param 0. So (updateChannelData, 1) gives false and
// (updateChannelData, 0) gives true. Every other transfer command, recent files included, is
// refused.
bool refusedWhileBusy(int id, intptr_t param)
{
    if (id == cmd::updateChannelData)
        return param == 0;
    return id != cmd::verifySystem && startsTransfer(id);
}

std::string recentItemText(int number, std::string_view path)
{
    // Example: number 3 and path "a&b" give " &3 a&&b".
    std::string text = " &" + std::to_string(number) + " ";
    for (const char ch : path) {
        if (ch == '&')
            text += '&';
        text += ch;
    }
    return text;
}

// Separators are default PopupEntry values (id 0, empty text). At most nine recent paths are
// listed and any beyond that are ignored. Each entry takes its enabled state from the same rule as
// the frame menu.
std::vector<PopupEntry> sessionPopupEntries(const SessionMenuView& view,
                                            const std::vector<std::string>& recent, bool korean)
{
    std::vector<PopupEntry> entries;
    auto item = [&](int id) {
        entries.push_back({id, popupText(id, korean), sessionItemEnabled(id, view)});
    };
    auto separator = [&] { entries.push_back({}); };

    if (view.connected) {
        entries.push_back({cmd::connect, connectText(true, korean), true});
        separator();
        item(cmd::verifySystem);
        item(cmd::updateChannelData);
        // The separator before Update Software, the recent-file block and Clean Recent Files
        // appear only when there are recent files.
        if (!recent.empty())
            separator();
        item(cmd::updateSoftware);
        if (!recent.empty()) {
            for (std::size_t k = 0; k < recent.size() && k < 9; ++k) {
                const int id = cmd::recentFile1 + int(k);
                entries.push_back({id, recentItemText(int(k) + 1, recent[k]),
                                   sessionItemEnabled(id, view)});
            }
            separator();
            item(cmd::cleanRecentFiles);
            separator();
        }
        item(cmd::updateFirmware);
        separator();
        item(cmd::updateBootLoader);
        item(cmd::updateCas);
        separator();
        item(cmd::upload);
    } else {
        entries.push_back({cmd::connect, connectText(false, korean), true});
        item(cmd::portSettings);
    }
    separator();
    item(cmd::close);
    // Beyond the box's own commands, at the end: the session log, checked while it runs.
    separator();
    // The log item is always enabled and checkable, and its check mark mirrors view.logging.
    entries.push_back({cmd::logToFile, popupText(cmd::logToFile, korean), true, true, view.logging});
    return entries;
}

bool frameItemEnabled(int id, bool hasActiveWindow, const SessionMenuView& active)
{
    switch (id) {
    case cmd::close:
    case cmd::arrangeIcons:
    case cmd::cascade:
    case cmd::tileHorizontal:
    case cmd::tileVertical:
    case cmd::connect:
        return hasActiveWindow;
    default:
        break;
    }
    // With no active window, a default view (disconnected, not armed, idle) is used. Port settings
    // stays enabled, while upload and every transfer command are disabled.
    if (!hasActiveWindow)
        return sessionItemEnabled(id, SessionMenuView{});
    return sessionItemEnabled(id, active);
}

FrameRoute routeFrameCommand(int id)
{
    // The four port ids are taken as one consecutive range.
    if (id >= cmd::openCom1 && id <= cmd::openCom4)
        return FrameRoute::openOrClosePort;
    switch (id) {
    case cmd::close:
        return FrameRoute::closeActive;
    case cmd::connect:
    case cmd::verifySystem:
    case cmd::updateChannelData:
    case cmd::updateSoftware:
    case cmd::updateFirmware:
    case cmd::updateBootLoader:
    case cmd::updateCas:
        // Recent-file ids and upload are not listed, so they fall to none here.
        return FrameRoute::forwardToActive;
    case cmd::arrangeIcons:
        return FrameRoute::arrangeIcons;
    case cmd::cascade:
        return FrameRoute::cascade;
    case cmd::tileHorizontal:
        return FrameRoute::tileHorizontal;
    case cmd::tileVertical:
        return FrameRoute::tileVertical;
    case cmd::releaseNotes:
        return FrameRoute::releaseNotes;
    case cmd::about:
        return FrameRoute::about;
    case cmd::alwaysOnTop:
        return FrameRoute::toggleAlwaysOnTop;
    case cmd::exit:
        return FrameRoute::exit;
    case cmd::dataBlockReceived:
    case cmd::dataBlockTransmitted:
        return FrameRoute::dataBlockNotice;
    default:
        return FrameRoute::none;
    }
}
