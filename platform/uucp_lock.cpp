// UUCP lock files: the PID in ten characters and a newline, "      1234\n"; older programs
// wrote it as a four-byte binary int, which is still understood.
#include "platform/uucp_lock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct HeldLock {
    std::string file;
    std::string name;
};

struct LockRegistry {
    std::mutex mutex;
    std::vector<std::string> folders;   // empty: the system's
    std::vector<HeldLock> held;
    bool exitHandlerSet = false;
};

// Never destroyed: the exit handler still needs it after the destructors of later statics.
LockRegistry& registry()
{
    static auto* const locks = new LockRegistry;
    return *locks;
}

std::vector<std::string> lockFolders(const LockRegistry& locks)
{
    if (!locks.folders.empty())
        return locks.folders;
    return {"/var/lock", "/run/lock"};
}

std::string pidText(int pid)
{
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%10d\n", pid);
    return std::string(text, size_t(length));
}

// The PID a lock file names; 0 for anything else (empty, text, zero or negative).
int parseLockPid(const char* data, size_t size)
{
    // Text never holds a NUL, and a binary PID always does: PIDs stay below 2^22.
    if (size == sizeof(int) && std::memchr(data, '\0', size) != nullptr) {
        int binary = 0;
        std::memcpy(&binary, data, sizeof binary);
        return binary > 0 ? binary : 0;
    }
    size_t at = 0;
    while (at < size && (data[at] == ' ' || data[at] == '\t'))
        ++at;
    const size_t digits = at;
    long long pid = 0;
    while (at < size && data[at] >= '0' && data[at] <= '9' && pid <= INT_MAX)
        pid = pid * 10 + (data[at++] - '0');
    const bool ends = at == size || (data[at] != '\0' && std::strchr(" \t\r\n", data[at]) != nullptr);
    return at > digits && ends && pid > 0 && pid <= INT_MAX ? int(pid) : 0;
}

enum class LockState { Absent, Live, Stale, Unknown };

struct FoundLock {
    LockState state = LockState::Absent;
    int pid = 0;
};

bool heldHere(const LockRegistry& locks, const std::string& name)
{
    return std::any_of(locks.held.begin(), locks.held.end(),
                       [&](const HeldLock& held) { return held.name == name; });
}

// Reads the PID of `file`. Unknown: it exists but cannot be read, so it cannot be judged.
FoundLock readLock(const std::string& file)
{
    // Non-blocking: a FIFO planted under the lock name must not hang the open.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A folder we may not look into shows us no lock; a lock we may not read is respected.
        struct stat status {};
        return {stat(file.c_str(), &status) == 0 ? LockState::Unknown : LockState::Absent, 0};
    }
    char data[64];
    const ssize_t size = read(fd, data, sizeof data);
    close(fd);
    if (size < 0)
        return {LockState::Unknown, 0};
    const int pid = parseLockPid(data, size_t(size));
    return {pid > 0 ? LockState::Live : LockState::Stale, pid};
}

// Whether the lock `file` for `name` belongs to a running process. Our own PID in a lock we
// do not hold was left by an earlier process that had it.
FoundLock judgeLock(const LockRegistry& locks, const std::string& file, const std::string& name)
{
    FoundLock found = readLock(file);
    if (found.state != LockState::Live)
        return found;
    const bool alive = found.pid == getpid() ? heldHere(locks, name)
                                             : kill(found.pid, 0) == 0 || errno == EPERM;
    if (!alive)
        found.state = LockState::Stale;
    return found;
}

enum class Clearing { Free, Busy, StaleKept };

// Removes a stale lock. StaleKept: it names nobody but we may not remove it.
Clearing clearStaleLock(const LockRegistry& locks, const std::string& file, const std::string& name)
{
    switch (judgeLock(locks, file, name).state) {
    case LockState::Absent: return Clearing::Free;
    case LockState::Live:
    case LockState::Unknown: return Clearing::Busy;
    case LockState::Stale: break;
    }
    return unlink(file.c_str()) == 0 || errno == ENOENT ? Clearing::Free : Clearing::StaleKept;
}

