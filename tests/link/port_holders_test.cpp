// Finding the programs that hold a device, on a real pseudo-terminal.
#include "child_process.h"
#include "lock_fixture.h"

#include "platform/port_holders.h"
#include "platform/uucp_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ownProgramName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

using PortHoldersTest = LockFolderTest;

TEST_F(PortHoldersTest, LockFileThenFlockThenOpenDescriptorsEachOnce)
{
    ChildProcess idle("kestrel-idle");
    ChildProcess lockOwner("kestrel-uucp");
    const std::string device = path;
    ChildProcess flockOwner("kestrel-flock", [device] {
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
            _exit(1);
    });
    std::ofstream(folder / uucpLockName(path)) << lockText(lockOwner.pid());

    const fs::path link = folder / "usb-Kestrel_Box-if00-port0";
    fs::create_symlink(path, link);
    for (const std::string& name : {path, link.string()}) {
        SCOPED_TRACE(name);
        const std::vector<PortHolder> holders = findPortHolders(name);
        ASSERT_EQ(holders.size(), 3u);
        EXPECT_EQ(holders[0].pid, lockOwner.pid());
        EXPECT_EQ(holders[0].program, "kestrel-uucp");
        // Found through /proc/locks: by descriptors alone, this older process would come first.
        EXPECT_EQ(holders[1].pid, flockOwner.pid());
        EXPECT_EQ(holders[1].program, "kestrel-flock");
        EXPECT_EQ(holders[2].pid, getpid());
        EXPECT_EQ(holders[2].program, ownProgramName());
    }
}

TEST_F(PortHoldersTest, ReleasedDeviceShowsNoHolders)
{
    close(peerSlave);
    peerSlave = -1;
    std::ofstream(folder / uucpLockName(path)) << lockText(deadPid());
    // Only the master is open now, and a lock naming a process that is gone names nobody.
    EXPECT_TRUE(findPortHolders(path).empty());
}

} // namespace
