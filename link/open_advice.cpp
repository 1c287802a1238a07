/*
 * Turns the errno of a failed device open into advice lines for the technician.
 * gatherOpenFailureFacts looks up only what that error's class needs: the device's group and the
 * login name for EACCES and EPERM, the labels of the serial devices present for ENOENT, ENODEV and
 * ENXIO, and the holders for EBUSY. openFailureAdvice switches on the same classes to choose a
 * builder, which returns its lines in English or Korean, and joined puts them together. Both
 * switches must group the errno values alike, or a builder would work from empty facts. Any other
 * error gets no facts and no advice.
 */
#include "link/open_advice.h"

#include "platform/serial_devices.h"
#include "platform/settings_location.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr const char* kIndent = "    ";

// The English text comes before the Korean one, so every caller passes the Korean sentence third.
const char* pick(bool korean, const char* english, const char* koreanText)
{
    return korean ? koreanText : english;
}

// A name as one shell word: quoted unless it is plainly safe, so the command line can be
// pasted into a terminal as it is.
std::string shellWord(const std::string& name)
{
    // Only a non-empty name made of ASCII letters, digits and _ - . @ stays bare; an empty name
    // becomes '' so it still counts as one word.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.' || c == '@';
    });
    if (plain)
        return name;
    // Each single quote becomes '\'' (close, escaped quote, reopen), so a name such as o'neil
    // becomes 'o'\''neil'.
    std::string quoted = "'";
    for (char c : name)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::vector<std::string> permissionAdvice(const OpenFailureFacts& facts, bool korean)
{
    // A group that could not be looked up is taken to be dialout.
    const std::string group = facts.group.empty() ? "dialout" : facts.group;
    // A root device gets two lines and no usermod command.
    if (group == "root")
        return {pick(korean,
                     "The device belongs to the group root: only the administrator may use it.",
                     "이 장치는 root 그룹 소유여서 관리자만 사용할 수 있습니다."),
                pick(korean,
                     "Ask the administrator to give it to the group dialout; do not join root.",
                     "관리자에게 이 장치를 dialout 그룹에 넘겨 달라고 요청하십시오. root 그룹에는 "
                     "가입하지 마십시오.")};
    // $USER stays unquoted so the shell fills it in; a known name goes through shellWord.
    const std::string user = facts.user.empty() ? "$USER" : shellWord(facts.user);
    // Three lines: the group to join, the command indented by four spaces (group dialout and user
    // tech give "    sudo usermod -aG dialout tech") and the note about logging in again.
    return {(korean ? "이 장치는 " + group + " 그룹의 사용자만 열 수 있습니다. 다음 명령으로 이 "
                      "계정을 그룹에 추가하십시오:"
                    : "Only members of the group " + group +
                          " may open this device. Add this account to it with:"),
            kIndent + ("sudo usermod -aG " + shellWord(group) + " " + user),
            pick(korean, "The new group counts only from a new login: log out and log in again.",
                 "그룹 변경은 새로 로그인해야 적용됩니다. 로그아웃했다가 다시 로그인하십시오.")};
}

std::vector<std::string> missingDeviceAdvice(const OpenFailureFacts& facts, bool korean)
{
    std::vector<std::string> lines;
    // With no devices, the technician is told to plug in the adapter; otherwise each label is
    // listed, indented.
    if (facts.devicesPresent.empty()) {
        lines.push_back(pick(korean,
                             "No serial device was found: plug the adapter in and check its "
                             "cable.",
                             "시리얼 장치가 하나도 없습니다. 어댑터를 꽂고 케이블을 확인하십시오."));
    } else {
        lines.push_back(pick(korean, "Serial devices present:", "연결된 시리얼 장치:"));
        for (const std::string& device : facts.devicesPresent)
            lines.push_back(kIndent + device);
    }
    lines.push_back(pick(korean,
                         "Choose this port's device under \"Settings...\" in the window's "
                         "right-click menu.",
                         "이 포트의 장치는 창의 오른쪽 클릭 메뉴 \"포트 설정...\"에서 "
                         "고르십시오."));
    return lines;
}

std::vector<std::string> busyAdvice(const OpenFailureFacts& facts, bool korean)
{
    if (facts.holders.empty())
        return {pick(korean, "Another program holds this port: close it and connect again.",
                     "다른 프로그램이 이 포트를 사용하고 있습니다. 그 프로그램을 닫고 다시 "
                     "연결하십시오.")};
    std::vector<std::string> lines{pick(korean, "The port is held by:",
                                        "이 포트를 사용 중인 프로그램:")};
    for (const PortHolder& holder : facts.holders) {
        // A holder without a program name shows as "PID 1234"; one with a name shows as "term (PID
        // 1234)".
        const std::string pid = "PID " + std::to_string(holder.pid);
        lines.push_back(kIndent + (holder.program.empty() ? pid : holder.program + " (" + pid + ")"));
    }
    // The English sentence is singular or plural by the number of holders; the Korean one serves
    // both.
    lines.push_back(pick(korean,
                         facts.holders.size() == 1 ? "Close it and connect again."
                                                   : "Close them and connect again.",
                         "그 프로그램을 닫고 다시 연결하십시오."));
    return lines;
}

} // namespace

OpenFailureFacts gatherOpenFailureFacts(const std::string& path, int error)
{
    OpenFailureFacts facts;
    facts.path = path;
    facts.error = error;
    // These case groups match the ones in openFailureAdvice; any other error leaves the facts
    // holding only the path and the error.
    switch (error) {
    case EACCES:
    case EPERM:
        facts.group = deviceGroupName(path);
        facts.user = loginName();
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        for (const SerialDeviceEntry& device : listSerialDevices())
            facts.devicesPresent.push_back(device.label);
        break;
    case EBUSY:
        facts.holders = findPortHolders(path);
        break;
    default:
        break;
    }
    return facts;
}

std::string openFailureAdvice(const OpenFailureFacts& facts, bool korean)
{
    switch (facts.error) {
    case EACCES:
    case EPERM:
        return joined(permissionAdvice(facts, korean));
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return joined(missingDeviceAdvice(facts, korean));
    case EBUSY:
        return joined(busyAdvice(facts, korean));
    default:
        // An empty string means that there are no advice lines to show.
        return {};
    }
}
