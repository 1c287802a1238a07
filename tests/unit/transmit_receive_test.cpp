/*
 * Drives a session's link path against FakeSerialDevice: how long a write may take, what
 * writeBlock returns and marks on screen for each way a write ends, typed and pasted input with
 * its echo and line-end rules, refusing a paste while a transfer holds the port, turn-taking
 * between writers, and readBlock, which only reads and leaves the block to dispatchBlock. The fake
 * records written bytes and counts reads, and its fields set how many bytes a write takes, which
 * error it reports and which line errors are pending, so each case scripts one outcome.
 */
#include "fake_serial_device.h"
#include "link/block_dispatch.h"
#include "link/receive_loop.h"
#include "link/screen_output.h"
#include "link/transmit.h"
#include "platform/tick.h"
#include "session_fixture.h"

namespace {

// A session that looks connected to a scripted device; no real descriptor is ever touched.
class LinkPathTest : public SessionTest {
protected:
    FakeSerialDevice device;

    // connectToFake makes the session look connected to the fake; the fixed writeMsPerByte and the
    // reset transfer give every test the same start.
    void SetUp() override
    {
        SessionTest::SetUp();
        connectToFake(session());
        session().writeMsPerByte = 2;
        resetTransfer(session());
    }
    void TearDown() override
    {
        disconnectFromFake(session());
        SessionTest::TearDown();
    }

    int write(const std::string& bytes)
    {
        return writeBlock(window, reinterpret_cast<const uint8_t*>(bytes.data()),
                          int32_t(bytes.size()));
    }
    // Row 0 with trailing spaces cut; an all-blank row gives npos, and npos + 1 wraps to 0, so the
    // result is empty.
    std::string screenText() { return screenRow(0).substr(0, screenRow(0).find_last_not_of(' ') + 1); }
};

} // namespace

TEST(WriteTimeout, GrowsWithTheLengthAtTheSpeedOfTheOpenPort)
{
    // The expected values fit 2000 ms plus milliseconds per byte times length: 2 × 1024 + 2000 =
    // 4048, and at 921600 baud the integer division gives 0, leaving 2000.
    EXPECT_EQ(writeTimeoutMs(230400 / 115200, 1024), 4048u);
    EXPECT_EQ(writeTimeoutMs(230400 / 230400, 1024), 3024u);
    EXPECT_EQ(writeTimeoutMs(230400 / 921600, 1024), 2000u);
}

