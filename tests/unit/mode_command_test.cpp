#include "link/mode_command.h"
#include "link/transmit.h"
#include "fake_serial_device.h"
#include "session_fixture.h"

#include <chrono>
#include <thread>

namespace {

class ModeCommandTest : public SessionTest {
protected:
    FakeSerialDevice device;

    void SetUp() override
    {
        SessionTest::SetUp();
        connectToFake(session());
        resetTransfer(session());
    }
    void TearDown() override
    {
        waitForModeString();
        disconnectFromFake(session());
        SessionTest::TearDown();
    }

    bool waitForModeString()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (modeCommandSending(session())) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

} // namespace

TEST(ModeStrings, ExactBytes)
{
    EXPECT_EQ(modeString(3), std::string_view("\x0d\x6d\x3a\x6d\x35\x32\x35\x36\x6b\x0d", 10));
    EXPECT_EQ(modeString(0), "\rm:software\r");
    EXPECT_EQ(modeString(1), "\rm:firmware\r");
    EXPECT_EQ(modeString(2), "\rm:firmwarb\r");
    EXPECT_EQ(modeString(7), "\rm:software\r");
}

TEST_F(ModeCommandTest, SentOneBytePerWritePacedAndEchoed)
{
    std::vector<std::chrono::steady_clock::time_point> writes;
    device.onWrite = [&] { writes.push_back(std::chrono::steady_clock::now()); };
    session().downloadArmed = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sendModeCommand(window, 3), 1);
    // The string goes out from the session's own thread: the caller (the GUI) goes on at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(sendModeCommand(window, 0), 0);   // one mode string at a time
    ASSERT_TRUE(waitForModeString());
    EXPECT_EQ(device.written, std::string(modeString(3)));
    ASSERT_EQ(writes.size(), 10u);      // one write per byte
    for (size_t i = 1; i < writes.size(); ++i)
        EXPECT_GE(writes[i] - writes[i - 1], std::chrono::milliseconds(50));
    EXPECT_EQ(session().transfer.mode.load(), TransferMode::download);
    EXPECT_EQ(session().downloadArmed.load(), 0);
    // The echo's CRs act as received ones do: the text stands on the row after the first CR.
    EXPECT_EQ(screenRow(1).substr(0, 8), "m:m5256k");
}

TEST_F(ModeCommandTest, BootBlockQuestionDeclinedSendsNothing)
{
    view.answers.push_back(MessageAnswer::No);
    EXPECT_EQ(sendModeCommand(window, 1), 0);
    EXPECT_EQ(device.written, "");
    const auto boxes = view.callsOf(WindowCall::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Critical Warning: BOOT BLOCK of the STB will be DESTROYED !!!");
    EXPECT_EQ(boxes[0].text, "The STB can not work if downloading breaks before loading boot "
                             "block.\r\n\r\nContinue anyway ?");
    // The receive path is left as it was, so a data-block offer still works afterwards.
    EXPECT_EQ(session().transfer.mode.load(), TransferMode::idle);
}

TEST_F(ModeCommandTest, NothingWithoutAConnectionNotEvenTheQuestion)
{
    session().connected = 0;
    EXPECT_EQ(sendModeCommand(window, 1), 0);
    EXPECT_EQ(view.count(WindowCall::MessageBox), 0u);
    EXPECT_EQ(device.written, "");
    EXPECT_EQ(sendModeCommand(fakeWindow(9), 0), 0);
}

// Keys typed while the string goes out follow it, so they never land inside it.
TEST_F(ModeCommandTest, TypingWaitsBehindTheModeString)
{
    EXPECT_EQ(sendModeCommand(window, 0), 1);
    EXPECT_EQ(sendTypedChar(window, 'x'), 1);
    EXPECT_EQ(sendTypedChar(window, 'y'), 1);
    ASSERT_TRUE(waitForModeString());
    EXPECT_EQ(device.written, std::string(modeString(0)) + "xy");
    EXPECT_EQ(sendTypedChar(window, 'z'), 1);    // and goes straight out again afterwards
    EXPECT_EQ(device.written, std::string(modeString(0)) + "xyz");
}

// Closing the port ends a mode string part-way, without waiting out its pauses.
TEST_F(ModeCommandTest, StoppingTheSessionCutsTheStringShort)
{
    EXPECT_EQ(sendModeCommand(window, 0), 1);
    const auto start = std::chrono::steady_clock::now();
    stopSenders(session());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_FALSE(modeCommandSending(session()));
    EXPECT_LT(device.written.size(), modeString(0).size());
}
