// Where the settings file lives, and which serial device stands behind "COM n".
#pragma once

#include <string>

struct Profile;

// $XDG_CONFIG_HOME/kestrel.ini when XDG_CONFIG_HOME is set and absolute, else
// $HOME/.config/kestrel.ini; without HOME, the account's home directory from the user
// database. Empty when no home directory can be found (reads then give their defaults and
// saving fails, rather than scattering a file into the current folder).
std::string settingsFilePath();

// The account's home folder: $HOME, else the user database's; empty when there is none.
std::string homeFolder();
// The account's login name from the user database; empty when there is none.
std::string loginName();

// The device path of COM `portNumber`: key "Com<n>" of section "Ports" in the settings file
// (for example Com1=/dev/ttyUSB0). A missing, empty or blank value means /dev/ttyS<n-1>.
// Empty for a port number below 1. A device given on the command line for this run comes first.
std::string serialDevicePath(int portNumber, const std::string& settingsFile);
// The same from settings read already.
std::string serialDevicePath(int portNumber, const Profile& settings);

// COM `portNumber` uses `path` for the rest of this run, whatever the settings file says; the
// file itself is not changed. An empty path drops the override. GUI thread only.
void setDeviceOverride(int portNumber, const std::string& path);