TEST_F(LinkPathTest, WriteOutcomesAndTheirMarks)
{
    struct Case {
        const char* name;
        // takes of -1 lets the device take every byte; any other value is how many it takes before
        // the error or time-out.
        long takes;
        int error;
        bool timesOut;
        uint32_t lineErrors;
        int displayErrors;
        // The results show writeBlock returns 1 when bytes were taken before an error, and 0 when
        // none were or the write timed out.
        int result;
        const char* screen;
    } cases[] = {
        {"all taken", -1, 0, false, 0, 1, 1, ""},
        {"device fails part-way: code shown even without displayErrors", 3, ECANCELED, false, 0, 0,
         1, "<CE-3E3>"},
        {"fails part-way with a framing error", 3, EIO, false, 8, 1, 1, "<CE-45D><CE-8>"},
        {"fails at once with a framing error", 0, EIO, false, 8, 1, 0, "<CE-8>"},
        {"fails at once, displayErrors off", 0, EIO, false, 8, 0, 0, ""},
        {"time-out: nothing shown, nothing resent", 2, 0, true, 0, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 0 is overwritten with blanks and the cursor put back, so each case's marks start at
        // column 0.
        setCursor(0, 0);
        screenWrite(window, std::string(80, ' '));
        setCursor(0, 0);
        device.written.clear();
        device.writeTakes = c.takes;
        device.writeError = c.error;
        device.writeTimesOut = c.timesOut;
        device.pendingLineErrors = c.lineErrors;
        // A part-way failure's mark shows even with displayErrors off, while the line-error mark
        // shows only with it on.
        session().displayErrors = c.displayErrors;
        EXPECT_EQ(write("sector"), c.result);
        EXPECT_EQ(screenText(), c.screen);
        // The device keeps only the bytes it took, so a failed or timed-out write leaves a prefix
        // and nothing is sent again.
        EXPECT_EQ(device.written, std::string("sector").substr(0, c.takes < 0 ? 6 : c.takes));
    }
}

TEST_F(LinkPathTest, NothingIsWrittenWithoutAConnection)
{
    session().connected = 0;
    EXPECT_EQ(write("abc"), 0);
    EXPECT_EQ(sendTypedChar(window, 'x'), 0);
    EXPECT_EQ(device.written, "");
    EXPECT_EQ(screenText(), "");        // not echoed either
    // A window with no session is refused the same way.
    EXPECT_EQ(writeBlock(fakeWindow(8), reinterpret_cast<const uint8_t*>("a"), 1), 0);
}

TEST_F(LinkPathTest, TypedCharacterIsSentThenEchoed)
{
    std::string screenAtWrite = "unset";
    // onWrite runs while the byte is being written, so screenAtWrite shows the echo had not
    // happened yet at that moment.
    device.onWrite = [&] { screenAtWrite = screenText(); };
    EXPECT_EQ(sendTypedChar(window, 'k'), 1);
    EXPECT_EQ(device.written, "k");
    EXPECT_EQ(screenAtWrite, "");
    EXPECT_EQ(screenText(), "k");

    // With localEcho off the byte is still sent but not shown.
    session().localEcho = 0;
    EXPECT_EQ(sendTypedChar(window, 'm'), 1);
    EXPECT_EQ(device.written, "km");
    EXPECT_EQ(screenText(), "k");
}

TEST(PastedBytes, EveryLineEndBecomesOneCr)
{
    // A CR LF pair counts as one line end while LF CR counts as two, and bytes other than CR and
    // LF pass unchanged.
    const struct {
        const char* name;
        std::string text, bytes;
    } cases[] = {
        {"CR LF", "ls\r\ncd", "ls\rcd"},
        {"LF", "ls\ncd", "ls\rcd"},
        {"CR", "ls\rcd", "ls\rcd"},
        {"mixed, one line end each", "1\r\n2\n3\r4\r\n", "1\r2\r3\r4\r"},
        {"empty lines stay", "a\r\n\r\n\n\rb", "a\r\r\r\rb"},
        {"LF CR is two line ends", "a\n\rb", "a\r\rb"},
        {"a lone CR at the end", "a\r", "a\r"},
        {"other bytes as they are", "\t\x1b\xB0x", "\t\x1b\xB0x"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pastedBytes(c.text), c.bytes);
    }
}

TEST_F(LinkPathTest, PastedTextIsSentAsTypedWithCrLineEndsAndEchoed)
{
    const std::string text = "ls -l\r\ncd /\nx";
    EXPECT_EQ(sendPastedText(window, reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              PasteOutcome::sent);
    EXPECT_EQ(device.written, "ls -l\rcd /\rx");
    // The echo takes each CR as the Enter key's: under newLine the next row.
    EXPECT_EQ(screenRow(0).substr(0, 6), "ls -l ");
    EXPECT_EQ(screenRow(1).substr(0, 5), "cd / ");
    EXPECT_EQ(screenRow(2).substr(0, 2), "x ");

    // Behind a mode string it waits, as typed keys do, and is echoed when it goes.
    device.written.clear();
    {
        // modeSending is read under modeMutex, so the test sets it under the same lock.
        std::lock_guard lock(session().modeMutex);
        session().modeSending = true;
    }
    // While a mode string goes out, the paste is queued whole in sendsAfterMode instead of
    // written, marked typed so it is echoed when it is sent.
    EXPECT_EQ(sendPastedText(window, reinterpret_cast<const uint8_t*>("a\nb"), 3), PasteOutcome::sent);
    EXPECT_EQ(device.written, "");
    // This lock is held to the end of the test while the queue is read and cleared.
    std::lock_guard lock(session().modeMutex);
    ASSERT_EQ(session().sendsAfterMode.size(), 1u);
    EXPECT_EQ(session().sendsAfterMode[0].bytes, "a\rb");
    EXPECT_TRUE(session().sendsAfterMode[0].typed);
    // Queue and flag are cleared so no queued send outlives the test.
    session().sendsAfterMode.clear();
    session().modeSending = false;
}

TEST_F(LinkPathTest, PasteIsRefusedWhileATransferHoldsThePort)
{
    const struct {
        const char* name;
        int32_t transferActive, downloadArmed;
        TransferMode mode;
        PasteOutcome outcome;
    } cases[] = {
        {"a download or a stream running", 1, 0, TransferMode::download, PasteOutcome::refused},
        {"a download announced, its image not chosen yet", 0, 1, TransferMode::download,
         PasteOutcome::refused},
        {"the PC sends a data block", 0, 0, TransferMode::transmit, PasteOutcome::refused},
        {"the box sends a data block", 0, 0, TransferMode::receive, PasteOutcome::refused},
        {"a mode command waits for the box's answer", 0, 0, TransferMode::download,
         PasteOutcome::sent},
    };
    const std::string text = "go\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.written.clear();
        // The screen is blanked so row 0 shows only this case's echo.
        session().screen.clear();
        session().transferActive = c.transferActive;
        session().downloadArmed = c.downloadArmed;
        session().transfer.mode = c.mode;
        EXPECT_EQ(sendPastedText(window, reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  c.outcome);
        const bool sent = c.outcome == PasteOutcome::sent;
        EXPECT_EQ(device.written, sent ? "go\r" : "");
        // A refused paste is neither written nor echoed.
        EXPECT_EQ(screenRow(0).substr(0, 2), sent ? "go" : "  ");
    }
    // Reset so the final connection check meets no transfer.
    session().transferActive = 0;
    session().downloadArmed = 0;
    session().transfer.mode = TransferMode::idle;

    session().connected = 0;
    // With no connection the outcome is notConnected, not refused.
    EXPECT_EQ(sendPastedText(window, reinterpret_cast<const uint8_t*>("x"), 1),
              PasteOutcome::notConnected);
}

// Writers of one session take turns: a typed byte never lands inside a sector's chunk.
TEST_F(LinkPathTest, ConcurrentWritesNeverInterleave)
{
    const std::string chunk(128, 'S');
    // 200 chunks of 128 'S' go out from a second thread while this thread types 200 't' bytes.
    std::thread sender([&] {
        for (int i = 0; i < 200; ++i)
            write(chunk);
    });
    for (int i = 0; i < 200; ++i)
        sendTypedChar(window, 't');
    sender.join();
    // The total shows no byte was lost; the run check below then catches a 't' inside a chunk as a
    // run of 'S' that is not a multiple of 128.
    ASSERT_EQ(device.written.size(), 200u * 128u + 200u);
    size_t run = 0;
    for (char c : device.written) {
        if (c == 'S') {
            ++run;
        } else {
            EXPECT_EQ(run % 128, 0u) << "typed byte inside a chunk";
            run = 0;
        }
    }
}

// Reading only reads: the conversations and the screen get the block from the loop.
TEST_F(LinkPathTest, ReadBlockTakesAtMostWhatIsAskedAndOnlyReads)
{
    session().transfer.mode = TransferMode::download;
    // 150 dots, CR LF, the sector request and CR LF: enough that it comes in more than one read.
    const std::string burst = std::string(150, '.') + "\r\ns:down_sector 0007\r\n";
    device.input = burst;
    // The semaphore starts empty, so a count of 1 later can only come from dispatchBlock.
    session().sectorSemaphore.reset(false);
    uint8_t block[kReceiveBlockSize];
    std::string received;
    uint32_t got;
    // The loop ends when readBlock returns 0, which it does without reading once nothing waits, so
    // the whole burst took two reads.
    while ((got = readBlock(session(), block, kReceiveBlockSize)) > 0) {
        EXPECT_LE(got, uint32_t(kReceiveBlockSize));
        received.append(reinterpret_cast<const char*>(block), got);
    }
    EXPECT_EQ(received, burst);
    EXPECT_EQ(device.reads, 2);
    // Reading alone neither releases the semaphore nor puts anything on screen.
    EXPECT_EQ(session().sectorSemaphore.count(), 0);
    EXPECT_EQ(screenText(), "");
    dispatchBlock(session(), reinterpret_cast<const uint8_t*>(burst.data()),
                  int32_t(burst.size()), tickCount());
    // Once dispatched, the request sets requestedSector to 7 and releases the semaphore once.
    EXPECT_EQ(session().requestedSector.load(), 7);
    EXPECT_EQ(session().sectorSemaphore.count(), 1);
}

TEST_F(LinkPathTest, ReadsDoNotHappenWithNothingWaiting)
{
    uint8_t block[kReceiveBlockSize];
    // With no input waiting, readBlock returns 0 without calling the device's read.
    EXPECT_EQ(readBlock(session(), block, kReceiveBlockSize), 0u);
    EXPECT_EQ(device.reads, 0);
}

TEST_F(LinkPathTest, LineErrorsShowOnlyAroundFailedReads)
{
    uint8_t block[kReceiveBlockSize];
    device.input = "ok";
    device.pendingLineErrors = 8;
    device.readLineErrors = 2;
    // Line errors on a read that succeeds leave the screen alone.
    EXPECT_EQ(readBlock(session(), block, kReceiveBlockSize), 2u);
    EXPECT_EQ(screenText(), "");

    device.input = "x";
    // A read error with input waiting; three failed reads in a row give one mark, not three.
    device.readError = EIO;
    device.readLineErrors = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readBlock(session(), block, kReceiveBlockSize), 0u);
    EXPECT_EQ(screenText(), "<CE-45D>");        // one mark for the whole failure run

    device.readLineErrors = 8;
    // A failed read that also has line errors adds their own mark after the failure's.
    readBlock(session(), block, kReceiveBlockSize);
    EXPECT_EQ(screenText(), "<CE-45D><CE-8>");

    session().displayErrors = 0;
    // With displayErrors off, a failed read with line errors adds nothing.
    readBlock(session(), block, kReceiveBlockSize);
    EXPECT_EQ(screenText(), "<CE-45D><CE-8>");
}
