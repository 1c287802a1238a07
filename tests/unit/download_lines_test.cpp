// The download line recogniser alone, then what the receive path does with each line it
// reports: the session's semaphore, its armed state and mode, and the posted Upload command.
#include "download/download_lines.h"
#include "link/block_dispatch.h"
#include "link/commands.h"
#include "platform/tick.h"
#include "session_fixture.h"

#include <vector>

using namespace std::chrono_literals;

namespace {

using Kind = DownloadEvent::Kind;

// Every line the matcher reports for `bytes`, fed in one go.
std::vector<DownloadEvent> linesIn(DownloadLineMatcher& m, const std::string& bytes)
{
    std::vector<DownloadEvent> events;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t done = 0;
    while (done < bytes.size()) {
        DownloadEvent e;
        const size_t taken = m.feed(p + done, bytes.size() - done, e);
        EXPECT_GT(taken, 0u);
        done += taken;
        if (e.kind != Kind::none)
            events.push_back(e);
    }
    return events;
}

struct LineCase {
    const char* line;
    Kind kind;
    uint16_t value;
};

const LineCase lineCases[] = {
    {"s:down_sector 001A\r", Kind::sector, 0x1A},
    {"S:DOWN_SECTOR 001A\r", Kind::sector, 26},
    {"s:down_sector 0x1F\r", Kind::sector, 0x1F},
    {"s:down_sector 00G1\r", Kind::sector, 0},
    {"s:down_sector -001\r", Kind::sector, 0xFFFF},
    {"s:down_sector  +1a\r", Kind::sector, 0x1A},
    {"\x01\x1b\x7fs:down_sector 0002\n", Kind::none, 0},   // DEL is printable here
    {"\x01\x1b\x02s:down_sector 0002\n", Kind::sector, 2},
    {"s:down_sector 12\r", Kind::none, 0},                  // 16 long: only the stop test
    {"s:down_sector 7\r", Kind::none, 0},
    {"xs:down_sector 0003\r", Kind::none, 0},
    {"s:down_sector\t0003\r", Kind::none, 0},
    {"s:down_start 0004\r", Kind::start, 4},
    {"s:down_start 0000\r", Kind::start, 0},
    {"S:Down_Start 0100\n", Kind::start, 0x100},
    {"s:down_stop 0000\r", Kind::stop, 0},
    {"S:DOWN_STOP zzzz\r", Kind::stop, 0},
    {"s:down_stopp 000\r", Kind::none, 0},
    {"s\xb3" "down_sector 0001\r", Kind::none, 0},
};

} // namespace

TEST(DownloadLineMatcher, RecognisesExactlyTheThreeLines)
{
    for (const LineCase& c : lineCases) {
        SCOPED_TRACE(c.line);
        DownloadLineMatcher m;
        const auto events = linesIn(m, c.line);
        if (c.kind == Kind::none) {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0], (DownloadEvent{c.kind, c.value}));
        }
    }
}

TEST(DownloadLineMatcher, ALineSplitOverManyBlocksIsRecognised)
{
    DownloadLineMatcher m;
    for (char c : std::string("noise\r\ns:down_sec"))
        EXPECT_TRUE(linesIn(m, std::string(1, c)).empty());
    EXPECT_TRUE(linesIn(m, "tor 0").empty());
    EXPECT_TRUE(linesIn(m, "03").empty());
    EXPECT_EQ(linesIn(m, "C"), (std::vector<DownloadEvent>{{Kind::sector, 0x3C}}));
}

TEST(DownloadLineMatcher, LongLinesKeepTheirFirst80Characters)
{
    DownloadLineMatcher m;
    const std::string head(70, '#');
    EXPECT_TRUE(linesIn(m, head + "s:down_sector 0001" + std::string(30, '#')).empty());
    EXPECT_EQ(m.lineLength(), 80);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.line()), 80), head + "s:down_sec");
    // A new line is recognised again.
    EXPECT_EQ(linesIn(m, "\ns:down_sector 0001\r").size(), 1u);
}

