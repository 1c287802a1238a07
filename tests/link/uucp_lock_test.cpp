// UUCP lock files around opening and closing a port, on a real pseudo-terminal, with the lock
// folder moved to a private one.
#include "child_process.h"
#include "lock_fixture.h"

#include "platform/serial_port.h"
#include "platform/uucp_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string busy = ": Device or resource busy";

std::string binaryPid(int pid)
{
    return std::string(reinterpret_cast<const char*>(&pid), sizeof pid);
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const std::string& contents)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << contents;
}

class UucpLockTest : public LockFolderTest {
protected:
    void SetUp() override
    {
        LockFolderTest::SetUp();
        const std::string pts = "/dev/pts/";
        ASSERT_EQ(path.compare(0, pts.size(), pts), 0) << path;
        lockFile = folder / ("LCK..pts_" + path.substr(pts.size()));
    }

    void TearDown() override
    {
        serialClose(port);
        LockFolderTest::TearDown();
    }

    int openPort(const std::string& device, std::string* reason, int* error)
    {
        port = serialOpen(device, reason, error);
        return port;
    }

    void closePort()
    {
        serialClose(port);
        port = -1;
    }

    fs::path lockFile;
    int port = -1;
};

TEST_F(UucpLockTest, OpenHoldsTheLockAndCloseRemovesIt)
{
    std::string reason;
    ASSERT_GE(openPort(path, &reason, nullptr), 0) << reason;
    EXPECT_EQ(readFile(lockFile), lockText(getpid()));
    EXPECT_EQ(uucpLockOwner(path), getpid());
    // Only the lock itself: the file it was written through is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    closePort();
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_EQ(uucpLockOwner(path), 0);
}

