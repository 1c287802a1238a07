// The data-block conversation in both roles, from the program's logic to the simulated box on
// pseudo-terminals. The test thread plays the GUI's event loop: it takes the notices the
// conversation posts to its session's window and hands them on, and answers its message boxes
// and dialogs.
#include "boxsim_harness.h"
#include "session_fixture.h"
#include "link/file_selection.h"
#include "link/mode_command.h"
#include "pty_fixture.h"
#include "recording_window.h"
#include "link/commands.h"
#include "link/port_control.h"
#include "link/serial_device.h"
#include "session/session.h"
#include "link/transmit.h"
#include "link/completion_notices.h"
#include "link/block_dispatch.h"
#include "link/session_logging.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <unistd.h>

using namespace std::chrono_literals;
using boxsim_test::Bytes;
using boxsim_test::BoxsimProcess;
using boxsim_test::TempFile;
using boxsim_test::fileContent;
using boxsim_test::offeredBlock;

namespace {

const std::string kOffer = "\x1b\xda\xaah:down_data";
const std::string kRequest = "\x1b\xda\xdds:send id";
// What the technician types at the box's console to make it offer a block.
const std::string kSendCommand = "send\r";

uint32_t sumOf(const std::string& bytes)
{
    uint32_t sum = 0;
    for (const char c : bytes)
        sum += uint8_t(c);
    return sum;
}

size_t openDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Every write to a port, and whether COM1's conversation was then waiting for the box's
// question for the sum, on top of the real device.
struct PortWrite {
    std::string bytes;
    bool sumAwaited;
};
std::mutex portWritesMutex;
std::vector<PortWrite> portWrites;

SerialWriteResult recordingWrite(int fd, const uint8_t* data, size_t length, uint32_t timeoutMs)
{
    {
        std::lock_guard lock(portWritesMutex);
        const SessionTransfer& t = sessions[1].transfer;
        portWrites.push_back({std::string(reinterpret_cast<const char*>(data), length),
                              t.streamHandedOver.load()
                                  || t.conversationStep.load() == int32_t(TransmitStep::sumRequest)});
    }
    return serialWrite(fd, data, length, timeoutMs);
}
const SerialDevice recordingDevice{recordingWrite, serialRead, serialInputQueue,
                                    serialOutputQueue, serialLineErrors};

// Whether the sum was awaited when the write before `line` went out.
std::optional<bool> sumAwaitedBeforeWriteOf(const std::string& line)
{
    std::lock_guard lock(portWritesMutex);
    for (size_t i = 1; i < portWrites.size(); ++i)
        if (portWrites[i].bytes == line)
            return portWrites[i - 1].sumAwaited;
    return std::nullopt;
}

class DataBlockLinkTest : public ::testing::Test {
protected:
    RecordingWindow view;
    SettingsFolder settings;
    const Window window = fakeWindow(1);
    const Window frame = fakeWindow(40);
    std::string folder;

    void SetUp() override
    {
        setFrameWindow(frame);
        char pattern[] = "/tmp/kestrel-block-XXXXXX";
        folder = mkdtemp(pattern);
    }

