// The link under faults: the device vanishing mid-transfer, a box that stops answering, a box
// that floods the line, and two ports busy at once.
#include "boxsim_harness.h"
#include "session_fixture.h"
#include "link/file_selection.h"
#include "link/mode_command.h"
#include "pty_fixture.h"
#include "recording_window.h"
#include "link/commands.h"
#include "link/port_control.h"
#include "link/transmit.h"
#include "session/session.h"
#include "link/block_dispatch.h"

#include <random>
#include <thread>

using namespace std::chrono_literals;
using boxsim_test::Bytes;
using boxsim_test::TempFile;

namespace {

class FaultLinkTest : public ::testing::Test {
protected:
    RecordingWindow view;
    SettingsFolder settings;

    void TearDown() override
    {
        destroyEverySession();
    }

    Window open(int port, const std::string& device)
    {
        settings.mapPort(port, device);
        const Window w = fakeWindow(port);
        if (sessions[port].inUse != 1) {
            EXPECT_EQ(initSession(w, port), 1);
        }
        EXPECT_EQ(openPort(w), 1) << sessions[port].openFailure;
        return w;
    }

    // Starts an image download on `w`'s port whose box is the test's own pty.
    void startDownload(Window w, Pty& box, const std::string& image)
    {
        box.write("s:down_start 0100\r\n");
        ASSERT_TRUE(view.takePosted(608));
        view.fileNames.push_back(image);
        handleUploadCommand(w);
        ASSERT_EQ(sessions[1].transferActive.load(), 1);
    }

    std::string screenOf(int slot)
    {
        std::lock_guard lock(sessions[slot].screenMutex);
        return std::string(reinterpret_cast<const char*>(sessions[slot].screen.cells()),
                           kScreenCells);
    }
};

} // namespace

// The adapter is pulled in the middle of a sector: the threads end, the window is told, and
// the port opens again once a device is there.
TEST_F(FaultLinkTest, DeviceVanishesMidDownload)
{
    TempFile image(boxsim_test::patternImage(1 << 20));
    auto box = std::make_unique<Pty>();
    const Window w = open(1, box->path);
    startDownload(w, *box, image.path());
    box->write("s:down_sector 0000\r\n");
    EXPECT_FALSE(box->read(1000).empty());       // the sector is on its way
    box->closeMaster();

    EXPECT_TRUE(view.takePosted(command::portLost));
    EXPECT_TRUE(waitUntil([] { return sessions[1].receiveThreadId.load() == 0; }));
    EXPECT_NE(screenOf(1).find("<CE-"), std::string::npos);
    EXPECT_EQ(closePort(w), 1);                   // what the window does with the notice
    EXPECT_FALSE(sessions[1].senderThreadA.joinable());
    EXPECT_EQ(sessions[1].transferActive.load(), 0);

    Pty replacement;
    settings.mapPort(1, replacement.path);
    EXPECT_EQ(openPort(w), 1) << sessions[1].openFailure;
    replacement.write("back again\r\n");
    EXPECT_TRUE(waitUntil([&] { return screenOf(1).find("back again") != std::string::npos; }));
}

TEST_F(FaultLinkTest, DeviceVanishesMidDataBlock)
{
    auto box = std::make_unique<Pty>();
    const Window w = open(1, box->path);
    box->write("\x1b\xda\xaah:down_data");
    EXPECT_EQ(box->read(11), "\x1b\xda\xdds:send id");
    box->write("h:plq7w\r");
    EXPECT_EQ(box->read(12), "s:send size\r");
    box->closeMaster();
    EXPECT_TRUE(view.takePosted(command::portLost));
    EXPECT_EQ(closePort(w), 1);
    EXPECT_EQ(sessions[1].transfer.conversationStep.load(), 0);
    EXPECT_EQ(sessions[1].transfer.mode.load(), TransferMode::idle);
}

// The box falls silent between sectors: the window stays usable and the user can disconnect.
TEST_F(FaultLinkTest, BoxStopsAnsweringMidDownload)
{
    TempFile image(boxsim_test::patternImage(1 << 20));
    Pty box;
    const Window w = open(1, box.path);
    startDownload(w, box, image.path());
    box.write("s:down_sector 0000\r\n");
    EXPECT_EQ(box.read(4100).size(), 4100u);
    EXPECT_EQ(sendTypedChar(w, 'x'), 1);          // typing still goes out
    EXPECT_EQ(box.read(1), "x");
    EXPECT_EQ(closePort(w), 1);                   // returns: the waiting sender was woken
    EXPECT_FALSE(sessions[1].senderThreadA.joinable());
    EXPECT_EQ(sessions[1].downloadArmed.load(), 0);
}

// A megabyte of random bytes at 921600 baud, with escape leads and pieces of keywords mixed in.
TEST_F(FaultLinkTest, FloodOfRandomBytesIsShownAndNothingHangs)
{
    Pty box;
    const Window w = open(1, box.path);
    std::mt19937 random(99);
    std::string flood;
    const char* pieces[] = {"\x1b\xda", "\x1b\xda\xaah:down_", "s:down_sec", "s:down_start 00",
                            "\x1b\xda\xdds:send", "\r\n"};
    while (flood.size() < (1u << 20)) {
        if (random() % 64 == 0)
            flood += pieces[random() % std::size(pieces)];
        else
            flood += char(random());
    }
    flood += "\r\nend of the flood\r\n";
    // The box sends at 921600 baud: each millisecond's 92 bytes when their time has come, so
    // the program meets the line's pace and block sizes rather than a pseudo-terminal's.
    constexpr size_t kBytesPerMs = 921600 / 10 / 1000;
    const auto start = std::chrono::steady_clock::now();
    for (size_t sent = 0; sent < flood.size(); sent += kBytesPerMs) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(sent / kBytesPerMs));
        box.write(flood.substr(sent, kBytesPerMs));
    }
    EXPECT_TRUE(waitUntil([&] { return screenOf(1).find("end of the flood") != std::string::npos
                                       || conversationHoldsScreen(sessions[1]); },
                          30s));
    // Whatever the noise started, closing the port ends it and the session is idle again.
    EXPECT_EQ(closePort(w), 1);
    EXPECT_EQ(sessions[1].transfer.conversationStep.load(), 0);
    EXPECT_EQ(sessions[1].transfer.mode.load(), TransferMode::idle);
    EXPECT_EQ(sessions[1].transferActive.load(), 0);
}

// COM1 downloads while COM2's box prints without pause: neither disturbs the other.
TEST_F(FaultLinkTest, DownloadBesideAContinuousConsole)
{
    TempFile image(boxsim_test::patternImage(1 << 18));
    boxsim_test::BoxsimProcess downloadBox(
        {"--scenario", "download", "--image", image.path(), "--timeout", "30", "--linger", "5",
         "--order", "shuffled"});
    boxsim_test::BoxsimProcess consoleBox({"--scenario", "console", "--repeat", "0", "--baud",
                                           "115200", "--timeout", "0", "--text",
                                           "console line of COM2\\r\\n"});
    const Window com1 = open(1, downloadBox.slavePath());
    open(2, consoleBox.slavePath());
    ASSERT_EQ(sendModeCommand(com1, 0), 1);
    ASSERT_TRUE(view.takePosted(608));
    view.fileNames.push_back(image.path());
    handleUploadCommand(com1);
    const auto outcome = downloadBox.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
    EXPECT_NE(screenOf(2).find("console line of COM2"), std::string::npos);
    EXPECT_EQ(screenOf(2).find("s:down_"), std::string::npos);
    EXPECT_EQ(screenOf(1).find("COM2"), std::string::npos);
}
