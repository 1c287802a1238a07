#include "download/download_lines.h"
#include "platform/tick.h"
#include "link/commands.h"
#include "session_fixture.h"
#include "transfer/transfer_state.h"

using namespace std::chrono_literals;

namespace {

class DownloadLinesTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        resetMatcher();
    }

    void resetMatcher()
    {
        Session& s = session();
        storeDownloadLineLengths(s);
        s.lineLength = 0;
        s.sectorSemaphore.reset(false);
        s.senderRun = 1;
        s.requestedSector = 0x7777;
        s.announcedSectors = 0x7777;
        s.downloadArmed = 0;
        transferMode = transfer_mode::idle;
    }

    void feed(const std::string& bytes)
    {
        EXPECT_EQ(scanDownloadLines(window, int32_t(bytes.size()),
                                    reinterpret_cast<const uint8_t*>(bytes.data())),
                  0);
    }

    size_t commandsPosted() { return view.count(WindowCall::PostCommand); }
};

enum class Seen { Nothing, Sector, Start, Stop };

struct LineCase {
    const char* line;
    Seen seen;
    uint16_t value;
};

const LineCase lineCases[] = {
    {"s:down_sector 001A\r", Seen::Sector, 0x1A},
    {"S:DOWN_SECTOR 001A\r", Seen::Sector, 26},
    {"s:down_sector 0x1F\r", Seen::Sector, 0x1F},
    {"s:down_sector 00G1\r", Seen::Sector, 0},
    {"s:down_sector -001\r", Seen::Sector, 0xFFFF},
    {"s:down_sector  +1a\r", Seen::Sector, 0x1A},
    {"\x01\x1b\x7fs:down_sector 0002\n", Seen::Nothing, 0},   // DEL is printable here
    {"\x01\x1b\x02s:down_sector 0002\n", Seen::Sector, 2},
    {"s:down_sector 12\r", Seen::Nothing, 0},                  // 16 long: only the stop test
    {"s:down_sector 7\r", Seen::Nothing, 0},
    {"xs:down_sector 0003\r", Seen::Nothing, 0},
    {"s:down_sector\t0003\r", Seen::Nothing, 0},
    {"s:down_start 0004\r", Seen::Start, 4},
    {"s:down_start 0000\r", Seen::Start, 0},
    {"S:Down_Start 0100\n", Seen::Start, 0x100},
    {"s:down_stop 0000\r", Seen::Stop, 0},
    {"S:DOWN_STOP zzzz\r", Seen::Stop, 0},
    {"s:down_stopp 000\r", Seen::Nothing, 0},
    {"s\xb3" "down_sector 0001\r", Seen::Nothing, 0},
};

} // namespace

TEST_F(DownloadLinesTest, RecognisesExactlyTheThreeLines)
{
    for (const LineCase& c : lineCases) {
        SCOPED_TRACE(c.line);
        resetMatcher();
        view.clear();
        feed(c.line);
        Session& s = session();
        EXPECT_EQ(s.sectorSemaphore.count(), c.seen == Seen::Sector || c.seen == Seen::Stop ? 1 : 0);
        EXPECT_EQ(s.requestedSector.load(), c.seen == Seen::Sector ? c.value : 0x7777);
        EXPECT_EQ(s.announcedSectors.load(), c.seen == Seen::Start ? c.value : 0x7777);
        EXPECT_EQ(s.downloadArmed.load(), c.seen == Seen::Start ? 1 : 0);
        EXPECT_EQ(transferMode.load(), c.seen == Seen::Start ? transfer_mode::download : 0);
        EXPECT_EQ(commandsPosted(), c.seen == Seen::Start ? 1u : 0u);
        EXPECT_EQ(s.senderRun.load(), c.seen == Seen::Stop ? 0 : 1);
    }
}

