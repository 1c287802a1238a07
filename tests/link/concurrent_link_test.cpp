// Ports that work at the same time: each runs its own transfer against its own simulated box
// (or a box the test plays), and each box must see exactly the bytes of a transfer of its own.
// The test's GUI loop answers every window's announcements and notices as they come.
#include "boxsim_harness.h"
#include "session_fixture.h"
#include "gui_loop.h"
#include "link/file_selection.h"
#include "link/mode_command.h"
#include "link/port_control.h"
#include "link/transmit.h"
#include "pty_fixture.h"
#include "session/session.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

using namespace std::chrono_literals;
using boxsim_test::BoxsimProcess;
using boxsim_test::Bytes;
using boxsim_test::TempFile;
using boxsim_test::fileContent;
using boxsim_test::offeredBlock;

namespace {

const std::string kOffer = "\x1b\xda\xaah:down_data";
const std::string kRequest = "\x1b\xda\xdds:send id";

std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// An image unlike patternImage's at every offset.
Bytes invertedImage(size_t size)
{
    Bytes bytes = boxsim_test::patternImage(size);
    for (uint8_t& b : bytes)
        b = uint8_t(~b);
    return bytes;
}

class ConcurrentLinkTest : public ::testing::Test {
protected:
    RecordingWindow view;
    SettingsFolder settings;
    const Window frame = fakeWindow(40);
    GuiLoop gui{view, frame};
    std::string folder;

    void SetUp() override
    {
        setFrameWindow(frame);
        char pattern[] = "/tmp/kestrel-ports-XXXXXX";
        folder = mkdtemp(pattern);
    }

    void TearDown() override
    {
        gui.stop();
        destroyEverySession();
        setFrameWindow(nullptr);
        std::filesystem::remove_all(folder);
    }

    // COMn's window, its port open on `device`. Before the GUI loop starts. At 921600 baud the
    // senders' pauses for the line are short, so the flashes take their time from the boxes.
    Window open(int port, const std::string& device)
    {
        settings.mapPort(port, device);
        const Window w = fakeWindow(port);
        EXPECT_EQ(initSession(w, port), 1);
        sessions[port].baudRate = 921600;
        EXPECT_EQ(openPort(w), 1) << sessions[port].openFailure;
        return w;
    }

    static std::vector<std::string> downloadBox(const TempFile& image, const char* gap)
    {
        return {"--scenario", "download", "--image", image.path(), "--timeout", "30",
                "--linger", "5", "--order", "shuffled", "--gap", gap};
    }

    static void expectPass(BoxsimProcess& box, const char* which)
    {
        const auto outcome = box.finish(60s);
        EXPECT_EQ(outcome.exitCode, 0) << which << ": " << outcome.verdict;
        EXPECT_EQ(outcome.verdict.rfind("PASS", 0), 0u) << which << ": " << outcome.verdict;
    }

    static bool downloadOver(int slot)
    {
        return waitUntil([slot] {
            const Session& s = sessions[slot];
            return s.senderThreadIdA.load() == 0 && s.transferActive.load() == 0
                   && s.transfer.mode.load() == TransferMode::idle;
        }, 30s);
    }
};

} // namespace

