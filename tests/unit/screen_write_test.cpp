#include "screen/screen_buffer.h"
#include "session_fixture.h"

#include <cstring>
#include <random>
#include <thread>

namespace {

class ScreenWriteTest : public SessionTest {
protected:
    void fillRow(int row, char ch)
    {
        std::lock_guard lock(session().screenMutex);
        std::memset(session().screen + row * kScreenColumns, ch, kScreenColumns);
    }
    void write(const std::string& bytes) { ASSERT_EQ(screenWrite(window, bytes), 1); }
};

// Where the cursor ends after a write from a given place, for each way of moving it.
struct CursorCase {
    const char* name;
    int row, column;
    bool newLine, autoWrap;
    std::string bytes;
    int endRow, endColumn;
};

const CursorCase cursorCases[] = {
    {"BS at column 0 stays on the row", 5, 0, true, true, "\b", 5, 0},
    {"BS moves left", 5, 7, true, true, "\b\b", 5, 5},
    {"LF keeps the column", 5, 7, true, true, "\n", 6, 7},
    {"CR with newLine advances a row", 5, 7, true, true, "\r", 6, 0},
    {"CR without newLine stays on the row", 5, 7, false, true, "\r", 5, 0},
    {"CR LF with newLine advances two rows", 5, 7, true, true, "\r\n", 7, 0},
    {"CR LF on row 33 ends on row 34", 33, 7, true, true, "\r\n", 34, 0},
    {"80 characters from row 10 wrap two rows", 10, 0, true, true, std::string(80, 'a'), 12, 0},
    {"wrap without newLine advances one row", 10, 0, false, true, std::string(80, 'a'), 11, 0},
    {"no autoWrap stops at the last column", 10, 0, true, false, std::string(100, 'a'), 10, 79},
    {"TAB is four cells", 3, 0, true, true, "\t", 3, 4},
    {"TAB across the last column wraps", 3, 78, false, true, "\t", 4, 2},
    {"NUL changes nothing", 3, 9, true, true, std::string(5, '\0'), 3, 9},
    {"BEL does not move", 3, 9, true, true, "\a", 3, 9},
    {"LF on row 34 stays on row 34", 34, 12, true, true, "\n", 34, 12},
    {"wrap on row 34 stays on row 34", 34, 0, true, true, std::string(80, 'a'), 34, 0},
};

} // namespace

TEST_F(ScreenWriteTest, CursorMovesAsEachByteSays)
{
    for (const CursorCase& c : cursorCases) {
        SCOPED_TRACE(c.name);
        session().newLine = c.newLine;
        session().autoWrap = c.autoWrap;
        setCursor(c.row, c.column);
        write(c.bytes);
        EXPECT_EQ(cursor(), std::make_pair(c.endRow, c.endColumn));
    }
}

TEST_F(ScreenWriteTest, WrapAtRow10SkipsRow11)
{
    fillRow(11, 'z');
    setCursor(10, 0);
    write(std::string(79, 'a') + "b");
    EXPECT_EQ(screenRow(10), std::string(79, 'a') + "b");
    EXPECT_EQ(screenRow(11), std::string(80, 'z'));
}

TEST_F(ScreenWriteTest, WrapAtRow34ScrollsTwice)
{
    fillRow(0, 'x');
    fillRow(2, 'y');
    setCursor(34, 0);
    view.clear();
    write(std::string(80, 'a'));
    EXPECT_EQ(screenRow(0), std::string(80, 'y'));      // rows 0 and 1 scrolled off
    EXPECT_EQ(screenRow(32), std::string(80, 'a'));
    EXPECT_EQ(screenRow(33), std::string(80, ' '));
    EXPECT_EQ(screenRow(34), std::string(80, ' '));
    EXPECT_EQ(view.count(WindowCall::InvalidateAll), 1u);
    EXPECT_EQ(view.count(WindowCall::Invalidate), 0u);
}

TEST_F(ScreenWriteTest, LineFeedOnLastRowScrollsAndInvalidatesOnce)
{
    for (int r = 0; r < kScreenRows; ++r)
        fillRow(r, char('A' + r % 26));
    setCursor(34, 12);
    view.clear();
    write("\n");
    for (int r = 0; r < kScreenRows - 1; ++r)
        EXPECT_EQ(screenRow(r), std::string(80, char('A' + (r + 1) % 26))) << "row " << r;
    EXPECT_EQ(screenRow(34), std::string(80, ' '));
    EXPECT_EQ(view.count(WindowCall::InvalidateAll), 1u);
    EXPECT_EQ(view.count(WindowCall::Invalidate), 0u);
    EXPECT_FALSE(view.callsOf(WindowCall::InvalidateAll)[0].erase);
}

