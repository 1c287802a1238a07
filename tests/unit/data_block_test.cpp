/*
 * Drives the receive path's dispatchBlock with hand-made blocks for sessions connected to the fake
 * serial device. Each test checks the bytes written back, the commands posted to the session
 * window and the transfer fields. A settable tick source controls the escape timing. Notices are
 * handled by calling handleDataBlockNotice directly, the way the frame would, with message-box
 * answers and file names queued on the recording window. SaveBlockTest adds a temporary folder and
 * a fully received 4096-byte block for the save questions.
 */
#include "fake_serial_device.h"
#include "link/block_dispatch.h"
#include "link/commands.h"
#include "link/completion_notices.h"
#include "platform/settings_location.h"
#include "platform/tick.h"
#include "session_fixture.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ticks move only when a test moves them. The clock is installed in SetUp and removed in TearDown.
uint32_t fakeNow = 1000;
uint32_t fakeClock() { return fakeNow; }

const std::string kOffer = "\x1b\xda\xaah:down_data";
const std::string kRequest = "\x1b\xda\xdds:send id";

// One session whose box talks to the conversation; blocks go through the receive path's
// dispatch exactly as the receive thread hands them over.
class DataBlockTest : public SessionTest {
protected:
    // The device is built before SetUp and installs the fake device table, so every session write
    // in these tests lands in `device.written`. It is torn down after TearDown.
    FakeSerialDevice device;
    const Window frame = fakeWindow(40);

    void SetUp() override
    {
        SessionTest::SetUp();
        connectFake(session());
        setFrameWindow(frame);
        setTickSource(fakeClock);
        // The transfer state is reset before each test, so each test starts with no conversation.
        resetTransfer(session());
    }
    void TearDown() override
    {
        // Every slot is marked disconnected before the sessions are destroyed, including slot 2,
        // which the two-port test connects.
        for (int slot = 1; slot < kSessionSlots; ++slot)
            disconnectFromFake(sessions[slot]);
        setTickSource(nullptr);
        setFrameWindow(nullptr);
        SessionTest::TearDown();
    }

    static void connectFake(Session& s) { connectToFake(s); }

    // A block from the box of `w`'s port.
    void receive(const std::string& block, Window w = nullptr)
    {
        Session* s = sessionOf(w ? w : window);
        // A failed ASSERT here returns from this helper only, not from the test.
        ASSERT_NE(s, nullptr);
        // Each block carries the current fakeNow as its arrival time.
        dispatchBlock(*s, reinterpret_cast<const uint8_t*>(block.data()), int32_t(block.size()),
                      fakeNow);
    }

    SessionTransfer& transfer() { return session().transfer; }

    std::string sent()
    {
        // Draining what was written makes each check see only the replies since the previous call.
        std::string out = device.written;
        device.written.clear();
        return out;
    }

    // Only commands posted to slot 1's window are collected, leaving out those for the frame or
    // the second session.
    std::vector<intptr_t> notices(int command)
    {
        std::vector<intptr_t> params;
        for (const WindowCall& c : view.callsOf(WindowCall::PostCommand))
            if (c.window == window && c.command == command)
                params.push_back(c.param);
        return params;
    }

    // The box offers `data`; the PC takes it up to the sum line.
    void receiveBlock(const std::string& data)
    {
        receive(kOffer);
        EXPECT_EQ(sent(), kRequest);
        receive("h:plq7w\r");
        EXPECT_EQ(sent(), "s:send size\r");
        char size[16];
        // %8u right-aligns the count: 300 becomes "     300\r".
        std::snprintf(size, sizeof size, "%8u\r", unsigned(data.size()));
        receive(size);
        EXPECT_EQ(sent(), "s:send data\r");
        receive("\n");                    // the line end that starts the data phase
        for (size_t at = 0; at < data.size(); at += 128)
            receive(data.substr(at, 128));
    }

    static std::string sumLine(const std::string& data)
    {
        uint32_t sum = 0;
        for (unsigned char c : data)
            sum += c;
        char line[16];
        std::snprintf(line, sizeof line, "%8u\r", unsigned(sum));
        return line;
    }
};

} // namespace

