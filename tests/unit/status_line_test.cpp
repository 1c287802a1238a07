// The status line's texts: each port's running transfer, and how its last one ended.
#include "link/status_line.h"
#include "platform/tick.h"
#include "session_fixture.h"

namespace {

using Kind = TransferOutcome::Kind;

// Builds an outcome from every field outcomeText may read; fields a kind does not use are passed
// as 0 or empty.
TransferOutcome outcome(Kind kind, std::string file, uint32_t done, uint32_t total,
                        uint32_t sector, uint32_t elapsedMs, uint32_t sum)
{
    TransferOutcome o;
    o.kind = kind;
    o.file = std::move(file);
    o.done = done;
    o.total = total;
    o.sector = sector;
    o.elapsedMs = elapsedMs;
    o.sum = sum;
    return o;
}

} // namespace

TEST(StatusLine, EachWayATransferEndsIsSaid)
{
    // The texts show which fields each kind reads: done and total for flashed and stoppedByBox,
    // sector for portLost, portClosed and imageTooShort, done and sum for blocks and data;
    // elapsedMs shows as minutes:seconds with the rest dropped, so 92500 ms is 1:32.
    struct Case {
        int port;
        TransferOutcome outcome;
        const char* text;
    } cases[] = {
        {1, outcome(Kind::flashed, "firmware.img", 256, 256, 0xFF, 92500, 0),
         "Com1: firmware.img flashed, 256 of 256 sectors in 1:32"},
        {1, outcome(Kind::stoppedByBox, "firmware.img", 40, 256, 39, 9000, 0),
         "Com1: the box stopped the download after 40 of 256 sectors"},
        {1, outcome(Kind::portLost, "firmware.img", 28, 256, 28, 9000, 0),
         "Com1: port lost during the download (sector 28)"},
        {3, outcome(Kind::portClosed, "firmware.img", 28, 256, 28, 9000, 0),
         "Com3: port closed during the download (sector 28)"},
        {1, outcome(Kind::imageTooShort, "small.img", 4, 5, 4, 9000, 0),
         "Com1: small.img has no sector 4: the download ended"},
        {2, outcome(Kind::blockReceived, "", 40000, 0, 0, 0, 5087806),
         "Com2: 40,000-byte block received, sum 5087806"},
        {4, outcome(Kind::dataSent, "channels.dat", 40000, 0, 0, 0, 5087806),
         "Com4: channels.dat sent, 40,000 bytes, sum 5087806"},
        {1, TransferOutcome{}, ""},
    };
    // The default outcome's empty text is how no recorded outcome shows.
    for (const Case& c : cases)
        EXPECT_EQ(outcomeText(c.port, c.outcome), c.text);
}

TEST_F(SessionTest, TheLineFollowsTheRunningTransferThenItsEnd)
{
    Session& s = session();
    s.filePath = "/images/firmware.img";
    s.devicePath = "/dev/ttyUSB0";
    s.connected = 1;
    // Port name, device path, baud rate and state, two spaces apart; 115200 is the session's
    // default rate.
    EXPECT_EQ(sessionStatusText(s), "Com1  /dev/ttyUSB0  115200  connected");
    // With no transfer running and no outcome recorded the line is empty.
    EXPECT_EQ(transferStatusLine(s, 0), "");

    s.transferActive = 1;
    s.progressPercent = 35;
    s.startTick = 1000;
    // The elapsed time is now minus startTick, here 64000 ms shown as 1:04, and only the file's
    // name appears, not its folder.
    EXPECT_EQ(transferStatusLine(s, 1000 + 64000), "Com1: firmware.img  35 %  1:04");

    s.transferActive = 0;
    // Once transferActive is 0 the recorded outcome is what the line shows, and now is no longer
    // used.
    recordOutcome(s, outcome(Kind::flashed, "firmware.img", 4, 4, 3, 2000, 0));
    EXPECT_EQ(transferStatusLine(s, 0), "Com1: firmware.img flashed, 4 of 4 sectors in 0:02");
    clearOutcome(s);                 // the next transfer begins
    EXPECT_EQ(transferStatusLine(s, 0), "");
    s.connected = 0;
    EXPECT_EQ(sessionStatusText(s), "Com1  /dev/ttyUSB0  115200  not connected");
    // reconnectWaiting replaces "not connected" with the lost-port text.
    s.reconnectWaiting = true;
    EXPECT_EQ(sessionStatusText(s), "Com1  /dev/ttyUSB0  115200  port lost, waiting for the device");
    s.reconnectWaiting = false;
}