// Writes our PID to a private file first and links that to the lock name, so nobody ever
// reads a lock half written. 0, EEXIST when a lock is there, or why the folder takes none.
int createLock(const std::string& folder, const std::string& file)
{
    const std::string temporary = folder + "/LTMP." + std::to_string(getpid());
    (void)unlink(temporary.c_str());   // left by an earlier process with our PID
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return errno;
    const std::string text = pidText(getpid());
    int error = 0;
    const ssize_t written = write(fd, text.data(), text.size());
    if (written != ssize_t(text.size()))
        error = written < 0 ? errno : EIO;
    // Others must read it to see the device is taken, whatever our umask.
    else if (fchmod(fd, 0644) != 0)
        error = errno;
    close(fd);
    if (error == 0 && link(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    (void)unlink(temporary.c_str());
    return error;
}

void removeIfOurs(const std::string& file)
{
    if (readLock(file).pid == getpid())
        (void)unlink(file.c_str());
}

void removeHeldLocks()
{
    LockRegistry& locks = registry();
    std::lock_guard guard(locks.mutex);
    for (const HeldLock& held : locks.held)
        removeIfOurs(held.file);
    locks.held.clear();
}

} // namespace

std::string uucpLockName(const std::string& devicePath)
{
    std::string resolved = devicePath;
    if (char* real = realpath(devicePath.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    const std::string devices = "/dev/";
    std::string name;
    if (resolved.compare(0, devices.size(), devices) == 0) {
        name = resolved.substr(devices.size());
        std::replace(name.begin(), name.end(), '/', '_');
    } else {
        const size_t slash = resolved.rfind('/');
        name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    }
    return "LCK.." + name;
}

int uucpLockOwner(const std::string& devicePath)
{
    const std::string name = uucpLockName(devicePath);
    LockRegistry& locks = registry();
    std::lock_guard guard(locks.mutex);
    for (const std::string& folder : lockFolders(locks)) {
        const FoundLock found = judgeLock(locks, folder + "/" + name, name);
        if (found.state == LockState::Live)
            return found.pid;
    }
    return 0;
}

int uucpLockTake(const std::string& devicePath, std::string* lockFile)
{
    lockFile->clear();
    const std::string name = uucpLockName(devicePath);
    LockRegistry& locks = registry();
    std::lock_guard guard(locks.mutex);
    const std::vector<std::string> folders = lockFolders(locks);

    // Every folder first: a live lock in the second one counts as much as in the first.
    std::vector<bool> staleKept(folders.size(), false);
    for (size_t i = 0; i < folders.size(); ++i) {
        const Clearing clearing = clearStaleLock(locks, folders[i] + "/" + name, name);
        if (clearing == Clearing::Busy)
            return EBUSY;
        staleKept[i] = clearing == Clearing::StaleKept;
    }

    for (size_t i = 0; i < folders.size(); ++i) {
        if (staleKept[i])
            continue;
        const std::string file = folders[i] + "/" + name;
        int result = createLock(folders[i], file);
        if (result == EEXIST) {
            // Another program took it since the look above; judge its lock once more.
            const Clearing clearing = clearStaleLock(locks, file, name);
            if (clearing == Clearing::Busy)
                return EBUSY;
            if (clearing == Clearing::StaleKept)
                continue;
            result = createLock(folders[i], file);
            if (result == EEXIST)
                return EBUSY;
        }
        if (result != 0)
            continue;   // missing, read-only or not ours to write: try the next folder
        if (!locks.exitHandlerSet) {
            // A program ending with a port open leaves no lock behind.
            locks.exitHandlerSet = std::atexit(removeHeldLocks) == 0;
        }
        locks.held.push_back({file, name});
        *lockFile = file;
        return 0;
    }
    // No folder takes a lock: the technician must still be able to work with the device.
    return 0;
}

void uucpLockClearStale(const std::string& devicePath)
{
    const std::string name = uucpLockName(devicePath);
    LockRegistry& locks = registry();
    std::lock_guard guard(locks.mutex);
    for (const std::string& folder : lockFolders(locks))
        (void)clearStaleLock(locks, folder + "/" + name, name);
}

void uucpLockRelease(const std::string& lockFile)
{
    if (lockFile.empty())
        return;
    LockRegistry& locks = registry();
    std::lock_guard guard(locks.mutex);
    const auto held = std::find_if(locks.held.begin(), locks.held.end(),
                                   [&](const HeldLock& lock) { return lock.file == lockFile; });
    if (held == locks.held.end())
        return;   // released already, or removed at exit
    locks.held.erase(held);
    removeIfOurs(lockFile);
}

void setUucpLockFolders(std::vector<std::string> folders)
{
    LockRegistry& locks = registry();
    std::lock_guard guard(locks.mutex);
    locks.folders = std::move(folders);
}
