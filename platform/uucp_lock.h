// UUCP lock files: while a port is open, LCK..<name> in the lock folder holds our PID, so
// terminal programs and dial-out tools on the machine leave the device alone, and we them.
#pragma once

#include <string>
#include <vector>

// The lock file's name for a device, after symlinks are resolved: the part after "/dev/" with
// each '/' as '_' ("/dev/ttyUSB0" -> "LCK..ttyUSB0", "/dev/pts/5" -> "LCK..pts_5"); the base
// name for a path outside /dev.
std::string uucpLockName(const std::string& devicePath);

// The PID of a live process named by a lock of the device in any lock folder, 0 when none.
// Our own PID counts only while this process holds that lock (else it is a leftover).
int uucpLockOwner(const std::string& devicePath);

// Takes the lock for `devicePath`. A lock naming a live process makes it fail with EBUSY; one
// naming a dead process, or unreadable, is stale and taken over. Returns 0 and the lock file
// in `lockFile`, which is empty when no lock folder is writable (the device may still be used).
int uucpLockTake(const std::string& devicePath, std::string* lockFile);
// Removes every lock of `devicePath` that names a process no longer running (a crash of this
// program or another's); live and unreadable locks stay. For the ports at start-up.
void uucpLockClearStale(const std::string& devicePath);
// Removes a lock uucpLockTake made, unless another process has written it meanwhile.
void uucpLockRelease(const std::string& lockFile);

// Tests only: looks for and creates lock files in `folders` instead of /var/lock and
// /run/lock; an empty list restores those.
void setUucpLockFolders(std::vector<std::string> folders);
