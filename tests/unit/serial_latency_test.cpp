// The latency timer of a USB adapter, over a fake sysfs tree.
#include "platform/serial_latency.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string; a file that cannot be opened gives an empty string, so a
// later comparison fails instead of throwing.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LatencyTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in this array in place, so afterwards the array holds the
        // new folder's name; a failed ASSERT here stops the test before root is used.
        char pattern[] = "/tmp/kestrel-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }

    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Builds root/sys/class/tty/<name>/device/latency_timer holding value, which the cases below
    // expect lowerLatency to find for /dev/<name> when given root/sys as the sysfs root.
    fs::path timerOf(const std::string& name, const std::string& value)
    {
        const fs::path device = root / "sys/class/tty" / name / "device";
        fs::create_directories(device);
        std::ofstream(device / "latency_timer") << value;
        return device / "latency_timer";
    }

    fs::path root;
};

TEST_F(LatencyTimerTest, LoweredToOneAtOpenAndPutBackAtClose)
{
    const fs::path plain = timerOf("ttyUSB0", "16\n");
    // A by-id link names the adapter it leads to.
    const fs::path linked = timerOf("ttyUSB1", "32\n");
    fs::create_directories(root / "dev/serial/by-id");
    // The link's target must exist under root for the link to resolve; the test expects the timer
    // of the target's name, ttyUSB1, not of the link's own name.
    std::ofstream(root / "dev/ttyUSB1").put('\0');
    const fs::path link = root / "dev/serial/by-id/usb-Kestrel_Box-if00-port0";
    fs::create_symlink(root / "dev/ttyUSB1", link);
    const fs::path alreadyLow = timerOf("ttyUSB2", "1\n");

    const struct {
        std::string device;
        fs::path timer;
        std::string before;
        bool changed;
    } cases[] = {
        {"/dev/ttyUSB0", plain, "16\n", true},
        {link.string(), linked, "32\n", true},
        {"/dev/ttyUSB2", alreadyLow, "1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // A descriptor of -1 leaves only the sysfs timer to act on, so lowLatencySet stays false
        // while the file is still lowered.
        const LatencySettings saved = lowerLatency(-1, c.device, (root / "sys").string());
        EXPECT_FALSE(saved.lowLatencySet);   // no device to ask
        EXPECT_EQ(readFile(c.timer), "1\n");
        // An empty latencyTimerFile means nothing was changed: a timer already at 1 is left alone,
        // and restoreLatency then has nothing to put back.
        EXPECT_EQ(saved.latencyTimerFile.empty(), !c.changed);
        restoreLatency(-1, saved);
        EXPECT_EQ(readFile(c.timer), c.before);
    }
}

TEST_F(LatencyTimerTest, MissingTimerIsNoError)
{
    // A tty with no device folder offers no timer file.
    fs::create_directories(root / "sys/class/tty/ttyS0");
    const LatencySettings saved = lowerLatency(-1, "/dev/ttyS0", (root / "sys").string());
    EXPECT_TRUE(saved.latencyTimerFile.empty());
    restoreLatency(-1, saved);
    // restoreLatency with nothing saved creates no files on its way.
    EXPECT_FALSE(fs::exists(root / "sys/class/tty/ttyS0/device"));
}

} // namespace
