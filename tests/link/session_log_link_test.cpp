// The session log over the real receive path: the simulated box's console on a pseudo-terminal,
// a log folder that starts a log at connect, and the log's file read back after the close.
#include "boxsim_harness.h"
#include "session_fixture.h"
#include "pty_fixture.h"
#include "recording_window.h"
#include "link/port_control.h"
#include "link/session_logging.h"
#include "link/transmit.h"
#include "session/session.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using boxsim_test::BoxsimProcess;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> logLines(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "[2026-12-13 08:20:00.250] " in front of every line.
bool stamped(const std::string& line)
{
    const std::string shape = "[dddd-dd-dd dd:dd:dd.ddd] ";
    if (line.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == 'd' ? !digit : line[i] != shape[i])
            return false;
    }
    return true;
}

class SessionLogLinkTest : public ::testing::Test {
protected:
    RecordingWindow view;
    SettingsFolder settings;
    std::string folder;

    void SetUp() override
    {
        char pattern[] = "/tmp/kestrel-logs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        destroyEverySession();
        logFolder.clear();
        fs::remove_all(folder);
    }

    std::string screenOf(int slot)
    {
        std::lock_guard lock(sessions[slot].screenMutex);
        return std::string(reinterpret_cast<const char*>(sessions[slot].screen.cells()), kScreenCells);
    }
};

// With a log folder set, each connect starts its own log; it holds the box's lines (each with
// its time) between the open and the close, and ends with the port.
TEST_F(SessionLogLinkTest, EachConnectLogsTheBoxsLinesBetweenOpenAndClose)
{
    logFolder = folder;
    BoxsimProcess box({"--scenario", "console", "--banner", "", "--wait-for", "go", "--text",
                       "U-Boot 2014.04\\r\\nHit any key:\\xb0 \\r\\nboot> ", "--timeout", "20",
                       "--linger", "5"});
    const std::string device = box.slavePath();
    settings.mapPort(1, device);
    const Window w = fakeWindow(1);
    ASSERT_EQ(initSession(w, 1), 1);
    ASSERT_EQ(openPort(w), 1) << sessions[1].openFailure;
    sessions[1].localEcho = 0;
    ASSERT_EQ(writeBlock(w, reinterpret_cast<const uint8_t*>("go"), 2), 1);   // 1: all written
    ASSERT_TRUE(waitUntil([&] { return screenOf(1).find("boot> ") != std::string::npos; }));
    ASSERT_EQ(closePort(w), 1);
    EXPECT_FALSE(logRunning(sessions[1]));

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(name.starts_with("Com1-") && name.ends_with(".log") && name.size() == 24) << name;

    const std::vector<std::string> lines = logLines(files[0]);
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        EXPECT_TRUE(stamped(line)) << line;
        texts.push_back(line.substr(std::min(line.size(), size_t(26))));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "--- Com1: log started",
                         "--- Com1 opened: " + device + " at 115200 baud",
                         "U-Boot 2014.04",
                         "Hit any key:\u2591 ",   // as the screen draws 0xB0
                         "boot> ",                // the prompt, though no line end followed
                         "--- Com1 closed",
                         "--- Com1: log ended",
                     }));
    box.finish();

    // The next connect starts a log of its own; without a folder, none.
    logFolder.clear();
    BoxsimProcess quiet({"--scenario", "console", "--banner", "", "--text", "", "--timeout", "5"});
    settings.mapPort(1, quiet.slavePath());
    ASSERT_EQ(openPort(w), 1) << sessions[1].openFailure;
    EXPECT_FALSE(logRunning(sessions[1]));
    ASSERT_EQ(closePort(w), 1);
}

// A log the technician starts by hand runs until the port closes; a lost port keeps it, so the
// box's lines after its return are in the same file.
TEST_F(SessionLogLinkTest, AChosenLogRunsUntilTheCloseAndThroughALostPort)
{
    Pty box;
    settings.mapPort(1, box.path);
    const Window w = fakeWindow(1);
    ASSERT_EQ(initSession(w, 1), 1);
    ASSERT_EQ(openPort(w), 1) << sessions[1].openFailure;
    view.fileNames.push_back(folder + "/repair-4711.log");
    ASSERT_EQ(chooseLogFile(w), 1);
    EXPECT_EQ(view.fileRequests.back().proposedPath.substr(0, 5), "Com1-");
    EXPECT_TRUE(view.fileRequests.back().forSaving);
    box.write("before\r\n");
    ASSERT_TRUE(waitUntil([&] { return screenOf(1).find("before") != std::string::npos; }));

    sessions[1].portWasLost = true;   // as the window does when the device went away
    ASSERT_EQ(closePort(w), 1);
    EXPECT_TRUE(logRunning(sessions[1]));
    ASSERT_EQ(openPort(w), 1) << sessions[1].openFailure;
    box.write("after\r\n");
    ASSERT_TRUE(waitUntil([&] { return screenOf(1).find("after") != std::string::npos; }));
    // Chosen again: the log ends, the port stays open.
    EXPECT_EQ(chooseLogFile(w), 0);
    EXPECT_FALSE(logRunning(sessions[1]));
    EXPECT_EQ(sessions[1].connected.load(), 1);

    std::vector<std::string> texts;
    for (const std::string& line : logLines(folder + "/repair-4711.log"))
        texts.push_back(line.substr(std::min(line.size(), size_t(26))));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "--- Com1: log started",
                         "--- Com1 is open: " + box.path + " at 115200 baud",
                         "before",
                         "--- Com1: port lost, the device went away",
                         "--- Com1 opened: " + box.path + " at 115200 baud",
                         "after",
                         "--- Com1: log ended",
                     }));
}

} // namespace
