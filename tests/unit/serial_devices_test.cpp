/*
 * Builds a throwaway dev and sys tree under /tmp and checks how listSerialDevices orders and
 * labels what it finds there, and how deviceGroupName reads a node's owner group. Each test gets a
 * fresh tree from SetUp, which the helpers fill with device files, by-id symlinks and sysfs type
 * files, and listed() reduces the result to path and label pairs for comparison.
 */
#include "platform/serial_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <grp.h>
#include <stdlib.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A /dev and /sys of our own, removed afterwards.
class FakeDeviceTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing Xs in place, so pattern holds the created directory's name
        // afterwards.
        char pattern[] = "/tmp/kestrel-devices-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        dev = root + "/dev";
        sys = root + "/sys";
        fs::create_directories(dev + "/serial/by-id");
        fs::create_directories(sys + "/class/tty");
    }
    void TearDown() override
    {
        // The error code keeps remove_all from throwing during teardown if the tree is already
        // partly gone.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Creates a one-byte regular file under the node's name.
    void device(const std::string& name) { std::ofstream(dev + "/" + name).put('\0'); }
    void byId(const std::string& name, const std::string& target)
    {
        fs::create_symlink(target, dev + "/serial/by-id/" + name);
    }
    void portType(const std::string& name, const std::string& text)
    {
        fs::create_directories(sys + "/class/tty/" + name);
        std::ofstream(sys + "/class/tty/" + name + "/type") << text;
    }

    std::vector<std::pair<std::string, std::string>> listed() const
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const SerialDeviceEntry& entry : listSerialDevices(dev, sys))
            pairs.emplace_back(entry.path, entry.label);
        return pairs;
    }

    std::string root, dev, sys;
};

} // namespace

TEST_F(FakeDeviceTree, ByIdNamesFirstThenAdaptersByNumberThenPortsWithHardware)
{
    // tty0, ttyUSB without a number, ttyUSBx1 and console appear nowhere in the expected list.
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyACM1", "ttyACM0", "ttyS0",
                             "ttyS1", "ttyS2", "ttyS3", "ttyS10", "tty0", "ttyUSB", "ttyUSBx1",
                             "console"})
        device(name);
    byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB2");
    byId("usb-Arduino_Uno_7563-if00", dev + "/ttyACM0");        // an absolute link
    byId("usb-Gone_Adapter-if00-port0", "../../ttyUSB7");       // its adapter was pulled
    portType("ttyS0", "4\n");
    portType("ttyS1", "0\n");      // a phantom of the 8250 driver
    portType("ttyS3", "junk\n");   // ttyS2 has no type at all
    portType("ttyS10", "4\n");

    // By-id links come first, sorted by name and labelled with the node they reach; the link to
    // ttyUSB7 is dropped since its node is absent. Then come ttyUSB and ttyACM nodes in numeric
    // order (2 before 10), then ttyS nodes only where the type file reads 4, each labelled with
    // its own path. ttyUSB2 and ttyACM0 appear both through their links and directly.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {dev + "/serial/by-id/usb-Arduino_Uno_7563-if00", "usb-Arduino_Uno_7563-if00 (ttyACM0)"},
        {dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
         "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (ttyUSB2)"},
        {dev + "/ttyUSB0", dev + "/ttyUSB0"},
        {dev + "/ttyUSB2", dev + "/ttyUSB2"},
        {dev + "/ttyUSB10", dev + "/ttyUSB10"},
        {dev + "/ttyACM0", dev + "/ttyACM0"},
        {dev + "/ttyACM1", dev + "/ttyACM1"},
        {dev + "/ttyS0", dev + "/ttyS0"},
        {dev + "/ttyS10", dev + "/ttyS10"},
    };
    EXPECT_EQ(listed(), expected);
}

// The same folders named with a trailing slash list the same paths, each once.
TEST_F(FakeDeviceTree, AFolderWithATrailingSlashGivesTheSamePaths)
{
    device("ttyUSB0");
    byId("usb-FTDI_A-if00-port0", "../../ttyUSB0");
    const auto plain = listed();
    std::vector<std::pair<std::string, std::string>> slashed;
    for (const SerialDeviceEntry& entry : listSerialDevices(dev + "/", sys + "/"))
        slashed.emplace_back(entry.path, entry.label);
    // One by-id link and one node; the slashed folders must neither double nor alter them.
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(slashed, plain);
}

TEST_F(FakeDeviceTree, MissingFoldersListNothing)
{
    EXPECT_TRUE(listSerialDevices(root + "/none", root + "/none").empty());
    EXPECT_TRUE(listed().empty());

    // Without /sys no ttyS can be shown to be real; adapters still are.
    device("ttyS0");
    device("ttyUSB0");
    const auto devices = listSerialDevices(dev, root + "/none");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, dev + "/ttyUSB0");
}

TEST_F(FakeDeviceTree, TheGroupIsTheOwnerGroupOfTheNode)
{
    device("ttyUSB0");
    // The test expects the new file's group to be the process's effective group.
    const group* own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(deviceGroupName(dev + "/ttyUSB0"), own->gr_name);
    // A missing node and an empty path both give an empty name.
    EXPECT_EQ(deviceGroupName(dev + "/ttyUSB9"), "");
    EXPECT_EQ(deviceGroupName(""), "");
}