    void TearDown() override
    {
        destroyEverySession();
        setSerialDevice(nullptr);
        setFrameWindow(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Opens COMn on `devicePath` in a session window of its own.
    Window connect(int port, const std::string& devicePath)
    {
        const Window w = fakeWindow(port);
        settings.mapPort(port, devicePath);
        if (sessions[port].inUse != 1) {
            EXPECT_EQ(initSession(w, port), 1);
        }
        EXPECT_EQ(openPort(w), 1) << sessions[port].openFailure;
        return w;
    }

    // COM1 offers `file` to the box on `box`, which takes the offer and asks for the size:
    // returns the size line the program answers with.
    std::string offerAndAskSize(Pty& box, const TempFile& file)
    {
        connect(1, box.path);
        view.fileNames.push_back(file.path());
        chooseDataFile(window);
        EXPECT_EQ(box.read(kOffer.size()), kOffer);
        box.write(kRequest);
        EXPECT_EQ(box.read(8), "h:plq7w\r");
        box.write("s:send size\r");
        return box.read(9);
    }

    void type(Window w, const std::string& text)
    {
        writeBlock(w, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }

    // The frame's event loop: waits for the next notice `command` and returns its parameter.
    std::optional<intptr_t> takeNotice(int command)
    {
        if (!view.takePosted(command))
            return std::nullopt;
        const size_t index = taken_[command]++;
        std::vector<intptr_t> params = noticesOf(command);
        return index < params.size() ? std::optional<intptr_t>(params[index]) : std::nullopt;
    }

    // Takes the next notice `command`, expects `param` with it and handles it as the frame does.
    void handleNotice(int command, intptr_t param)
    {
        const std::optional<intptr_t> got = takeNotice(command);
        ASSERT_TRUE(got.has_value()) << "no notice " << command;
        ASSERT_EQ(*got, param) << "notice " << command;
        handleDataBlockNotice(frame, window, command, param);
    }

    std::vector<intptr_t> noticesOf(int command) const
    {
        std::vector<intptr_t> params;
        for (const WindowCall& c : view.callsOf(WindowCall::PostCommand))
            if (c.window == window && c.command == command)
                params.push_back(c.param);
        return params;
    }

    void clearView()
    {
        view.clear();
        taken_.clear();
    }

    std::string screenOf(int slot)
    {
        std::lock_guard lock(sessions[slot].screenMutex);
        return std::string(reinterpret_cast<const char*>(sessions[slot].screen.cells()),
                           kScreenCells);
    }

    bool screenShows(int slot, const std::string& text)
    {
        return waitUntil([&] { return screenOf(slot).find(text) != std::string::npos; }, 20s);
    }

    size_t screenUpdatesOf(Window w) const
    {
        size_t count = 0;
        for (const WindowCall& c : view.callsOf(WindowCall::UpdateNow))
            count += c.window == w;
        return count;
    }

    // Receives one block of `size` bytes the box offers on COMn and saves it to `path`.
    void receiveAndSave(Window w, size_t size, const std::string& path)
    {
        type(w, kSendCommand);
        handleNotice(command::dataBlockReceived, 0);
        EXPECT_EQ(sessions[findSessionByWindow(w)].statusText, "Data Receiving...");
        view.answers.push_back(MessageAnswer::Yes);
        view.fileNames.push_back(path);
        handleNotice(command::dataBlockReceived, intptr_t(size));
        EXPECT_EQ(sessions[1].transfer.mode.load(), TransferMode::idle);
    }

private:
    std::map<int, size_t> taken_;
};

std::vector<std::string> offerBox(std::vector<std::string> more)
{
    std::vector<std::string> args{"--scenario", "offer", "--wait-for", "send\\r", "--timeout",
                                  "20", "--linger", "5", "--pause-ms", "400"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

} // namespace

// Two blocks in a row on one line, without a reconnect, and a block close to the largest the PC
// takes. The second block's bytes differ from the first's, so a stale block would show.
TEST_F(DataBlockLinkTest, BlocksFromTheBoxAreSavedWhole)
{
    struct Case {
        const char* name;
        size_t size;
        unsigned blocks;
    } cases[] = {{"300 bytes, twice in one run", 300, 2}, {"200000 bytes", 200000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearView();
        BoxsimProcess box(offerBox({"--size", std::to_string(c.size), "--seed", "11",
                                    "--blocks", std::to_string(c.blocks)}));
        connect(1, box.slavePath());
        for (unsigned block = 0; block < c.blocks; ++block) {
            SCOPED_TRACE(block);
            const std::string path = folder + "/block" + std::to_string(block) + ".dat";
            receiveAndSave(window, c.size, path);
            const std::string sent = offeredBlock(c.size, 11 + block);
            EXPECT_TRUE(fileContent(path) == sent) << "the saved file differs from the block";
            char question[160];
            std::snprintf(question, sizeof question,
                          "%d bytes received\n\nChecksum is %X\n\n\nDo you want to save as a file ?",
                          int(c.size), sumOf(sent));
            EXPECT_EQ(view.callsOf(WindowCall::MessageBox).back().text, question);
        }
        const auto outcome = box.finish();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
        EXPECT_EQ(outcome.verdict.rfind("PASS offer: ", 0), 0u) << outcome.verdict;
        closePort(window);
    }
}

// A session log through a block conversation: the start and the end are in it, the block's
// bytes are not.
TEST_F(DataBlockLinkTest, TheLogNotesTheBlockButHoldsNoneOfItsBytes)
{
    BoxsimProcess box(offerBox({"--size", "20000", "--seed", "5"}));
    connect(1, box.slavePath());
    view.fileNames.push_back(folder + "/Com1.log");
    ASSERT_EQ(chooseLogFile(window), 1);
    receiveAndSave(window, 20000, folder + "/block.dat");
    EXPECT_EQ(box.finish().exitCode, 0);
    closePort(window);

    const std::string log = fileContent(folder + "/Com1.log");
    char received[96];
    std::snprintf(received, sizeof received, "--- Com1: 20,000-byte block received, sum %u\n",
                  sumOf(offeredBlock(20000, 5)));
    EXPECT_NE(log.find("--- Com1: receiving a block from the box\n"), std::string::npos) << log;
    EXPECT_NE(log.find(received), std::string::npos) << log;
    EXPECT_LT(log.size(), 2000u) << "the block's bytes went into the log";
}

// The box took the file and confirmed its sum; the closing message reports the bytes written.
// It works as well after a software update in the same run, and no descriptor is left open.
TEST_F(DataBlockLinkTest, DataFileReachesTheBoxWithItsSum)
{
    for (const bool afterSoftwareUpdate : {false, true}) {
        SCOPED_TRACE(afterSoftwareUpdate ? "after a software update" : "first transfer");
        clearView();
        const size_t descriptorsBefore = openDescriptors();
        {
            const Bytes bytes = boxsim_test::patternImage(40000);
            const std::string data(bytes.begin(), bytes.end());
            TempFile file(bytes);
            BoxsimProcess box({"--scenario", "take", "--expect", file.path(), "--timeout", "20",
                               "--linger", "5"});
            portWrites.clear();
            setSerialDevice(&recordingDevice);
            connect(1, box.slavePath());
            if (afterSoftwareUpdate) {
                ASSERT_EQ(sendModeCommand(window, 0), 1);
                ASSERT_EQ(sessions[1].transfer.mode.load(), TransferMode::download);
            }
            view.fileNames.push_back(file.path());
            chooseDataFile(window);
            handleNotice(command::dataBlockTransmitted, 40000);
            handleNotice(command::dataBlockTransmitted, 0);

            char message[96];
            std::snprintf(message, sizeof message, "40000 bytes transmitted\n\nChecksum is %X",
                          sumOf(data));
            const auto boxes = view.callsOf(WindowCall::MessageBox);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, message);
            EXPECT_EQ(boxes[0].caption, "Data Transmitting Done");
            EXPECT_EQ(sessions[1].fileHandle.load(), -1);
            EXPECT_EQ(sessions[1].transfer.mode.load(), TransferMode::idle);

            const auto outcome = box.finish();
            EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
            char verdict[96];
            std::snprintf(verdict, sizeof verdict, "PASS take: 40000 bytes, sum 0x%X confirmed",
                          sumOf(data));
            EXPECT_EQ(outcome.verdict, verdict);
            // The box asks for the sum the moment the last byte reaches it: the conversation
            // already waits for that question when the last chunk goes out.
            char sumLine[16];
            std::snprintf(sumLine, sizeof sumLine, "%8u\r", sumOf(data));
            EXPECT_EQ(sumAwaitedBeforeWriteOf(sumLine), true);
            EXPECT_EQ(closePort(window), 1);
            setSerialDevice(nullptr);
        }
        EXPECT_EQ(openDescriptors(), descriptorsBefore);
    }
}

TEST_F(DataBlockLinkTest, WrongSumFromTheBoxGivesNoNoticeAndNoFile)
{
    BoxsimProcess box(offerBox({"--size", "300", "--wrong-sum"}));
    connect(1, box.slavePath());
    type(window, kSendCommand);
    handleNotice(command::dataBlockReceived, 0);
    // The box passes once the PC has left the wrong sum unconfirmed for 2 s.
    const auto outcome = box.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
    EXPECT_EQ(noticesOf(command::dataBlockReceived), std::vector<intptr_t>{0});
    EXPECT_EQ(view.count(WindowCall::MessageBox), 0u);
    EXPECT_EQ(view.count(WindowCall::AskFileName), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(sessions[1].transfer.mode.load(), TransferMode::idle);
    EXPECT_FALSE(conversationHoldsScreen(sessions[1]));
}

// Offers the PC must not take up: nothing goes back, and the box's bytes show on the screen.
TEST_F(DataBlockLinkTest, OffersThatAreNotRecognisedShowOnTheScreen)
{
    struct Case {
        const char* name;
        std::vector<std::string> boxOptions;
        std::string shown;
        bool downloadAnnounced;
    } cases[] = {
        {"keyword in capitals", {"--capitals"}, "H:DOWN_DATA", false},
        // The late rest goes to the download recogniser, which takes the start line after it.
        {"rest of the escape after 2.5 s", {"--late-escape"}, "s:down_start 0004", true},
        {"ESC followed by 0x41", {"--lead", "0x41"}, "h:down_data", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearView();
        BoxsimProcess box(offerBox(c.boxOptions));
        connect(1, box.slavePath());
        type(window, kSendCommand);
        EXPECT_TRUE(screenShows(1, c.shown));
        const auto outcome = box.finish();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
        EXPECT_EQ(outcome.verdict.rfind("PASS offer: the PC rightly left", 0), 0u)
            << outcome.verdict;
        EXPECT_TRUE(noticesOf(command::dataBlockReceived).empty());
        EXPECT_EQ(view.takePosted(command::uploadImage, 0ms), c.downloadAnnounced);
        if (c.downloadAnnounced)
            handleUploadCommand(window);   // the technician cancels the image dialog
        EXPECT_EQ(sessions[1].transfer.mode.load(), TransferMode::idle);
        closePort(window);
    }
}

TEST_F(DataBlockLinkTest, SizeOfA300ByteFileIsFiveBlanks300AndCr)
{
    Pty box;
    TempFile file(boxsim_test::patternImage(300));
    EXPECT_EQ(offerAndAskSize(box, file), "     300\r");
}

// A block conversation on COM1 while COM2's box prints without pause: the block arrives whole
// with its sum, and COM2's text keeps reaching COM2's screen meanwhile.
TEST_F(DataBlockLinkTest, OtherPortKeepsItsScreenDuringAConversation)
{
    // Paced, so the block takes long enough for COM2's box to print all along.
    BoxsimProcess blockBox(offerBox({"--size", "20000", "--seed", "5", "--baud", "115200"}));
    BoxsimProcess consoleBox({"--scenario", "console", "--repeat", "0", "--banner", "", "--text",
                              "COM2 console line\\r\\n", "--baud", "115200"});
    connect(1, blockBox.slavePath());
    const Window second = connect(2, consoleBox.slavePath());
    ASSERT_TRUE(screenShows(2, "COM2 console line"));

    type(window, kSendCommand);
    handleNotice(command::dataBlockReceived, 0);
    const size_t updatesBefore = screenUpdatesOf(second);
    const std::string path = folder + "/block.dat";
    view.answers.push_back(MessageAnswer::Yes);
    view.fileNames.push_back(path);
    handleNotice(command::dataBlockReceived, 20000);
    EXPECT_GT(screenUpdatesOf(second), updatesBefore);
    EXPECT_FALSE(conversationHoldsScreen(sessions[2]));
    EXPECT_TRUE(fileContent(path) == offeredBlock(20000, 5));

    const auto outcome = blockBox.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.verdict;
    consoleBox.signal(SIGTERM);
    EXPECT_EQ(consoleBox.finish().exitCode, 0);
}

// A file too small to stream is refused when the box asks for the data; the conversation ends,
// so the box's next console line reaches the screen and its next offer is answered.
TEST_F(DataBlockLinkTest, RefusedDataFileLeavesTheLineUsable)
{
    Pty box;
    TempFile file(boxsim_test::patternImage(20000));
    EXPECT_EQ(offerAndAskSize(box, file), "   20000\r");
    box.write("s:send data\r");
    handleNotice(command::dataBlockTransmitted, 20000);
    const auto boxes = view.callsOf(WindowCall::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Size of the file is invalid !");
    EXPECT_EQ(sessions[1].fileHandle.load(), -1);

    box.write("loader: data refused\r\n");
    EXPECT_TRUE(screenShows(1, "loader: data refused"));
    box.write(kOffer);
    EXPECT_EQ(box.read(kRequest.size()), kRequest);
}