TEST(DownloadLineMatcher, TheRestOfAMatchedLineMatchesNothingMore)
{
    DownloadLineMatcher m;
    EXPECT_EQ(linesIn(m, "s:down_sector 0001s:down_stop 0000"),
              (std::vector<DownloadEvent>{{Kind::sector, 1}}));
    EXPECT_EQ(m.lineLength(), 18 + 16);
}

// The loader ends one download and announces the next in one burst: both lines come out, in
// order, each as soon as its last byte is taken, so the caller acts on the stop first.
TEST(DownloadLineMatcher, AStopAndTheNextStartInOneBlockComeOutInOrder)
{
    DownloadLineMatcher m;
    const std::string burst = "s:down_sector 0003\rs:down_stop 0000\rs:down_start 0004\r";
    const auto* p = reinterpret_cast<const uint8_t*>(burst.data());
    DownloadEvent e;
    size_t done = m.feed(p, burst.size(), e);
    EXPECT_EQ(e, (DownloadEvent{Kind::sector, 3}));
    EXPECT_EQ(done, 18u);
    done += m.feed(p + done, burst.size() - done, e);
    EXPECT_EQ(e, (DownloadEvent{Kind::stop, 0}));
    EXPECT_EQ(done, 18u + 1 + 16);
    done += m.feed(p + done, burst.size() - done, e);
    EXPECT_EQ(e, (DownloadEvent{Kind::start, 4}));
    done += m.feed(p + done, burst.size() - done, e);
    EXPECT_EQ(e.kind, Kind::none);
    EXPECT_EQ(done, burst.size());
    // The stop line restarts the line: a start right behind it, with no line end, counts too.
    EXPECT_EQ(linesIn(m, "s:down_stop 0000s:down_start 0002\r"),
              (std::vector<DownloadEvent>{{Kind::stop, 0}, {Kind::start, 2}}));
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

namespace {

// The lines as the receive path acts on them, for one session.
class DownloadDispatchTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        Session& s = session();
        s.sectorSemaphore.reset(false);
        s.requestedSector = 0x7777;
        s.announcedSectors = 0x7777;
        s.downloadArmed = 0;
    }

    void feed(const std::string& bytes, Session* s = nullptr)
    {
        dispatchBlock(s ? *s : session(), reinterpret_cast<const uint8_t*>(bytes.data()),
                      int32_t(bytes.size()), tickCount());
    }
};

} // namespace

TEST_F(DownloadDispatchTest, EachLineDoesItsPart)
{
    struct Case {
        const char* line;
        int semaphore;
        uint16_t requested, announced;
        int armed;
        TransferMode mode;
        size_t posted;
    } cases[] = {
        {"s:down_sector 001A\r", 1, 0x1A, 0x7777, 0, TransferMode::idle, 0},
        {"s:down_start 0004\r", 0, 0x7777, 4, 1, TransferMode::download, 1},
        {"s:down_stop 0000\r", 1, 0x7777, 0x7777, 0, TransferMode::idle, 0},
        {"loader: erase block 0\r\n", 0, 0x7777, 0x7777, 0, TransferMode::idle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetTransfer(session());
        session().sectorSemaphore.reset(false);
        session().requestedSector = 0x7777;
        session().announcedSectors = 0x7777;
        session().downloadArmed = 0;
        view.clear();
        feed(c.line);
        Session& s = session();
        EXPECT_EQ(s.sectorSemaphore.count(), c.semaphore);
        EXPECT_EQ(s.requestedSector.load(), c.requested);
        EXPECT_EQ(s.announcedSectors.load(), c.announced);
        EXPECT_EQ(s.downloadArmed.load(), c.armed);
        EXPECT_EQ(s.transfer.mode.load(), c.mode);
        EXPECT_EQ(view.count(WindowCall::PostCommand), c.posted);
    }
}

TEST_F(DownloadDispatchTest, StartLinePostsUploadToItsOwnWindow)
{
    session().sectorsSent = 9;
    const uint32_t before = tickCount();
    const uint32_t download = session().downloadNumber;
    feed("s:down_start 0010\r\n");
    const auto posted = view.callsOf(WindowCall::PostCommand);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].window, window);
    EXPECT_EQ(posted[0].command, command::uploadImage);
    EXPECT_EQ(posted[0].param, 0);
    EXPECT_EQ(session().sectorsSent.load(), 0);
    EXPECT_EQ(session().downloadNumber.load(), download + 1);
    EXPECT_LE(session().startTick.load() - before, 1000u);
}

