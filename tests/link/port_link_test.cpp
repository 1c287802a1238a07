// The session's port, receive thread and transmit path on real pseudo-terminals.
#include "pty_fixture.h"
#include "session_fixture.h"
#include "recording_window.h"
#include "link/screen_output.h"
#include "link/commands.h"
#include "link/port_control.h"
#include "link/receive_loop.h"
#include "link/serial_device.h"
#include "session/session.h"
#include "link/transmit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

class PortLinkTest : public ::testing::Test {
protected:
    RecordingWindow view;
    SettingsFolder settings;
    Pty box1;

    void SetUp() override
    {
        settings.mapPort(1, box1.path);
    }

    void TearDown() override
    {
        destroyEverySession();
    }

    // A session window for COMn, opened.
    Window open(int port)
    {
        const Window w = fakeWindow(port);
        EXPECT_EQ(initSession(w, port), 1);
        EXPECT_EQ(openPort(w), 1) << sessions[port].openFailure;
        return w;
    }

    std::string screenOf(int slot)
    {
        std::lock_guard lock(sessions[slot].screenMutex);
        return std::string(reinterpret_cast<const char*>(sessions[slot].screen.cells()),
                           kScreenCells);
    }

    bool screenShows(int slot, const std::string& text)
    {
        return waitUntil([&] { return screenOf(slot).find(text) != std::string::npos; });
    }
};

// Records the size of every read the receive path makes, on top of the real device.
std::atomic<size_t> largestRead{0};
std::atomic<int> readCount{0};
long recordingRead(int fd, uint8_t* buffer, size_t length, int* error)
{
    const long n = serialRead(fd, buffer, length, error);
    if (n > 0) {
        readCount++;
        if (size_t(n) > largestRead)
            largestRead = size_t(n);
    }
    return n;
}
const SerialDevice recordingDevice{serialWrite, recordingRead, serialInputQueue,
                                    serialOutputQueue, serialLineErrors};

} // namespace

TEST_F(PortLinkTest, BurstArrivesInOrderInBlocksOf128)
{
    largestRead = 0;
    readCount = 0;
    setSerialDevice(&recordingDevice);
    const Window w = open(1);
    sessions[1].sectorSemaphore.reset(false);

    std::string burst;
    for (int i = 0; burst.size() < 1500; ++i)
        burst += "line " + std::to_string(i) + " of the box's console\r\n";
    burst += "s:down_sector 002A\r\n";
    box1.write(burst);

    EXPECT_TRUE(waitUntil([] { return sessions[1].sectorSemaphore.count() == 1; }));
    EXPECT_EQ(sessions[1].requestedSector.load(), 0x2A);
    EXPECT_TRUE(screenShows(1, "s:down_sector 002A"));
    EXPECT_LE(largestRead.load(), 128u);
    EXPECT_GE(readCount.load(), int(burst.size() / 128));
    closePort(w);
    setSerialDevice(nullptr);
}

