/*
 * Gathers the processes that hold a serial device from three sources in turn: the UUCP lock file,
 * the flock entries in /proc/locks and the open descriptors under /proc/<pid>/fd. Each process
 * found goes through addHolder, which drops duplicates and reads the program name from
 * /proc/<pid>/comm.
 */
#include "platform/port_holders.h"
#include "platform/uucp_lock.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

void addHolder(std::vector<PortHolder>* holders, int pid)
{
    if (pid <= 0)
        return;
    // A process that several sources name keeps its first position.
    if (std::any_of(holders->begin(), holders->end(), [&](const PortHolder& h) { return h.pid == pid; }))
        return;
    PortHolder holder;
    holder.pid = pid;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, holder.program);
    // Trailing whitespace is trimmed, and an unreadable comm leaves the name empty.
    while (!holder.program.empty() && std::isspace(static_cast<unsigned char>(holder.program.back())))
        holder.program.pop_back();
    holders->push_back(std::move(holder));
}

// A /proc/locks line: "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF", a waiter with "->"
// after the number. The file is named by its file system's device (hex major:minor) and inode.
bool lockLineNames(const std::string& line, const struct stat& device, int* pid)
{
    std::istringstream fields(line);
    std::string number, type, mode, access, owner, file;
    fields >> number >> type;
    // A waiter line has "->" where the type would be, and the real type follows it.
    if (type == "->")
        fields >> type;
    if (!(fields >> mode >> access >> owner >> file))
        return false;
    unsigned fileMajor = 0, fileMinor = 0;
    unsigned long long inode = 0;
    char tail = 0;
    // Exactly three fields must convert: a trailing character, as in "00:05:87x", makes sscanf
    // return 4 and the line is skipped.
    if (std::sscanf(file.c_str(), "%x:%x:%llu%c", &fileMajor, &fileMinor, &inode, &tail) != 3)
        return false;
    // A flock names the file by the file system holding the node, so the comparison uses st_dev
    // and st_ino rather than st_rdev.
    if (fileMajor != major(device.st_dev) || fileMinor != minor(device.st_dev) || inode != device.st_ino)
        return false;
    char* end = nullptr;
    const long value = std::strtol(owner.c_str(), &end, 10);
    if (end == owner.c_str() || *end != '\0' || value <= 0 || value > INT32_MAX)
        return false;   // an open file description lock names no process ("-1")
    *pid = int(value);
    return true;
}

bool sameDevice(const struct stat& a, const struct stat& b)
{
    // Device nodes match by type and device number, so another node or path for the same device
    // still counts. Other files match by file system and inode.
    if (S_ISCHR(a.st_mode) || S_ISBLK(a.st_mode))
        return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool holdsOpen(const std::string& pid, const struct stat& device)
{
    const std::string folder = "/proc/" + pid + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    if (!descriptors)
        return false;   // gone meanwhile, or another user's
    bool holds = false;
    while (const dirent* entry = readdir(descriptors)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat target {};
        // stat on /proc/<pid>/fd/N follows the link to the open file itself.
        if (stat((folder + "/" + entry->d_name).c_str(), &target) == 0 && sameDevice(device, target)) {
            holds = true;
            break;
        }
    }
    closedir(descriptors);
    return holds;
}

} // namespace

std::vector<PortHolder> findPortHolders(const std::string& devicePath)
{
    std::vector<PortHolder> holders;
    addHolder(&holders, uucpLockOwner(devicePath));

    struct stat device {};
    // stat follows a symlink. When the device cannot be reached, only the lock file's owner is
    // reported.
    if (stat(devicePath.c_str(), &device) != 0)
        return holders;

    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        int pid = 0;
        if (lockLineNames(line, device, &pid))
            addHolder(&holders, pid);
    }

    DIR* processes = opendir("/proc");
    if (!processes)
        return holders;
    std::vector<int> pids;
    while (const dirent* entry = readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only all-digit names are process folders.
        if (end != entry->d_name && *end == '\0' && pid > 0 && pid <= INT32_MAX
            && holdsOpen(entry->d_name, device))
            pids.push_back(int(pid));
    }
    closedir(processes);
    // The pids are added after closedir, so /proc is not held open while each comm is read.
    for (const int pid : pids)
        addHolder(&holders, pid);
    return holders;
}
