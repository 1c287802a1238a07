// Who else holds a serial device: the programs a technician must close before a port opens.
#pragma once

#include <string>
#include <vector>

struct PortHolder {
    int pid = 0;
    std::string program;    // the process's command name ("minicom"); empty when unreadable
};

// Every live process that holds `devicePath` (a symlink is followed to its device): the PID in
// a UUCP lock file for it, the holder of a flock on it (/proc/locks), and each process with a
// descriptor open on it (/proc/<pid>/fd). Each process once, in that order of discovery.
std::vector<PortHolder> findPortHolders(const std::string& devicePath);