TEST_F(DownloadDispatchTest, RequestsThatPileUpMergeIntoTheLatest)
{
    feed("s:down_sector 0001\r\ns:down_sector 0002\r\n");
    EXPECT_TRUE(session().sectorSemaphore.waitFor(0ms));
    EXPECT_EQ(session().requestedSector.load(), 2);
    EXPECT_FALSE(session().sectorSemaphore.waitFor(0ms));   // the first release was lost
}

// A count left from an earlier download, a close or the semaphore's creation must not make
// the new sender send a sector the box never asked for.
TEST_F(DownloadDispatchTest, StartLineForgetsStaleRequests)
{
    session().sectorSemaphore.reset(true);
    feed("s:down_start 0004\r\n");
    EXPECT_EQ(session().sectorSemaphore.count(), 0);
    // A sector line that beats the sender's start is still answered at once.
    feed("s:down_sector 0002\r\n");
    EXPECT_TRUE(session().sectorSemaphore.waitFor(0ms));
    EXPECT_EQ(session().requestedSector.load(), 2);
}

// A sender of the download the box stops, still waiting for a request, must end even when
// the box's next start line comes in the same read: it would otherwise answer the new
// download's requests from the old image.
TEST_F(DownloadDispatchTest, AStopInTheSameBlockAsTheNextStartStillEndsTheOldSender)
{
    feed("s:down_start 0004\r");
    const uint32_t first = session().downloadNumber;
    std::atomic<int> outcome{-1};
    std::thread oldSender([&] {
        Session& s = session();
        outcome = s.sectorSemaphore.waitUnless([&] {
            return s.stoppedDownload.load() == first || s.downloadNumber.load() != first;
        }) ? 1 : 0;
    });
    feed("s:down_stop 0000\rs:down_start 0008\rs:down_sector 0000\r");
    oldSender.join();
    EXPECT_EQ(outcome.load(), 0);                          // woken as stopped, took no request
    EXPECT_EQ(session().downloadNumber.load(), first + 1);
    EXPECT_EQ(session().announcedSectors.load(), 8);
    EXPECT_EQ(session().downloadArmed.load(), 1);
    EXPECT_EQ(session().transfer.mode.load(), TransferMode::download);
    EXPECT_EQ(session().sectorSemaphore.count(), 1);       // the new download's request waits
}

// Each port has its own matcher and its own download: lines split across two ports' blocks
// never join, and one port's start leaves the other's mode alone.
TEST_F(DownloadDispatchTest, PortsNeverShareALineOrAMode)
{
    Window second = fakeWindow(2);
    ASSERT_EQ(initSession(second, 2), 1);
    Session& com2 = sessions[2];
    com2.sectorSemaphore.reset(false);
    feed("s:down_sec");
    feed("tor 0005\r", &com2);
    EXPECT_EQ(session().sectorSemaphore.count(), 0);
    EXPECT_EQ(com2.sectorSemaphore.count(), 0);
    feed("s:down_start 0004\r", &com2);
    EXPECT_EQ(com2.transfer.mode.load(), TransferMode::download);
    EXPECT_EQ(session().transfer.mode.load(), TransferMode::idle);
}