TEST_F(ScreenWriteTest, TabAcrossTheLastColumnWritesFourSpaces)
{
    session().newLine = 0;
    fillRow(3, 'x');
    fillRow(4, 'x');
    setCursor(3, 78);
    write("\t");
    EXPECT_EQ(screenRow(3), std::string(78, 'x') + "  ");
    EXPECT_EQ(screenRow(4), "  " + std::string(78, 'x'));
}

TEST_F(ScreenWriteTest, WithoutAutoWrapTheLastCellIsOverwritten)
{
    session().autoWrap = 0;
    write(std::string(79, 'a') + std::string(20, 'b') + "c");
    EXPECT_EQ(screenRow(0), std::string(79, 'a') + "c");
    EXPECT_EQ(screenRow(1), std::string(80, ' '));
}

TEST_F(ScreenWriteTest, EveryOtherByteIsOneVisibleCell)
{
    std::string bytes = "\x1b[2J\x7f";
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += char(b);
    for (int b : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0B, 0x0C, 0x0E, 0x1F})
        bytes += char(b);
    ASSERT_LT(bytes.size(), 2u * kScreenColumns);
    write(bytes);
    EXPECT_EQ(screenRow(0) + screenRow(2), bytes + std::string(160 - bytes.size(), ' '));
}

TEST_F(ScreenWriteTest, NulAndBelLeaveTheScreenAlone)
{
    view.clear();
    write(std::string(64, '\0'));
    EXPECT_TRUE(view.calls().empty());
    write("\a");
    EXPECT_EQ(view.count(WindowCall::Beep), 1u);
    EXPECT_EQ(view.count(WindowCall::Invalidate), 0u);
    EXPECT_EQ(screenRow(0), std::string(80, ' '));
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
}

TEST_F(ScreenWriteTest, EachVisibleCharacterInvalidatesExactlyItsCell)
{
    session().hScrollPos = 5;
    session().vScrollPos = 7;
    setCursor(2, 3);
    view.clear();
    write("AB");
    const auto cells = view.callsOf(WindowCall::Invalidate);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].rect, (Rect{3 * 8 - 5, 2 * 18 - 7, 4 * 8 - 5, 3 * 18 - 7}));
    EXPECT_EQ(cells[1].rect, (Rect{4 * 8 - 5, 2 * 18 - 7, 5 * 8 - 5, 3 * 18 - 7}));
    EXPECT_FALSE(cells[0].erase);
    EXPECT_EQ(view.count(WindowCall::InvalidateAll), 0u);
    EXPECT_EQ(view.count(WindowCall::PlaceCaret), 0u);   // the next paint places the caret
}

TEST_F(ScreenWriteTest, CursorMovesPlaceTheCaret)
{
    setCursor(0, 0);
    view.clear();
    write("\b");
    EXPECT_EQ(view.count(WindowCall::PlaceCaret), 1u);
}

TEST_F(ScreenWriteTest, NonPositiveLengthWritesNothing)
{
    view.clear();
    const uint8_t bytes[] = {'a'};
    EXPECT_EQ(screenWrite(window, bytes, 0), 1);
    EXPECT_EQ(screenWrite(window, bytes, -5), 1);
    EXPECT_TRUE(view.calls().empty());
    EXPECT_EQ(screenRow(0), std::string(80, ' '));
}

// Any bytes, in any modes, keep the cursor on the grid.
TEST_F(ScreenWriteTest, RandomBytesKeepTheCursorOnTheGrid)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255), control(0, 15);
    for (int round = 0; round < 200; ++round) {
        session().newLine = round & 1;
        session().autoWrap = (round >> 1) & 1;
        std::string block(1 + round % 300, '\0');
        for (char& c : block)
            c = char(control(random) < 4 ? "\r\n\t\b"[control(random) % 4] : byte(random));
        write(block);
        const auto [r, c] = cursor();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, kScreenRows - 1);
        ASSERT_GE(c, 0);
        ASSERT_LE(c, kScreenColumns - 1);
    }
}

// The receive thread, the GUI thread's echo and a sender's error marks write the same screen.
TEST_F(ScreenWriteTest, ConcurrentWritersNeverLeaveTheGrid)
{
    setCursor(34, 0);
    std::atomic<bool> running{true};
    std::atomic<int> outside{0};
    std::thread watcher([&] {
        while (running) {
            const auto [r, c] = cursor();
            if (r < 0 || r > 34 || c < 0 || c > 79)
                outside++;
        }
    });
    auto writer = [&](const std::string& pattern) {
        for (int i = 0; i < 100000 / int(pattern.size()); ++i)
            screenWrite(window, pattern);
    };
    std::thread a(writer, std::string("\n\n\n<CE-8>\r\n"));
    std::thread b(writer, std::string("box console text \x1b\xff\t\b\n"));
    a.join();
    b.join();
    running = false;
    watcher.join();
    EXPECT_EQ(outside.load(), 0);
    const auto [r, c] = cursor();
    EXPECT_LE(r, 34);
    EXPECT_LE(c, 79);
}