TEST_F(DownloadLinesTest, StartLinePostsUploadToItsOwnWindow)
{
    session().sectorsSent = 9;
    const uint32_t before = tickCount();
    feed("s:down_start 0010\r\n");
    const auto posted = view.callsOf(WindowCall::PostCommand);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].window, window);
    EXPECT_EQ(posted[0].command, command::uploadImage);
    EXPECT_EQ(posted[0].param, 0);
    EXPECT_EQ(session().sectorsSent.load(), 0);
    EXPECT_LE(session().startTick.load() - before, 1000u);
}

TEST_F(DownloadLinesTest, LineSplitOverManyBlocksIsRecognised)
{
    for (char c : std::string("noise\r\ns:down_sec"))
        feed(std::string(1, c));
    feed("tor 0");
    feed("03");
    EXPECT_EQ(session().sectorSemaphore.count(), 0);
    feed("C");
    EXPECT_EQ(session().sectorSemaphore.count(), 1);
    EXPECT_EQ(session().requestedSector.load(), 0x3C);
}

TEST_F(DownloadLinesTest, LongLinesKeepTheirFirst80Characters)
{
    const std::string head(70, '#');
    feed(head + "s:down_sector 0001" + std::string(30, '#'));
    EXPECT_EQ(session().lineLength, 80);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(session().lineBuffer), 80),
              head + "s:down_sec");
    EXPECT_EQ(session().sectorSemaphore.count(), 0);
    feed("\ns:down_sector 0001\r");      // a new line is recognised again
    EXPECT_EQ(session().sectorSemaphore.count(), 1);
}

TEST_F(DownloadLinesTest, RestOfAMatchedLineMatchesNothingMore)
{
    feed("s:down_sector 0001s:down_stop 0000");
    EXPECT_EQ(session().lineLength, 18 + 16);
    EXPECT_EQ(session().senderRun.load(), 1);
}

TEST_F(DownloadLinesTest, RequestsThatPileUpMergeIntoTheLatest)
{
    feed("s:down_sector 0001\r\ns:down_sector 0002\r\n");
    EXPECT_TRUE(session().sectorSemaphore.waitFor(0ms));
    EXPECT_EQ(session().requestedSector.load(), 2);
    EXPECT_FALSE(session().sectorSemaphore.waitFor(0ms));   // the first release was lost
}

// A count left from an earlier download, a close or the semaphore's creation must not make
// the new sender send a sector the box never asked for.
TEST_F(DownloadLinesTest, StartLineForgetsStaleRequests)
{
    session().sectorSemaphore.reset(true);
    feed("s:down_start 0004\r\n");
    EXPECT_EQ(session().sectorSemaphore.count(), 0);
    // A sector line that beats the sender's start is still answered at once.
    feed("s:down_sector 0002\r\n");
    EXPECT_TRUE(session().sectorSemaphore.waitFor(0ms));
    EXPECT_EQ(session().requestedSector.load(), 2);
}

TEST_F(DownloadLinesTest, WindowWithoutSessionChangesNothing)
{
    const std::string line = "s:down_start 0004\r";
    EXPECT_EQ(scanDownloadLines(fakeWindow(9), int32_t(line.size()),
                                reinterpret_cast<const uint8_t*>(line.data())),
              0);
    EXPECT_EQ(commandsPosted(), 0u);
    EXPECT_EQ(transferMode.load(), transfer_mode::idle);
}

TEST(SectorDigits, ConvertLikeTheLoaderWritesThem)
{
    struct {
        const char* digits;
        uint16_t value;
    } cases[] = {{"0000", 0},   {"001A", 0x1A}, {"ffff", 0xFFFF}, {"0x1F", 0x1F},
                 {"0X1f", 0x1F}, {"00G1", 0},    {"G001", 0},      {"  12", 0x12},
                 {"+0x1", 1},    {"-001", 0xFFFF}, {"-0x2", 0xFFFE}, {"0x", 0},
                 {"0xG1", 0},    {"1 23", 1},    {"    ", 0},      {"--12", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        const std::string d = c.digits;
        EXPECT_EQ(parseSectorDigits(reinterpret_cast<const uint8_t*>(d.data()), int(d.size())),
                  c.value);
    }
}