TEST_F(DataBlockTest, BlockFromTheBoxIsReceivedCheckedAndConfirmed)
{
    const std::string data(300, '\x5a');
    receiveBlock(data);
    // The 0 is posted when the offer is taken (the silently ending cases below post it too), and
    // 300 follows once the sum is accepted.
    EXPECT_EQ(notices(command::dataBlockReceived), std::vector<intptr_t>{0});
    EXPECT_EQ(sent(), "s:send sum\r");
    // The data are all in and transferActive is back to 0, but the conversation keeps the screen
    // until the notice is handled.
    EXPECT_EQ(transfer().conversationStep.load(), 6);
    EXPECT_EQ(transfer().receiver.receivedCount(), 300u);
    EXPECT_EQ(session().transferActive.load(), 0);
    EXPECT_TRUE(conversationHoldsScreen(session()));

    // 300 bytes of 0x5A (90) sum to 27000.
    receive(sumLine(data));
    EXPECT_EQ(sent(), "s:done!\r");
    EXPECT_EQ(notices(command::dataBlockReceived), (std::vector<intptr_t>{0, 300}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(transfer().receiver.block()), 300), data);
    // The block stays safe until the frame has asked about saving it.
    EXPECT_EQ(transfer().mode.load(), TransferMode::receive);
    // Answering No saves nothing. Handling the notice returns the transfer to idle and frees the
    // screen.
    view.answers.push_back(MessageAnswer::No);
    handleDataBlockNotice(frame, window, command::dataBlockReceived, 300);
    EXPECT_EQ(transfer().mode.load(), TransferMode::idle);
    EXPECT_FALSE(conversationHoldsScreen(session()));
}

// A second offer in the same run is answered like the first.
TEST_F(DataBlockTest, SecondBlockInOneRunWorks)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each round uses a different size and byte value, so anything left over from the first
        // round would show in the second.
        const std::string data(200 + round, char('a' + round));
        receiveBlock(data);
        EXPECT_EQ(sent(), "s:send sum\r");
        receive(sumLine(data));
        EXPECT_EQ(sent(), "s:done!\r");
        view.answers.push_back(MessageAnswer::No);
        handleDataBlockNotice(frame, window, command::dataBlockReceived, intptr_t(data.size()));
    }
    // Each round adds its 0 at the offer and its size at the sum.
    EXPECT_EQ(notices(command::dataBlockReceived), (std::vector<intptr_t>{0, 200, 0, 201}));
}

TEST_F(DataBlockTest, DataPhaseStartsWithTheBlockAfterTheOneThatEndedTheWait)
{
    receive(kOffer);
    receive("h:plq7w\r");
    receive("     300\rXX");           // the CR and the rest go with the size line's block
    EXPECT_EQ(transfer().conversationStep.load(), 4);
    receive("dropped too");           // its first byte ends the wait; the block is not data
    EXPECT_EQ(transfer().conversationStep.load(), 5);
    EXPECT_EQ(transfer().receiver.receivedCount(), 0u);
    // transferActive is 1 while waiting for data.
    EXPECT_EQ(session().transferActive.load(), 1);
    receive("data");
    // Blocks after the one that ended the wait are counted: 4 bytes.
    EXPECT_EQ(transfer().receiver.receivedCount(), 4u);
}

TEST_F(DataBlockTest, ConversationsThatEndSilently)
{
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        const char* lastSent;
    } cases[] = {
        {"wrong identity", {kOffer, "h:XXXXX\r"}, ""},
        {"block larger than the PC holds", {kOffer, "h:plq7w\r", "  300000\r"}, "s:send size\r"},
        {"negative size", {kOffer, "h:plq7w\r", "      -1\r"}, "s:send size\r"},
        {"size found by fuzzing", {kOffer, "h:plq7w\r", "\x1a" "88888888"}, "s:send size\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a finished conversation with the calls cleared, so the notices
        // counted belong to this case alone.
        finishConversation(session());
        view.clear();
        for (const std::string& block : c.blocks)
            receive(block);
        const std::string all = sent();
        // Only the tail of everything written is compared. An empty lastSent compares nothing, as
        // for the wrong identity, where no reply follows the request.
        EXPECT_EQ(all.substr(all.size() - std::string(c.lastSent).size()), c.lastSent);
        EXPECT_EQ(all.find("s:send data"), std::string::npos);
        EXPECT_EQ(transfer().conversationStep.load(), 0);
        EXPECT_EQ(transfer().mode.load(), TransferMode::idle);
        EXPECT_EQ(notices(command::dataBlockReceived), std::vector<intptr_t>{0});
        // A refused size is never kept: the data phase relies on it fitting the buffer.
        EXPECT_LE(transfer().receiver.expectedSize(), kReceiveBufferSize);
    }
}

