// An adapter pulled and plugged back: the port is reached through a link (as through
// /dev/serial/by-id), the box's end of the pty closes, the link goes and is pointed at a new
// pty; the session says so and opens the new device with the same settings.
#include "pty_fixture.h"
#include "recording_window.h"
#include "link/commands.h"
#include "link/port_control.h"
#include "link/reconnect.h"
#include "link/transmit.h"
#include "session/session.h"

#include <filesystem>
#include <memory>

#include <stdlib.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class ReconnectLinkTest : public ::testing::Test {
protected:
    RecordingWindow view;
    SettingsFolder settings;
    std::unique_ptr<Pty> box = std::make_unique<Pty>();
    std::string folder;
    std::string link;
    Window w = nullptr;

    void SetUp() override
    {
        char pattern[] = "/tmp/kestrel-by-id-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        link = folder + "/usb-Adapter_A50285BI-if00-port0";
        fs::create_symlink(box->path, link);
        settings.mapPort(1, link);
        w = fakeWindow(1);
        ASSERT_EQ(initSession(w, 1), 1);
        sessions[1].baudRate = 57600;
        ASSERT_EQ(openPort(w), 1) << sessions[1].openFailure;
    }

    void TearDown() override
    {
        if (sessions[1].inUse == 1)
            destroySession(w);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string screen()
    {
        std::lock_guard lock(sessions[1].screenMutex);
        return std::string(reinterpret_cast<const char*>(sessions[1].screen.cells()), kScreenCells);
    }
    bool screenShows(const std::string& text)
    {
        return waitUntil([&] { return screen().find(text) != std::string::npos; });
    }

    // The adapter is pulled: its node (here the link) goes, and the line hangs up.
    void unplug()
    {
        fs::remove(link);
        box->closeMaster();
        ASSERT_TRUE(view.takePosted(command::portLost));
        EXPECT_EQ(handlePortLost(w), 1);
    }
    void plugIn()
    {
        box = std::make_unique<Pty>();
        fs::create_symlink(box->path, link);
    }
};

TEST_F(ReconnectLinkTest, TheSameDeviceComingBackIsOpenedAgain)
{
    unplug();
    EXPECT_EQ(sessions[1].connected.load(), 0);
    EXPECT_TRUE(sessions[1].reconnectWaiting.load());
    EXPECT_TRUE(screenShows("[port lost: usb-Adapter_A50285BI-if00-port0]")) << screen();
    EXPECT_TRUE(screenShows("[waiting for it to come back]")) << screen();
    EXPECT_EQ(screen().find("<CE-"), 0u);   // the one mark stays, before the words

    plugIn();
    ASSERT_TRUE(view.takePosted(command::portReturned));
    EXPECT_EQ(handlePortReturned(w), 1) << sessions[1].openFailure;
    EXPECT_EQ(sessions[1].connected.load(), 1);
    EXPECT_FALSE(sessions[1].reconnectWaiting.load());
    EXPECT_FALSE(sessions[1].reconnectThread.joinable());
    EXPECT_TRUE(screenShows("[port back: usb-Adapter_A50285BI-if00-port0 reopened at 57600]"))
        << screen();

    // Both ways work on the new device, at the speed the session had.
    box->write("boot> ");
    EXPECT_TRUE(screenShows("boot> "));
    EXPECT_EQ(sendTypedChar(w, 'x'), 1);
    EXPECT_EQ(box->read(1), "x");
    EXPECT_EQ(sessions[1].baudRate.load(), 57600u);

    // And it can be lost and found a second time.
    unplug();
    plugIn();
    ASSERT_TRUE(view.takePosted(command::portReturned));
    EXPECT_EQ(handlePortReturned(w), 1) << sessions[1].openFailure;
}

TEST_F(ReconnectLinkTest, ConnectingByHandOrAnotherDeviceEndsTheWatch)
{
    // The technician connects by hand: the watch ends, and a device coming back later is
    // left alone.
    unplug();
    stopWatchingForDevice(sessions[1]);
    EXPECT_FALSE(sessions[1].reconnectWaiting.load());
    plugIn();
    EXPECT_FALSE(view.takePosted(command::portReturned, 300ms));
    EXPECT_EQ(handlePortReturned(w), 0);
    EXPECT_EQ(sessions[1].connected.load(), 0);

    // The port was given another device meanwhile: its old one coming back is not opened.
    ASSERT_EQ(openPort(w), 1) << sessions[1].openFailure;
    unplug();
    Pty other;
    settings.mapPort(1, other.path);
    plugIn();
    ASSERT_TRUE(view.takePosted(command::portReturned));
    EXPECT_EQ(handlePortReturned(w), 0);
    EXPECT_EQ(sessions[1].connected.load(), 0);
    EXPECT_FALSE(sessions[1].reconnectWaiting.load());

    // A port the technician closed is not watched at all.
    ASSERT_EQ(openPort(w), 1) << sessions[1].openFailure;
    EXPECT_EQ(closePort(w), 1);
    EXPECT_EQ(handlePortLost(w), 0);
    EXPECT_FALSE(sessions[1].reconnectWaiting.load());
}

// Closing the window while its lost device is watched for ends the watch with it.
TEST_F(ReconnectLinkTest, ClosingTheWindowEndsTheWatch)
{
    unplug();
    ASSERT_TRUE(sessions[1].reconnectThread.joinable());
    EXPECT_EQ(destroySession(w), 1);
    EXPECT_FALSE(sessions[1].reconnectThread.joinable());
    EXPECT_EQ(sessions[1].reconnectWake.load(), -1);
}

} // namespace