TEST_F(PortLinkTest, DefaultLineSettingsReachTheDevice)
{
    open(1);
    termios t{};
    ASSERT_EQ(tcgetattr(box1.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK), 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
}

TEST_F(PortLinkTest, DeviceInUseFailsAndLeavesTheSessionClosed)
{
    open(1);
    settings.mapPort(2, box1.path);
    const Window second = fakeWindow(2);
    ASSERT_EQ(initSession(second, 2), 1);
    EXPECT_EQ(openPort(second), 0);
    EXPECT_EQ(sessions[2].connected.load(), 0);
    EXPECT_NE(sessions[2].openFailure.find(box1.path), std::string::npos);
    EXPECT_EQ(sessions[1].connected.load(), 1);

    settings.mapPort(3, "/dev/kestrel-no-such-device");
    const Window third = fakeWindow(3);
    ASSERT_EQ(initSession(third, 3), 1);
    EXPECT_EQ(openPort(third), 0);
    EXPECT_NE(sessions[3].openFailure.find("/dev/kestrel-no-such-device: No such file"),
              std::string::npos)
        << sessions[3].openFailure;
    // The hourglass is taken back on every way out.
    const auto cursors = view.callsOf(WindowCall::BusyCursor);
    ASSERT_EQ(cursors.size() % 2, 0u);
    EXPECT_EQ(cursors.back().param, 0);
}

TEST_F(PortLinkTest, CloseWhileTheBoxSendsThenReopen)
{
    const Window w = open(1);
    const uint32_t firstThread = sessions[1].receiveThreadId;
    EXPECT_NE(firstThread, 0u);

    std::atomic<bool> sending{true};
    std::thread box([&] {
        const std::string text(64, 'z');
        while (sending) {
            if (::write(box1.master, text.data(), text.size()) < 0) {
                pollfd p{box1.master, POLLOUT, 0};
                poll(&p, 1, 10);
            }
        }
    });
    EXPECT_TRUE(screenShows(1, "zzzz"));
    EXPECT_EQ(closePort(w), 1);
    EXPECT_EQ(sessions[1].receiveThreadId.load(), 0u);
    EXPECT_FALSE(sessions[1].receiveThread.joinable());
    EXPECT_EQ(sessions[1].portHandle.load(), -1);

    EXPECT_EQ(openPort(w), 1);
    EXPECT_NE(sessions[1].receiveThreadId.load(), 0u);
    EXPECT_NE(sessions[1].receiveThreadId.load(), firstThread);
    sending = false;
    box.join();
    box1.write("\r\nafter reopen\r\n");
    EXPECT_TRUE(screenShows(1, "after reopen"));
}

// Closing one port must not stop another port's receive thread.
TEST_F(PortLinkTest, ClosingOnePortLeavesTheOtherReceiving)
{
    Pty box2;
    settings.mapPort(2, box2.path);
    open(1);
    const Window second = open(2);
    sessions[1].sectorSemaphore.reset(false);
    EXPECT_EQ(closePort(second), 1);

    box1.write("s:down_sector 0003\r\n");
    EXPECT_TRUE(waitUntil([] { return sessions[1].sectorSemaphore.count() == 1; }));
    EXPECT_EQ(sessions[1].requestedSector.load(), 3);
    EXPECT_TRUE(screenShows(1, "s:down_sector 0003"));
}

TEST_F(PortLinkTest, TypedCharactersWithAndWithoutEcho)
{
    largestRead = 0;
    readCount = 0;
    setSerialDevice(&recordingDevice);
    const Window w = open(1);
    EXPECT_EQ(sendTypedChar(w, 'a'), 1);
    EXPECT_EQ(box1.read(1), "a");
    EXPECT_EQ(screenOf(1)[0], 'a');

    sessions[1].localEcho = 0;
    EXPECT_EQ(sendTypedChar(w, 'b'), 1);
    EXPECT_EQ(box1.read(1), "b");
    EXPECT_EQ(screenOf(1)[1], ' ');
    // Sending, and the output draining, make the receive thread read nothing.
    EXPECT_EQ(readCount.load(), 0);
    closePort(w);
    setSerialDevice(nullptr);
}

// A paste longer than the line's buffer goes out behind the window's back: the call returns while
// the box has read nothing yet, and every byte arrives in order; closing the port ends the rest.
TEST_F(PortLinkTest, ALongPasteNeverHoldsTheWindow)
{
    const Window w = open(1);
    sessions[1].localEcho = 0;
    std::string text;
    for (int line = 0; line < 2000; ++line)
        text += "setenv line" + std::to_string(line) + "\n";
    std::string expected = text;
    std::replace(expected.begin(), expected.end(), '\n', '\r');
    ASSERT_GT(text.size(), 20000u);   // far more than a pseudo-terminal holds unread
    EXPECT_EQ(sendPastedText(w, reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              PasteOutcome::sent);
    EXPECT_EQ(box1.read(expected.size(), 20s), expected);

    EXPECT_EQ(sendPastedText(w, reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              PasteOutcome::sent);
    EXPECT_EQ(closePort(w), 1);   // returns with the rest unsent: nobody reads the box's end
    EXPECT_FALSE(sessions[1].modeThread.joinable());
}

// The adapter is pulled (here: the box's end of the pty closes).
TEST_F(PortLinkTest, VanishedDeviceEndsTheThreadWithOneMark)
{
    const Window w = open(1);
    box1.closeMaster();
    EXPECT_TRUE(waitUntil([] { return sessions[1].receiveThreadId.load() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return view.count(WindowCall::PostCommand) == 1; }));
    EXPECT_EQ(view.callsOf(WindowCall::PostCommand)[0].command, command::portLost);
    const std::string screen = screenOf(1);
    EXPECT_EQ(screen.find("<CE-"), 0u);
    EXPECT_EQ(screen.find("<CE-", 1), std::string::npos);

    // The window answers with a close; the port opens again once a device is there.
    EXPECT_EQ(closePort(w), 1);
    Pty replacement;
    settings.mapPort(1, replacement.path);
    EXPECT_EQ(openPort(w), 1) << sessions[1].openFailure;
    replacement.write("back\r\n");
    EXPECT_TRUE(screenShows(1, "back"));
}

// After a close, nothing may reach the descriptor number the port had: Linux gives it to
// the next file opened, which could be the settings file or a saved block.
TEST_F(PortLinkTest, NoWriteReachesTheOldDescriptorAfterClose)
{
    const Window w = open(1);
    std::atomic<bool> writing{true};
    std::atomic<int> triesAfterClose{0};
    std::atomic<int> takenAfterClose{0};
    std::thread writer([&] {
        const std::string chunk(128, 'S');
        while (writing) {
            const bool closed = sessions[1].portHandle.load() == -1;
            const int r = writeBlock(w, reinterpret_cast<const uint8_t*>(chunk.data()), 128);
            if (closed) {
                triesAfterClose++;
                takenAfterClose += r;
            }
            box1.read(1, 1ms);
        }
    });
    std::this_thread::yield();
    EXPECT_EQ(closePort(w), 1);
    char name[] = "/tmp/kestrel-reuse-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    EXPECT_TRUE(waitUntil([&] { return triesAfterClose >= 20; }));
    writing = false;
    writer.join();
    EXPECT_EQ(lseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(takenAfterClose.load(), 0);
    ::close(file);
    std::remove(name);
}

TEST_F(PortLinkTest, ThreadThatCannotSetItselfUpAsksForTheClose)
{
    const Window w = fakeWindow(1);
    ASSERT_EQ(initSession(w, 1), 1);
    sessions[1].connected = 1;
    EXPECT_EQ(receiveLoop(sessions[1], -1), 0);
    const auto boxes = view.callsOf(WindowCall::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to create event for thread!");
    EXPECT_EQ(boxes[0].caption, "TORVA Error!");
    const auto posted = view.callsOf(WindowCall::PostCommand);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].command, command::portLost);
    EXPECT_EQ(closePort(w), 1);
    EXPECT_EQ(sessions[1].connected.load(), 0);
}

// A program that ends with a port open (a library calling exit() when the display goes away)
// must end normally, not abort on a thread still running in the session table.
TEST_F(PortLinkTest, ExitWithAPortOpenEndsNormally)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            open(1);
            box1.write("text for the receive thread\r\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// An announced download nobody answered must not leave the port deaf to data-block offers
// once it is closed and opened again.
TEST_F(PortLinkTest, ClosingAfterAnUnansweredAnnouncementReturnsToIdle)
{
    const Window w = open(1);
    box1.write("s:down_start 0004\r\n");
    ASSERT_TRUE(waitUntil([] { return sessions[1].transfer.mode.load() == TransferMode::download; }));
    EXPECT_EQ(closePort(w), 1);
    EXPECT_EQ(sessions[1].transfer.mode.load(), TransferMode::idle);
    EXPECT_EQ(sessions[1].downloadArmed.load(), 0);
}