// Found by fuzzing the receive path: a conversation about an empty block or an empty file
// must still end with the port free once the frame has handled its notices, so that the box's
// next offer is noticed. The first case is the fuzzer's input: its sum line is junk that reads
// as 0.
TEST_F(DataBlockTest, EmptyTransfersEndWithThePortFree)
{
    // Besides the junk bytes, the line holds two embedded zero bytes.
    const std::string junkSumLine =
        std::string("\x80") + "4\xff\xff_p" + std::string(2, '\0') + ":\xf5";
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        std::string replies;
    } cases[] = {
        {"empty block from the box",
         {kOffer, "h:plq7w\r", "       0\r", "\n", std::string(1, '\0'), junkSumLine},
         kRequest + "s:send size\rs:send data\rs:send sum\rs:done!\r"},
        {"empty file to the box",
         {kRequest, "s:send size\r", "s:send data\r", "s:send sum\r", "s:done!\r"},
         "h:plq7w\r       0\r       0\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finishConversation(session());
        view.clear();
        // A file size of 0 makes the transmit case announce an empty file.
        session().fileSize = 0;
        for (const std::string& block : c.blocks)
            receive(block);
        // The receive case replies through "s:done!", and the transmit case sends identity, size 0
        // and sum 0.
        EXPECT_EQ(sent(), c.replies);
        // Every notice goes to the handler in the order it was posted. With nothing queued, the
        // recording window answers Yes to a yes/no box and returns an empty file name.
        for (const WindowCall& notice : view.callsOf(WindowCall::PostCommand))
            if (notice.window == window)
                handleDataBlockNotice(frame, window, notice.command, notice.param);
        EXPECT_EQ(transfer().mode.load(), TransferMode::idle);
        EXPECT_FALSE(conversationHoldsScreen(session()));
        // An answered offer proves the port was freed.
        receive(kOffer);
        EXPECT_EQ(sent(), kRequest);
    }
}

TEST_F(DataBlockTest, WrongSumGivesNoNoticeAndGoesIdle)
{
    // 300 bytes of 1 sum to 300, so a sum line of 301 is wrong.
    receiveBlock(std::string(300, '\x01'));
    sent();
    receive("     301\r");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(notices(command::dataBlockReceived), std::vector<intptr_t>{0});
    EXPECT_EQ(transfer().mode.load(), TransferMode::idle);
}

TEST_F(DataBlockTest, EmptyBlockAsksForTheSumAtOnce)
{
    receive(kOffer);
    receive("h:plq7w\r");
    receive("       0\r");
    receive("\n");
    sent();
    // The line feed ended the wait, so "x" falls in a data phase that expects 0 bytes. The sum is
    // asked for at once, and the sum of 0 being accepted shows "x" was not added.
    receive("x");
    EXPECT_EQ(sent(), "s:send sum\r");
    EXPECT_EQ(session().progressPercent.load(), 100);
    receive("       0\r");
    EXPECT_EQ(sent(), "s:done!\r");
}

