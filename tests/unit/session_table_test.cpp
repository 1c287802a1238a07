/*
 * Checks the session table that maps a window to a slot: lookups find only sessions that were
 * initialised and not yet destroyed, initSession refuses slots out of range or in use, the current
 * slot is kept per thread, a reinitialised session starts from default settings while keeping its
 * frame rectangle, and closing one session leaves another's sector semaphore alone. The
 * SessionTest fixture starts with window live in slot 1. Results are read as slot numbers, with 0
 * for none and -1 for a refused init.
 */
#include "link/port_control.h"
#include "link/block_dispatch.h"
#include "link/screen_output.h"
#include "session_fixture.h"

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST_F(SessionTest, LookupFindsOnlyLiveSessions)
{
    // A successful lookup also sets currentSlot to the slot found.
    EXPECT_EQ(findSessionByWindow(window), 1);
    EXPECT_EQ(currentSlot, 1);
    EXPECT_EQ(findSessionByWindow(fakeWindow(7)), 0);   // never initialised
    EXPECT_EQ(findSessionByWindow(nullptr), 0);

    ASSERT_EQ(destroySession(window), 1);
    EXPECT_EQ(findSessionByWindow(window), 0);
    // A second destroy finds nothing and returns 0, and a write to the dead window is refused with
    // 0.
    EXPECT_EQ(destroySession(window), 0);
    EXPECT_EQ(screenWrite(window, "x"), 0);
}

TEST_F(SessionTest, InitRefusesBadSlotsAndLiveSlots)
{
    // 0, 5 and -3 lie outside the slots initSession accepts.
    EXPECT_EQ(initSession(fakeWindow(2), 0), -1);
    EXPECT_EQ(initSession(fakeWindow(2), 5), -1);
    EXPECT_EQ(initSession(fakeWindow(2), -3), -1);
    // A slot in use is refused with -1 as well, and the live session stays where it was.
    EXPECT_EQ(initSession(fakeWindow(2), 1), -1);       // slot 1 is live
    EXPECT_EQ(findSessionByWindow(window), 1);
}

TEST_F(SessionTest, CurrentSlotBelongsToTheThread)
{
    // initSession reports success as 1, not as the slot number.
    ASSERT_EQ(initSession(fakeWindow(3), 3), 1);
    EXPECT_EQ(findSessionByWindow(window), 1);
    // currentSlot is per thread: a new thread starts at 0, and its lookup of slot 3 does not move
    // the main thread's 1.
    std::thread other([&] {
        EXPECT_EQ(currentSlot, 0);
        EXPECT_EQ(findSessionByWindow(fakeWindow(3)), 3);
    });
    other.join();
    EXPECT_EQ(currentSlot, 1);
}

TEST_F(SessionTest, ReopenedPortStartsFromTheDefaults)
{
    Session& s = session();
    s.baudRate = 38400;
    s.localEcho = 0;
    s.textColor = 0xFF;
    s.logFont.faceName = "Other";
    screenWrite(window, "hello\r\n");
    // The frame rectangle at destroy time is copied into windowRect and survives the next init.
    view.rectInFrame = Rect{10, 20, 300, 400};
    ASSERT_EQ(destroySession(window), 1);
    EXPECT_EQ(s.windowRect, (Rect{10, 20, 300, 400}));

    ASSERT_EQ(initSession(window, 1), 1);
    EXPECT_EQ(s.baudRate.load(), 115200u);
    EXPECT_EQ(s.byteSize, 8);
    EXPECT_EQ(s.parity, 0);
    EXPECT_EQ(s.stopBits, 0);
    EXPECT_EQ(s.flowControl, 0);
    EXPECT_EQ(s.portNumber.load(), 1);
    EXPECT_EQ(s.localEcho.load(), 1);
    EXPECT_EQ(s.newLine.load(), 1);
    EXPECT_EQ(s.autoWrap.load(), 1);
    EXPECT_EQ(s.displayErrors.load(), 1);
    EXPECT_EQ(s.connected.load(), 0);
    EXPECT_EQ(s.textColor, 0u);
    EXPECT_EQ(s.logFont.faceName, "Terminal");
    EXPECT_EQ(s.logFont.height, 18);
    EXPECT_EQ(s.logFont.charSet, 255);
    EXPECT_EQ(s.logFont.pitchAndFamily, 0x31);
    // The screen comes back as blank rows of 80 spaces with the cursor at the top left.
    EXPECT_EQ(screenRow(0), std::string(80, ' '));
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    EXPECT_EQ(s.windowRect, (Rect{10, 20, 300, 400}));   // kept for the frame
    // Init records the session's port number and baud rate in lastPortNumber and lastBaudRate.
    EXPECT_EQ(lastPortNumber, 1);
    EXPECT_EQ(lastBaudRate, 115200u);
}

TEST_F(SessionTest, DestroyingAConnectedSessionClosesItsPortFirst)
{
    // Destroy clears both the connection and an armed download before the slot is freed.
    session().connected = 1;
    session().downloadArmed = 1;
    ASSERT_EQ(destroySession(window), 1);
    EXPECT_EQ(session().connected.load(), 0);
    EXPECT_EQ(session().downloadArmed.load(), 0);
}

// One port's download must not be disturbed when another port's window opens or closes.
TEST_F(SessionTest, AnotherSessionLeavesThisSessionsSemaphoreAlone)
{
    Session& com1 = session();
    // reset(false) empties the semaphore, so only a release made for COM1 can wake the sender.
    com1.sectorSemaphore.reset(false);

    std::atomic<int> wakes{0};
    std::atomic<int> sector{-1};
    std::thread sender([&] {
        com1.sectorSemaphore.wait();
        sector = com1.requestedSector;
        wakes++;
    });

    ASSERT_EQ(initSession(fakeWindow(2), 2), 1);
    ASSERT_EQ(destroySession(fakeWindow(2)), 1);
    // waitFor on this thread would take any release given, so false shows none was given while the
    // other session came and went.
    EXPECT_FALSE(com1.sectorSemaphore.waitFor(30ms));   // nothing was released for COM1
    EXPECT_EQ(wakes.load(), 0);

    const std::string line = "s:down_sector 0005\r";
    // The box's "s:down_sector" request is what releases the semaphore, with 0005 read as sector
    // 5.
    dispatchBlock(com1, reinterpret_cast<const uint8_t*>(line.data()), int32_t(line.size()), 0);
    sender.join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(sector.load(), 5);
}
