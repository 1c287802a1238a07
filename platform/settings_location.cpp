#include "platform/settings_location.h"

#include "platform/profile.h"

#include <cstdlib>
#include <map>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr const char* kSettingsFileName = "kestrel.ini";

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// One field of this account's entry in the user database; empty when there is none.
std::string fromUserDatabase(char* passwd::*field)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !(found->*field))
        return {};
    return found->*field;
}

// "/x/" and "/x" name the same folder; keep a lone "/" as it is.
std::string withoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    const std::string base = withoutTrailingSlashes(folder);
    return base == "/" ? base + name : base + "/" + name;
}

// Devices named on the command line, by port number: for this run only.
std::map<int, std::string>& deviceOverrides()
{
    static std::map<int, std::string> overrides;
    return overrides;
}

} // namespace

std::string settingsFilePath()
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored: it would move the file
    // with the current folder.
    const std::string configHome = environmentValue("XDG_CONFIG_HOME");
    if (!configHome.empty() && configHome.front() == '/')
        return inFolder(configHome, kSettingsFileName);

    const std::string home = homeFolder();
    if (home.empty())
        return {};
    return inFolder(inFolder(home, ".config"), kSettingsFileName);
}

std::string homeFolder()
{
    const std::string home = environmentValue("HOME");
    return home.empty() ? fromUserDatabase(&passwd::pw_dir) : home;
}

std::string loginName()
{
    return fromUserDatabase(&passwd::pw_name);
}

std::string serialDevicePath(int portNumber, const std::string& settingsFile)
{
    return serialDevicePath(portNumber, loadProfile(settingsFile));
}

std::string serialDevicePath(int portNumber, const Profile& settings)
{
    if (portNumber < 1)
        return {};
    if (const auto found = deviceOverrides().find(portNumber); found != deviceOverrides().end())
        return found->second;
    const std::string configured =
        profileString(settings, "Ports", "Com" + std::to_string(portNumber), "");
    if (!configured.empty())
        return configured;  // already trimmed by the reader
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

void setDeviceOverride(int portNumber, const std::string& path)
{
    if (path.empty())
        deviceOverrides().erase(portNumber);
    else
        deviceOverrides()[portNumber] = path;
}