TEST_F(DataBlockTest, EscapeSequencesThatStartNothing)
{
    struct Case {
        const char* name;
        std::string block;
    } cases[] = {
        {"keyword in capitals", "\x1b\xda\xaaH:DOWN_DATA"},
        {"second byte not 0xDA", "\x1b\x41h:down_data"},
        {"wrong kind byte", "\x1b\xda\xddh:down_data"},
        {"long run after the lead byte", "\x1b\xda\x41" + std::string(100, 'h')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases go to the same session, so the genuine offer at the end shows none of them
        // left the detector holding bytes.
        receive(c.block);
        EXPECT_EQ(transfer().mode.load(), TransferMode::idle);
        EXPECT_EQ(sent(), "");
    }
    receive(kOffer);                    // a genuine offer is still noticed
    EXPECT_EQ(sent(), kRequest);
}

TEST_F(DataBlockTest, LateRestOfAnEscapeGoesToTheDownloadRecogniser)
{
    receive("\x1b");
    // The rest arrives 2001 ticks after the ESC, one more than the 2000 that still counts as an
    // escape, so its lines reach the download recogniser instead, which takes sector 3.
    fakeNow += 2001;
    session().sectorSemaphore.reset(false);
    receive("\xda\xaah:down_data\r\ns:down_sector 0003\r\n");
    EXPECT_EQ(transfer().mode.load(), TransferMode::idle);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(session().requestedSector.load(), 3);
}

TEST_F(DataBlockTest, DataFileToTheBox)
{
    // The file size is what the size line announces.
    session().fileSize = 300;
    receive(kRequest);
    EXPECT_EQ(sent(), "h:plq7w\r");
    EXPECT_EQ(transfer().mode.load(), TransferMode::transmit);
    receive("s:send size\r");
    EXPECT_EQ(sent(), "     300\r");
    receive("s:send data\r");
    EXPECT_EQ(notices(command::dataBlockTransmitted), std::vector<intptr_t>{300});
    EXPECT_EQ(transfer().conversationStep.load(), 4);
    receive("typed meanwhile\r");       // the stream runs: nothing reaches the conversation
    EXPECT_EQ(sent(), "");
    // The test sets what the stream sender would leave: 0x7F3A2 goes out as 521122 in the reply
    // and shows in hex in the box.
    transfer().checksum = 0x7F3A2;
    transfer().streamHandedOver = true; // as the stream sender leaves it
    receive("s:send sum\r");
    EXPECT_EQ(sent(), "  521122\r");
    receive("s:done!\r");
    // 300 is posted at the data request and 0 at "s:done!".
    EXPECT_EQ(notices(command::dataBlockTransmitted), (std::vector<intptr_t>{300, 0}));
    // The byte count is what the box reports as transmitted.
    transfer().bytesTransmitted = 300;
    handleDataBlockNotice(frame, window, command::dataBlockTransmitted, 0);
    const auto boxes = view.callsOf(WindowCall::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "300 bytes transmitted\n\nChecksum is 7F3A2");
    EXPECT_EQ(boxes[0].caption, "Data Transmitting Done");
    EXPECT_EQ(transfer().mode.load(), TransferMode::idle);
}

// The box asked for data the PC cannot send: the conversation ends, and the box's next
// console lines show on the screen again.
TEST_F(DataBlockTest, RefusedStreamEndsTheConversation)
{
    session().fileSize = 20000;
    receive(kRequest);
    receive("s:send size\r");
    receive("s:send data\r");
    ASSERT_EQ(transfer().conversationStep.load(), 4);
    // With no file open the stream cannot start, so handling the notice ends the conversation and
    // gives the screen back.
    handleDataBlockNotice(frame, window, command::dataBlockTransmitted, 20000);   // no file is open
    EXPECT_EQ(transfer().conversationStep.load(), 0);
    EXPECT_EQ(transfer().mode.load(), TransferMode::idle);
    EXPECT_FALSE(conversationHoldsScreen(session()));
}

// Each port has its own conversation: a block offered on a second port while the first one
// is receiving is answered by the second port alone, and neither disturbs the other.
TEST_F(DataBlockTest, TwoPortsConverseAtOnce)
{
    const Window second = fakeWindow(2);
    // Both sessions write to the same fake device, so sent() shows replies from either port in the
    // order they were written.
    ASSERT_EQ(initSession(second, 2), 1);
    connectFake(sessions[2]);
    receive(kOffer);
    receive("h:plq7w\r");
    receive("     300\r");
    receive("\n");
    sent();
    // Text after the offer in the same block does not stop the second port from answering.
    receive(kOffer + "rest of the offer's block\r\n", second);
    EXPECT_EQ(sent(), kRequest);                  // the second box gets its own request
    EXPECT_TRUE(conversationHoldsScreen(sessions[2]));
    EXPECT_EQ(sessions[2].transfer.mode.load(), TransferMode::receive);
    EXPECT_EQ(transfer().receiver.receivedCount(), 0u);
    const std::string data(300, '\x33');
    for (size_t at = 0; at < data.size(); at += 128)
        receive(data.substr(at, 128));
    EXPECT_EQ(sent(), "s:send sum\r");
    receive("h:plq7w\r", second);                 // the second conversation goes on meanwhile
    EXPECT_EQ(sent(), "s:send size\r");
    receive(sumLine(data));
    EXPECT_EQ(sent(), "s:done!\r");
    // After its identity line the second conversation waits for the size, untouched by the first
    // finishing.
    EXPECT_EQ(sessions[2].transfer.conversationStep.load(), int32_t(ReceiveStep::size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(transfer().receiver.block()), 300), data);
}

TEST_F(DataBlockTest, ClosingTheOwnersPortEndsItsConversation)
{
    receive(kOffer);
    receive("h:plq7w\r");
    // The port fields are cleared first, the way disconnectFromFake does it, before closePort ends
    // the conversation.
    session().connected = 0;
    session().portHandle = -1;
    closePort(window);
    EXPECT_EQ(transfer().conversationStep.load(), 0);
    EXPECT_EQ(transfer().mode.load(), TransferMode::idle);
}

namespace {

// "block-" eight digits "-" six digits ".bin".
bool looksLikeABlockName(const std::string& name)
{
    // Each 'd' in the shape accepts any digit; every other character must match exactly.
    const std::string shape = "block-dddddddd-dddddd.bin";
    if (name.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (shape[i] == 'd' ? !digit : name[i] != shape[i])
            return false;
    }
    return true;
}

class SaveBlockTest : public DataBlockTest {
protected:
    std::string folder;
    void SetUp() override
    {
        DataBlockTest::SetUp();
        // mkdtemp replaces the XXXXXX and creates the folder, readable and writable by its owner
        // only.
        char pattern[] = "/tmp/kestrel-save-XXXXXX";
        folder = mkdtemp(pattern);
        // 4096 bytes of 0xFF sum to 1044480, which is 0xFF000, the checksum the question shows.
        const std::string data(4096, '\xff');
        receiveBlock(data);
        receive(sumLine(data));
        sent();
    }
    void TearDown() override
    {
        // Files are removed before their folders, because rmdir removes only empty folders.
        chmod(folder.c_str(), 0700);
        std::remove((folder + "/block.dat").c_str());
        std::remove((folder + "/ro/block.dat").c_str());
        rmdir((folder + "/ro").c_str());
        rmdir(folder.c_str());
        DataBlockTest::TearDown();
    }
    static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
};

} // namespace

TEST_F(SaveBlockTest, QuestionTextAndSavingOnYes)
{
    // With no folder remembered, the dialog opens in the home folder, and saving records the
    // chosen folder.
    lastBlockFolder.clear();
    session().filePath = "/images/firmware.img";
    view.answers.push_back(MessageAnswer::Yes);
    view.fileNames.push_back(folder + "/block.dat");
    handleDataBlockNotice(frame, window, command::dataBlockReceived, 4096);
    const auto boxes = view.callsOf(WindowCall::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "4096 bytes received\n\nChecksum is FF000\n\n\nDo you want to save as a "
                             "file ?");
    EXPECT_EQ(boxes[0].caption, "Data Receiving Done");
    // A save dialog with a fresh name, in the home folder the first time, never the image.
    const FileRequest& request = view.fileRequests.at(0);
    EXPECT_EQ(request.title, "Select file to save data");
    EXPECT_TRUE(request.forSaving);
    EXPECT_TRUE(looksLikeABlockName(request.proposedPath)) << request.proposedPath;
    EXPECT_EQ(request.initialFolder, homeFolder());
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].shown, "All files (*)");
    EXPECT_EQ(request.filters[0].patterns, "*");
    // Saving the block does not change the session's file path.
    EXPECT_EQ(session().filePath, "/images/firmware.img");
    EXPECT_EQ(lastBlockFolder, folder);
    std::ifstream saved(folder + "/block.dat", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_EQ(content, std::string(4096, '\xff'));
}

