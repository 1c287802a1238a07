// The lock file name other programs look for.
#include "platform/uucp_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(UucpLockName, DeviceNameBelowDevWithSlashesAsUnderscores)
{
    // The pid in the name keeps runs in parallel apart, and a link left from an earlier run is
    // removed before this one is made.
    const auto link = std::filesystem::temp_directory_path()
        / ("kestrel-null-link-" + std::to_string(getpid()));
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/dev/null", link);

    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"},
        {"/dev/ttyS3", "LCK..ttyS3"},
        {"/dev/pts/5", "LCK..pts_5"},
        {"/dev/usb/tts/0", "LCK..usb_tts_0"},
        {"/home/tech/box-port", "LCK..box-port"},
        {link.string(), "LCK..null"},
    };
    // Below /dev the rest of the path is kept with slashes turned to underscores; elsewhere only
    // the last part stays, and a link is named after its target, here /dev/null.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(uucpLockName(c.path), c.name);
    }
    std::filesystem::remove(link);
}

} // namespace
