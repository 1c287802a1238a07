// Image downloads from the program's logic to the simulated box, and the ways they end.
#include "boxsim_harness.h"
#include "session_fixture.h"
#include "link/session_logging.h"
#include "link/file_selection.h"
#include "link/mode_command.h"
#include "download/recent_files.h"
#include "platform/thread_start.h"
#include "pty_fixture.h"
#include "recording_window.h"
#include "link/port_control.h"
#include "download/image_file.h"
#include "link/status_line.h"
#include "session/session.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using boxsim_test::Bytes;
using boxsim_test::TempFile;

namespace {

// Each test drives port 1 through the global `sessions[1]` slot, so the fixture resets the globals
// that outlive a test. `recentFiles` and `lastImageFolder` are cleared before each test, and every
// session is destroyed after it.
class DownloadLinkTest : public ::testing::Test {
protected:
    // Records the calls the program makes on the window, and supplies file names from `fileNames`
    // to the file dialogs in the order they were queued.
    RecordingWindow view;
    SettingsFolder settings;
    const Window window = fakeWindow(1);

    void SetUp() override
    {
        // Later checks compare `recentFiles` and `lastImageFolder` for exact equality, so entries
        // left by an earlier test would fail them.
        recentFiles.clear();
        lastImageFolder.clear();
    }

    void TearDown() override
    {
        // Ends every session, so the next test's `initSession` finds its slot free.
        destroyEverySession();
    }

    void connect(const std::string& devicePath)
    {
        settings.mapPort(1, devicePath);
        // A closed port leaves its session in use. So a second `connect`, after `closePort` or in
        // the next loop case, only reopens the port and does not init the session again.
        if (sessions[1].inUse != 1) {
            ASSERT_EQ(initSession(window, 1), 1);
        }
        ASSERT_EQ(openPort(window), 1) << sessions[1].openFailure;
    }

    // The session window's answer to the box's announcement, with `image` chosen in the dialog.
    void answerAnnouncement(const std::string& image)
    {
        // The box's announcement must already have posted message 608 to the window. If it has
        // not, the ASSERT returns from this helper before a file is queued.
        ASSERT_TRUE(view.takePosted(608));
        // The name is queued before `handleUploadCommand`, because that call opens the dialog that
        // takes it.
        view.fileNames.push_back(image);
        handleUploadCommand(window);
    }

    bool senderEnded()
    {
        // The sender has ended only when both its thread id is cleared and `transferActive` is 0.
        // This waits up to 20 seconds for both.
        return waitUntil([] {
            return sessions[1].senderThreadIdA.load() == 0 && sessions[1].transferActive == 0;
        }, 20s);
    }
};

Bytes filledImage(size_t size, uint8_t value) { return Bytes(size, value); }

// What choosing a data file sends first: the offer of a data block.
const std::string kOffer = "\x1b\xda\xaah:down_data";

} // namespace

TEST_F(DownloadLinkTest, ImagesReachTheBoxByteForByte)
{
    struct Case {
        const char* name;
        Bytes image;
        std::vector<std::string> boxOptions;
    } cases[] = {
        {"16384 bytes in order", boxsim_test::patternImage(16384), {}},
        {"1 MiB shuffled", boxsim_test::patternImage(1 << 20), {"--order", "shuffled", "--seed", "7"}},
        {"a sector asked twice", boxsim_test::patternImage(16384), {"--order", "repeat"}},
        {"all 0xFF: sum bytes 00 F0 0F 00", filledImage(16384, 0xFF), {"--announce", "0"}},
    };
    // Each case gets its own image file, simulator process and port. The `view` is cleared after
    // connecting, so the title and message box checks see only this case's download.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile image(c.image);
        std::vector<std::string> args = {"--scenario", "download", "--image", image.path(),
                                         "--timeout", "20", "--linger", "5"};
        // Case options go after the shared ones, so a case can add to the simulator's order or
        // announcement behaviour.
        args.insert(args.end(), c.boxOptions.begin(), c.boxOptions.end());
        boxsim_test::BoxsimProcess box(args);
        connect(box.slavePath());
        view.clear();

        // The mode command goes out before the announcement is answered. The simulator in the
        // `download` scenario then announces, and `answerAnnouncement` waits for that post.
        ASSERT_EQ(sendModeCommand(window, 0), 1);
        answerAnnouncement(image.path());
        // `finish` collects the simulator's exit code and verdict. `rfind("PASS", 0) == 0` is a
        // starts-with test.
        const auto outcome = box.finish();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
        EXPECT_EQ(outcome.verdict.rfind("PASS", 0), 0u) << outcome.verdict;
        EXPECT_TRUE(senderEnded());
        EXPECT_EQ(sessions[1].transfer.mode.load(), TransferMode::idle);
        EXPECT_FALSE(view.callsOf(WindowCall::SetTitle).empty());
        EXPECT_EQ(view.count(WindowCall::MessageBox), 0u);
        // Closing here lets the next case's `connect` open the new simulator's device on the same
        // session.
        closePort(window);
    }
}