TEST_F(SaveBlockTest, NoOrCancelLeavesNoFile)
{
    view.answers.push_back(MessageAnswer::No);
    handleDataBlockNotice(frame, window, command::dataBlockReceived, 4096);
    EXPECT_EQ(view.count(WindowCall::AskFileName), 0u);
    view.answers.push_back(MessageAnswer::Yes);
    view.fileNames.push_back("");
    handleDataBlockNotice(frame, window, command::dataBlockReceived, 4096);
    EXPECT_EQ(view.count(WindowCall::AskFileName), 1u);
    EXPECT_FALSE(exists(folder + "/block.dat"));
}

TEST(BlockNames, AreTheLocalTimeOfTheSave)
{
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so the month appears one higher in the name.
    // tm_isdst -1 lets mktime decide daylight saving, so the name keeps the hours given.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 2;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    when.tm_isdst = -1;
    EXPECT_EQ(freshBlockName(std::mktime(&when)), "block-20261202-090507.bin");
}

TEST_F(SaveBlockTest, FailedSaveIsReportedAndOfferedAgain)
{
    if (geteuid() == 0) {
        // Root writes into read-only folders; a path under a file fails for everyone.
        std::ofstream(folder + "/ro") << "a file, not a folder";
    } else {
        // Mode 0500 gives the owner read and search but no write.
        mkdir((folder + "/ro").c_str(), 0500);
    }
    view.answers.push_back(MessageAnswer::Yes);
    view.fileNames.push_back(folder + "/ro/block.dat");
    // The first name fails and the second is used when the save is offered again.
    view.fileNames.push_back(folder + "/block.dat");
    handleDataBlockNotice(frame, window, command::dataBlockReceived, 4096);
    const auto boxes = view.callsOf(WindowCall::MessageBox);
    // Only two boxes appear, the question and the failure, so the save is offered again through
    // the file dialog rather than through a second question.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Failed to save the file.");
    EXPECT_EQ(boxes[1].caption, "Kestrel Tester");
    EXPECT_FALSE(exists(folder + "/ro/block.dat"));
    EXPECT_TRUE(exists(folder + "/block.dat"));
    // In the root case "ro" is a plain file. TearDown's rmdir removes it only when it is a folder.
    std::remove((folder + "/ro").c_str());
}