TEST_F(UucpLockTest, LiveLockRefusesTheOpenAndIsLeftAlone)
{
    ChildProcess owner("kestrel-owner");
    const struct {
        const char* form;
        std::string contents;
    } cases[] = {
        {"text", lockText(owner.pid())},
        {"binary", binaryPid(owner.pid())},
        {"text without padding", std::to_string(owner.pid()) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        writeFile(lockFile, c.contents);
        std::string reason;
        int error = 0;
        EXPECT_EQ(openPort(path, &reason, &error), -1);
        EXPECT_EQ(error, EBUSY);
        EXPECT_EQ(reason, path + busy);
        EXPECT_EQ(readFile(lockFile), c.contents);
        EXPECT_EQ(uucpLockOwner(path), owner.pid());
        // Nor does clearing stale locks at start-up touch it.
        uucpLockClearStale(path);
        EXPECT_EQ(readFile(lockFile), c.contents);
    }
}

TEST_F(UucpLockTest, StaleLockIsTakenOverAndRemovedAtClose)
{
    const int dead = deadPid();
    const struct {
        const char* form;
        std::string contents;
    } cases[] = {
        {"dead process", lockText(dead)},
        {"dead process, binary", binaryPid(dead)},
        {"garbage", "no pid here\n"},
        {"empty", ""},
        {"zero", lockText(0)},
        {"negative", lockText(-5)},
        // An earlier process with our PID ended without cleaning up.
        {"our PID, not held", lockText(getpid())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        writeFile(lockFile, c.contents);
        EXPECT_EQ(uucpLockOwner(path), 0);
        std::string reason;
        ASSERT_GE(openPort(path, &reason, nullptr), 0) << reason;
        EXPECT_EQ(readFile(lockFile), lockText(getpid()));
        closePort();
        EXPECT_FALSE(fs::exists(lockFile));
    }
}

TEST_F(UucpLockTest, CloseLeavesALockAnotherProgramWroteMeanwhile)
{
    std::string reason;
    ASSERT_GE(openPort(path, &reason, nullptr), 0) << reason;
    const std::string other = lockText(getpid() + 1);
    writeFile(lockFile, other);
    closePort();
    EXPECT_EQ(readFile(lockFile), other);
}

TEST_F(UucpLockTest, OpenRefusedAfterTakingTheLockGivesItBack)
{
    // flock belongs to the open file description, so this descriptor acts as another program.
    const int other = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    std::string reason;
    int error = 0;
    EXPECT_EQ(openPort(path, &reason, &error), -1);
    EXPECT_EQ(error, EBUSY);
    EXPECT_FALSE(fs::exists(lockFile));
    close(other);
}

TEST_F(UucpLockTest, SymlinkLocksTheDeviceItLeadsTo)
{
    const fs::path byId = folder / "by-id";
    fs::create_directory(byId);
    const fs::path link = byId / "usb-Kestrel_Box_0042-if00-port0";
    fs::create_symlink(path, link);
    EXPECT_EQ(uucpLockName(link.string()), lockFile.filename().string());

    std::string reason;
    ASSERT_GE(openPort(link.string(), &reason, nullptr), 0) << reason;
    EXPECT_EQ(readFile(lockFile), lockText(getpid()));
    EXPECT_EQ(uucpLockOwner(link.string()), getpid());
    closePort();
    EXPECT_FALSE(fs::exists(lockFile));

    // Another program's lock of the device refuses the link as well.
    ChildProcess owner("kestrel-owner");
    writeFile(lockFile, lockText(owner.pid()));
    int error = 0;
    EXPECT_EQ(openPort(link.string(), &reason, &error), -1);
    EXPECT_EQ(error, EBUSY);
    EXPECT_EQ(reason, link.string() + busy);
}

TEST_F(UucpLockTest, EveryFolderIsConsulted)
{
    const fs::path missing = folder / "missing";
    const fs::path second = folder / "second";
    fs::create_directory(second);
    setUucpLockFolders({missing.string(), second.string()});
    const fs::path secondLock = second / lockFile.filename();

    // The first folder is missing: the lock goes to the next one.
    std::string reason;
    ASSERT_GE(openPort(path, &reason, nullptr), 0) << reason;
    EXPECT_EQ(readFile(secondLock), lockText(getpid()));
    closePort();
    EXPECT_FALSE(fs::exists(secondLock));

    // A live lock in a later folder counts though the first one would take ours.
    fs::create_directory(missing);
    ChildProcess owner("kestrel-owner");
    writeFile(secondLock, lockText(owner.pid()));
    int error = 0;
    EXPECT_EQ(openPort(path, &reason, &error), -1);
    EXPECT_EQ(error, EBUSY);
    EXPECT_FALSE(fs::exists(missing / lockFile.filename()));
    EXPECT_EQ(uucpLockOwner(path), owner.pid());
}

// What an unprivileged program's serialOpen does when it may write in no lock folder: 0 when
// it opened the device, else its errno. Root writes anywhere, so as root the child is nobody.
int unprivilegedOpenError(const std::string& device)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(255);
        std::string reason;
        int error = 0;
        const int fd = serialOpen(device, &reason, &error);
        _exit(fd >= 0 ? 0 : error);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(UucpLockTest, UnwritableFolderStillHonoursLiveLocks)
{
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    // A technician who may not write a lock can still work with the device ...
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(unprivilegedOpenError(path), 0);
    EXPECT_TRUE(fs::is_empty(folder));

    // ... but not against a program that holds it: this one, seen by the child as another
    // user's process.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    writeFile(lockFile, lockText(getpid()));
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(unprivilegedOpenError(path), EBUSY);
    EXPECT_EQ(readFile(lockFile), lockText(getpid()));
}

TEST_F(UucpLockTest, ProgramEndingWithThePortOpenLeavesNoLiveLock)
{
    const struct {
        const char* ending;
        bool cleanExit;
    } cases[] = {
        {"exit", true},
        {"crash", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            std::string reason;
            if (serialOpen(path, &reason) < 0)
                _exit(1);
            if (c.cleanExit)
                std::exit(0);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // A clean exit removes the lock; a crash leaves it naming a process that is gone.
        if (c.cleanExit)
            EXPECT_FALSE(fs::exists(lockFile));
        else
            EXPECT_EQ(readFile(lockFile), lockText(child));
        // The next start clears it away.
        uucpLockClearStale(path);
        EXPECT_FALSE(fs::exists(lockFile));

        std::string reason;
        ASSERT_GE(openPort(path, &reason, nullptr), 0) << reason;
        EXPECT_EQ(readFile(lockFile), lockText(getpid()));
        closePort();
    }
}

} // namespace