// A session log through a download: a line when it starts and one when it ends, with the box's
// own download lines between them (what the PC sends is never logged).
TEST_F(DownloadLinkTest, TheLogNotesTheDownloadsStartAndEnd)
{
    TempFile image(boxsim_test::patternImage(16384));
    TempFile log(Bytes{});
    boxsim_test::BoxsimProcess box({"--scenario", "download", "--image", image.path(),
                                    "--timeout", "20", "--linger", "5"});
    connect(box.slavePath());
    view.fileNames.push_back(log.path());
    ASSERT_EQ(chooseLogFile(window), 1);
    ASSERT_EQ(sendModeCommand(window, 0), 1);
    answerAnnouncement(image.path());
    EXPECT_EQ(box.finish().exitCode, 0);
    EXPECT_TRUE(senderEnded());
    closePort(window);

    const std::string text = boxsim_test::fileContent(log.path());
    // The last path component. If the path had no slash, `rfind` gives npos, npos + 1 wraps to 0,
    // and the whole path is kept.
    const std::string name = image.path().substr(image.path().rfind('/') + 1);
    // 16384 bytes are logged with a thousands separator as "16,384". The image is 16384 / 4 = 4096
    // bytes per sector, hence "4 of 4 sectors".
    const size_t start = text.find("--- Com1: download of " + name + " started, 16,384 bytes\n");
    const size_t end = text.find("--- Com1: " + name + " flashed, 4 of 4 sectors in 0:");
    EXPECT_NE(start, std::string::npos) << text;
    EXPECT_NE(end, std::string::npos) << text;
    EXPECT_LT(start, end);
    EXPECT_NE(text.find("] s:down_start 0004\n"), std::string::npos) << text;
    // One 4096-byte sector alone would pass this 4000-byte limit, so the check fails if sector
    // data reaches the log.
    EXPECT_LT(text.size(), 4000u) << "sector data went into the log";
}

TEST_F(DownloadLinkTest, ProgressAndTitleFollowEachSector)
{
    TempFile image(filledImage(16384, 0xFF));
    boxsim_test::BoxsimProcess box(
        {"--scenario", "download", "--image", image.path(), "--timeout", "20", "--linger", "5"});
    connect(box.slavePath());
    ASSERT_EQ(sendModeCommand(window, 0), 1);
    answerAnnouncement(image.path());
    EXPECT_EQ(box.finish().exitCode, 0);
    EXPECT_TRUE(senderEnded());
    EXPECT_EQ(sessions[1].progressPercent.load(), 100);
    EXPECT_EQ(sessions[1].sectorsSent.load(), 4);
    const auto titles = view.callsOf(WindowCall::SetTitle);
    // There is one title per sector. The all-0xFF image gives every sector the same title tail,
    // shown for the first and the last.
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[0].text, "Com1 sector 00 chk=FF000");
    EXPECT_EQ(titles[3].text, "Com1 sector 03 chk=FF000");
    EXPECT_EQ(transferStatusLine(sessions[1], 0).rfind(
                  "Com1: " + fileNameOf(image.path()) + " flashed, 4 of 4 sectors in 0:0", 0),
              0u)
        << transferStatusLine(sessions[1], 0);
    // The hourglass came with the sender and went with it.
    const auto busy = view.callsOf(WindowCall::WindowBusy);
    ASSERT_FALSE(busy.empty());
    // Busy is first set to 1 and last set back to 0, so the window is not left busy.
    EXPECT_EQ(busy.front().param, 1);
    EXPECT_EQ(busy.back().param, 0);
    // Exactly one entry: the download adds its image to the recent list once.
    EXPECT_EQ(recentFiles, std::vector<std::string>{image.path()});
}