// COM1 flashes an image while COM2 exchanges a block with its box, in either direction.
// Neither stalls the other, and every byte each box gets is the one it expects.
TEST_F(ConcurrentLinkTest, AFlashGoesOnWhileAnotherPortExchangesABlock)
{
    const Bytes channelBytes = boxsim_test::patternImage(40000);
    TempFile channels(channelBytes);
    struct Case {
        const char* name;
        std::vector<std::string> blockBox;
        bool boxOffers;
    } cases[] = {
        {"COM2's box offers a block",
         {"--scenario", "offer", "--size", "30000", "--seed", "3", "--wait-for", "send\\r",
          "--timeout", "30", "--linger", "5", "--baud", "115200"},
         true},
        {"the technician sends channel data on COM2",
         {"--scenario", "take", "--expect", channels.path(), "--timeout", "30", "--linger", "5"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile image(boxsim_test::patternImage(1 << 18));
        BoxsimProcess flashBox(downloadBox(image, "0.02"));
        BoxsimProcess blockBox(c.blockBox);
        const Window com1 = open(1, flashBox.slavePath());
        const Window com2 = open(2, blockBox.slavePath());
        const std::string saved = folder + "/block.dat";
        gui.imageFor(com1, image.path());
        gui.savePathFor(com2, saved);
        gui.start();

        gui.run([&] { ASSERT_EQ(sendModeCommand(com1, 0), 1); });
        ASSERT_TRUE(waitUntil([] {
            return sessions[1].transferActive.load() == 1 && sessions[1].sectorsSent.load() >= 2;
        }, 20s));
        if (c.boxOffers) {
            gui.run([&] {
                for (const char ch : std::string("send\r"))
                    sendTypedChar(com2, uint8_t(ch));
            });
        } else {
            gui.run([&] {
                view.queueFileName(channels.path());
                chooseDataFile(com2);
            });
        }
        // The block's conversation ran while the flash was still going.
        bool flashing = false;
        EXPECT_TRUE(waitUntil([&] {
            flashing = sessions[1].transferActive.load() == 1;
            return sessions[2].transfer.conversationRunning();
        }, 20s));
        EXPECT_TRUE(flashing);

        expectPass(flashBox, "the flashed box");
        expectPass(blockBox, "the block's box");
        const int finalNotice = c.boxOffers ? 619 : 620;
        EXPECT_TRUE(waitUntil([&] {
            return gui.handled(com2, finalNotice) == 2;   // its start and its end
        }, 20s));
        gui.stop();
        EXPECT_TRUE(downloadOver(1));
        EXPECT_EQ(sessions[1].progressPercent.load(), 100);
        if (c.boxOffers) {
            EXPECT_TRUE(fileContent(saved) == offeredBlock(30000, 3));
        }
        EXPECT_EQ(sessions[2].transfer.mode.load(), TransferMode::idle);
        EXPECT_EQ(sessions[2].fileHandle.load(), -1);
        closePort(com1);
        closePort(com2);
        destroySession(com1);
        destroySession(com2);
        gui.forget();
        view.clear();
    }
}

// The loader ends a download and announces the next one in the same burst, with the old
// sender waiting for a request or still sending one. The old sender ends, the technician is
// asked for the next image, and every sector of the new download comes from it.
TEST_F(ConcurrentLinkTest, AStopAndTheNextStartInOneBurstServeTheNextImage)
{
    const Bytes first = boxsim_test::patternImage(16384);
    const Bytes second = invertedImage(16384);
    TempFile firstImage(first), secondImage(second);
    struct Case {
        const char* name;
        std::string burst;
    } cases[] = {
        {"stop and start on lines of their own", "s:down_stop 0000\rs:down_start 0004\r"},
        {"start right behind the stop", "s:down_stop 0000s:down_start 0004\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty box;
        const Window com1 = open(1, box.path);
        gui.imageFor(com1, firstImage.path());
        gui.imageFor(com1, secondImage.path());
        gui.start();

        box.write("s:down_start 0004\r");
        box.write("s:down_sector 0001\r");
        EXPECT_TRUE(box.read(4100, 10s) == asText(boxsim_test::sectorOnWire(first, 1)));
        const uint32_t oldDownload = sessions[1].downloadNumber;

        const size_t dialogsBefore = view.fileRequestCount();
        box.write(c.burst);
        // The next download is answered: a new sender serves it.
        ASSERT_TRUE(waitUntil([&] {
            const Session& s = sessions[1];
            return s.transferActive.load() == 1 && s.senderDownload.load() == oldDownload + 1;
        }, 10s));
        EXPECT_EQ(view.fileRequestCount(), dialogsBefore + 1);
        EXPECT_EQ(box.read(1, 200ms), "");        // nothing unasked
        for (unsigned sector : {0u, 3u}) {
            box.write("s:down_sector 000" + std::to_string(sector) + "\r");
            EXPECT_TRUE(box.read(4100, 10s) == asText(boxsim_test::sectorOnWire(second, sector)))
                << "sector " << sector;
        }
        box.write("s:down_stop 0000\r");
        EXPECT_TRUE(downloadOver(1));
        gui.stop();
        destroySession(com1);
        gui.forget();
        view.clear();
    }
}

// Four boxes flash at once; one of them first hands the PC a block, by hand, while the other
// three are flashing.
TEST_F(ConcurrentLinkTest, FourBoxesFlashAtOnceWithABlockOnOne)
{
    std::vector<std::unique_ptr<TempFile>> images;
    std::vector<std::unique_ptr<BoxsimProcess>> boxes;
    std::vector<Window> windows;
    for (int port = 1; port <= 3; ++port) {
        images.push_back(std::make_unique<TempFile>(
            port % 2 ? boxsim_test::patternImage(1 << 18) : invertedImage(1 << 18)));
        boxes.push_back(std::make_unique<BoxsimProcess>(downloadBox(*images.back(), "0.02")));
        windows.push_back(open(port, boxes.back()->slavePath()));
        gui.imageFor(windows.back(), images.back()->path());
    }
    Pty box4;
    const Window com4 = open(4, box4.path);
    const Bytes fourth = invertedImage(16384);
    TempFile fourthImage(fourth);
    gui.imageFor(com4, fourthImage.path());
    gui.savePathFor(com4, folder + "/com4.dat");
    gui.start();
    gui.run([&] {
        for (const Window w : windows)
            ASSERT_EQ(sendModeCommand(w, 0), 1);
    });
    ASSERT_TRUE(waitUntil([] {
        for (int slot = 1; slot <= 3; ++slot)
            if (sessions[slot].sectorsSent.load() < 2)
                return false;
        return true;
    }, 30s));

    // COM4's box offers 300 bytes and takes the PC through the conversation.
    const std::string block = offeredBlock(300, 9);
    uint32_t sum = 0;
    for (const char ch : block)
        sum += uint8_t(ch);
    box4.write(kOffer);
    EXPECT_EQ(box4.read(kRequest.size()), kRequest);
    box4.write("h:plq7w\r");
    EXPECT_EQ(box4.read(12), "s:send size\r");
    box4.write("     300\r");
    EXPECT_EQ(box4.read(12), "s:send data\r");
    box4.write("\r");
    ASSERT_TRUE(waitUntil([] {
        return sessions[4].transfer.conversationStep.load() == int32_t(ReceiveStep::data);
    }));
    box4.write(block);
    EXPECT_EQ(box4.read(11), "s:send sum\r");
    char sumLine[16];
    std::snprintf(sumLine, sizeof sumLine, "%8u\r", unsigned(sum));
    box4.write(sumLine);
    EXPECT_EQ(box4.read(8), "s:done!\r");
    EXPECT_TRUE(waitUntil([&] { return gui.handledWithParameter(com4, 619) == 1; }));
    EXPECT_TRUE(fileContent(folder + "/com4.dat") == block);
    int flashing = 0;
    for (int slot = 1; slot <= 3; ++slot)
        flashing += sessions[slot].transferActive.load();
    EXPECT_GT(flashing, 0) << "the block came after every flash had ended";

    // Then COM4's own flash, beside whatever of the others is left.
    box4.write("s:down_start 0004\r");
    for (unsigned sector : {1u, 0u, 3u, 2u}) {
        box4.write("s:down_sector 000" + std::to_string(sector) + "\r");
        EXPECT_TRUE(box4.read(4100, 20s) == asText(boxsim_test::sectorOnWire(fourth, sector)))
            << "COM4 sector " << sector;
    }
    box4.write("s:down_stop 0000\r");

    for (size_t i = 0; i < boxes.size(); ++i)
        expectPass(*boxes[i], ("COM" + std::to_string(i + 1)).c_str());
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(downloadOver(slot));
    }
    EXPECT_EQ(view.count(WindowCall::MessageBox), 1u);   // COM4's question about its block
}