// A count left from the close must not make the new sender send a sector unasked.
TEST_F(DownloadLinkTest, AfterReconnectOnlyRequestedSectorsAreSent)
{
    Pty box;
    const Bytes bytes = boxsim_test::patternImage(16384);
    TempFile image(bytes);
    connect(box.path);
    // Opening, closing and opening again leaves the session carrying whatever count the close left
    // behind.
    closePort(window);
    connect(box.path);

    box.write("s:down_start 0004\r\n");
    answerAnnouncement(image.path());
    // A 300 ms read that returns nothing shows that answering the announcement sent no sector.
    EXPECT_EQ(box.read(1, 300ms), "");                      // nothing unasked
    box.write("s:down_sector 0002\r\n");
    // 4100 bytes are one sector on the wire, as `sectorOnWire` builds it for sector 2.
    const std::string sector = box.read(4100);
    const Bytes expected = boxsim_test::sectorOnWire(bytes, 2);
    EXPECT_TRUE(sector == std::string(expected.begin(), expected.end())) << sector.size();
    EXPECT_EQ(box.read(1, 300ms), "");                      // and only once
    box.write("s:down_stop 0000\r\n");
    EXPECT_TRUE(senderEnded());
}

TEST_F(DownloadLinkTest, SectorBeyondTheImageEndsTheDownloadAndSaysSo)
{
    Pty box;
    const Bytes bytes = boxsim_test::patternImage(16384);
    TempFile image(bytes);
    connect(box.path);
    // The box announces 5 sectors, but the 16384-byte image holds only 4 (0 to 3). Sector 3 is
    // still sent whole, and sector 4 hits the end.
    box.write("s:down_start 0005\r\n");
    answerAnnouncement(image.path());
    box.write("s:down_sector 0003\r\n");
    EXPECT_EQ(box.read(4100).size(), 4100u);
    box.write("s:down_sector 0004\r\n");
    EXPECT_TRUE(senderEnded());
    EXPECT_EQ(box.read(1, 300ms), "");
    const auto boxes = view.callsOf(WindowCall::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Size of the file is invalid !");
    EXPECT_EQ(boxes[0].caption, "Please AC PLUG OFF and ON to continue");
    // After the error the image file is closed, with the handle at -1, and nothing more is written
    // to the line.
    EXPECT_EQ(sessions[1].fileHandle.load(), -1);
    EXPECT_EQ(transferStatusLine(sessions[1], 0),
              "Com1: " + fileNameOf(image.path()) + " has no sector 4: the download ended");
}

TEST_F(DownloadLinkTest, ClosingThePortMidSectorEndsTheSender)
{
    TempFile image(boxsim_test::patternImage(1 << 20));
    // A 1 MiB image at 115200 baud keeps the sender busy long enough to close the port mid-sector.
    // The simulator's 3-second timeout then makes it exit with code 1.
    boxsim_test::BoxsimProcess box(
        {"--scenario", "download", "--image", image.path(), "--timeout", "3", "--baud", "115200"});
    connect(box.slavePath());
    ASSERT_EQ(sendModeCommand(window, 0), 1);
    answerAnnouncement(image.path());
    // A nonzero checksum shows that sector data has started flowing, so the close below lands
    // during a transfer.
    ASSERT_TRUE(waitUntil([] { return sessions[1].transfer.checksum.load() != 0; }, 20s));
    EXPECT_EQ(closePort(window), 1);
    // `closePort` returns only after joining the sender, so its thread object is no longer
    // joinable.
    EXPECT_FALSE(sessions[1].senderThreadA.joinable());
    EXPECT_EQ(sessions[1].transferActive.load(), 0);
    EXPECT_EQ(sessions[1].downloadArmed.load(), 0);
    EXPECT_EQ(sessions[1].fileHandle.load(), -1);
    EXPECT_EQ(box.finish().exitCode, 1);                    // the box saw the download cut
    EXPECT_EQ(transferStatusLine(sessions[1], 0).rfind(
                  "Com1: port closed during the download (sector ", 0),
              0u)
        << transferStatusLine(sessions[1], 0);
}

TEST_F(DownloadLinkTest, SenderThatCannotStartLeavesTheWindowUsable)
{
    Pty box;
    TempFile image(boxsim_test::patternImage(16384));
    connect(box.path);
    box.write("s:down_start 0004\r\n");
    // The next thread start fails. After that, the session is fully disconnected: receive thread
    // gone, handle closed, mode idle.
    injectThreadStartFailures(1);
    answerAnnouncement(image.path());
    EXPECT_EQ(sessions[1].transferActive.load(), 0);
    EXPECT_EQ(sessions[1].downloadArmed.load(), 0);
    EXPECT_EQ(sessions[1].connected.load(), 0);
    EXPECT_EQ(sessions[1].fileHandle.load(), -1);
    EXPECT_FALSE(sessions[1].senderThreadA.joinable());
    EXPECT_FALSE(sessions[1].receiveThread.joinable());
    EXPECT_EQ(sessions[1].transfer.mode.load(), TransferMode::idle);
}

// Paths are never cut: a cut path names another file.
TEST_F(DownloadLinkTest, LongPathIsChosenDownloadedAndListed)
{
    // `mkdtemp` fills in the X's of `pattern` in place and returns it.
    char pattern[] = "/tmp/kestrel-long-XXXXXX";
    const std::string top = mkdtemp(pattern);
    const std::string folder = top + "/" + std::string(120, 'f');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/" + std::string(180, 'i') + ".img";
    // The 120-character folder name and the 180-character file name make a path of over 300
    // characters.
    ASSERT_GT(path.size(), 300u);
    const Bytes bytes = boxsim_test::patternImage(16384);
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Pty box;
    connect(box.path);
    box.write("s:down_start 0004\r\n");
    answerAnnouncement(path);
    box.write("s:down_sector 0001\r\n");
    const Bytes expected = boxsim_test::sectorOnWire(bytes, 1);
    EXPECT_TRUE(box.read(4100) == std::string(expected.begin(), expected.end()));
    box.write("s:down_stop 0000\r\n");
    EXPECT_TRUE(senderEnded());
    EXPECT_EQ(recentFiles, std::vector<std::string>{path});
    // The remembered folder is the full chosen path up to its last slash, not a shortened form.
    EXPECT_EQ(lastImageFolder, folder);
    std::remove(path.c_str());
    rmdir(folder.c_str());
    rmdir(top.c_str());
}

TEST_F(DownloadLinkTest, DataFileStreamsWholeWithItsSum)
{
    struct Case {
        size_t size;
        uint32_t announced;
    } cases[] = {{32768, 32768}, {40000, 40000}, {33000, 32768 /* longer than announced */}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Pty box;
        const Bytes bytes = boxsim_test::patternImage(c.size);
        TempFile data(bytes);
        connect(box.path);
        view.fileNames.push_back(data.path());
        // Choosing the data file opens it and sends `kOffer` to the box.
        chooseDataFile(window);
        ASSERT_GE(sessions[1].fileHandle.load(), 0);
        // The announced total is set on the session before the stream starts. Progress is computed
        // against it.
        sessions[1].transfer.streamTotalSize = c.announced;
        EXPECT_EQ(box.read(kOffer.size()), kOffer);
        // `startStreamDownload` returns 0 when it starts streaming and 1 when it refuses (see the
        // short file test).
        EXPECT_EQ(startStreamDownload(window), 0);
        const std::string streamed = box.read(c.size);
        EXPECT_TRUE(streamed == std::string(bytes.begin(), bytes.end()))
            << "streamed " << streamed.size() << " bytes, not the file's " << c.size;
        EXPECT_TRUE(waitUntil([] {
            return sessions[1].senderThreadIdB.load() == 0 && sessions[1].transferActive == 0;
        }));
        // Nothing follows the file's bytes on the line.
        EXPECT_EQ(box.read(1, 100ms), "");
        EXPECT_EQ(sessions[1].transfer.bytesTransmitted.load(), c.size);
        EXPECT_EQ(sessions[1].transfer.checksum.load(), boxsim_test::sumOf(bytes, 0, c.size));
        EXPECT_TRUE(sessions[1].transfer.streamHandedOver.load());
        // Progress rounds per mille to percent. For 33000 of 32768: 33000000 / 32768 = 1007, and
        // (1007 + 5) / 10 = 101. Equal sizes give (1000 + 5) / 10 = 100.
        EXPECT_EQ(sessions[1].progressPercent.load(),
                  int32_t((c.size * 1000 / c.announced + 5) / 10));
        closePort(window);
    }
}

TEST_F(DownloadLinkTest, ShortDataFileIsRefused)
{
    Pty box;
    // 32767 bytes is one byte under the 32768 of the smallest accepted case.
    TempFile data(boxsim_test::patternImage(32767));
    connect(box.path);
    view.fileNames.push_back(data.path());
    chooseDataFile(window);
    EXPECT_EQ(box.read(kOffer.size()), kOffer);
    // Refusal shows one message box, closes the file and sends nothing after the offer.
    EXPECT_EQ(startStreamDownload(window), 1);
    EXPECT_EQ(view.count(WindowCall::MessageBox), 1u);
    EXPECT_EQ(sessions[1].fileHandle.load(), -1);
    EXPECT_EQ(sessions[1].transferActive.load(), 0);
    EXPECT_EQ(box.read(1, 100ms), "");
}
