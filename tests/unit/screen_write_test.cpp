// Text on a session's screen through the one writer, and what its window is told.
#include "link/screen_output.h"
#include "session_fixture.h"

#include <thread>

namespace {

class ScreenWriteTest : public SessionTest {
protected:
    // screenWrite returns 1 for a window that has a session; asserting it catches a write that was
    // dropped.
    void write(const std::string& bytes) { ASSERT_EQ(screenWrite(window, bytes), 1); }
};

} // namespace

TEST_F(ScreenWriteTest, AScrollInvalidatesTheWholeViewOnce)
{
    // Starting at row 34, the 80 a's wrap and scroll, and the one write is reported as a single
    // whole-view invalidation without erase.
    setCursor(34, 0);
    view.clear();
    write(std::string(80, 'a'));
    EXPECT_EQ(view.count(WindowCall::InvalidateAll), 1u);
    EXPECT_EQ(view.count(WindowCall::Invalidate), 0u);
    EXPECT_FALSE(view.callsOf(WindowCall::InvalidateAll)[0].erase);
}

// One rectangle per write, however many cells it wrote, in the view's scrolled pixels.
TEST_F(ScreenWriteTest, AWriteInvalidatesOneRectangleOfItsCells)
{
    session().hScrollPos = 5;
    session().vScrollPos = 7;
    setCursor(2, 3);
    view.clear();
    write("AB");
    auto cells = view.callsOf(WindowCall::Invalidate);
    ASSERT_EQ(cells.size(), 1u);
    // Cells are 8 by 18 pixels, shifted by scroll positions 5 and 7: "AB" at row 2, columns 3 and
    // 4, gives left 3 * 8 - 5 and right 5 * 8 - 5, the right and bottom edges lying just past the
    // last cell.
    EXPECT_EQ(cells[0].rect, (Rect{3 * 8 - 5, 2 * 18 - 7, 5 * 8 - 5, 3 * 18 - 7}));
    EXPECT_FALSE(cells[0].erase);
    EXPECT_EQ(view.count(WindowCall::InvalidateAll), 0u);
    EXPECT_EQ(view.count(WindowCall::PlaceCaret), 0u);   // the next paint places the caret

    view.clear();
    // From (2, 5) the digits fill columns 5 to 14, CR LF moves two rows and "abc" fills columns 0
    // to 2 of row 4, so the one rectangle spans rows 2 to 4 and columns 0 to 14.
    write("0123456789\r\nabc");
    cells = view.callsOf(WindowCall::Invalidate);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].rect, (Rect{0 - 5, 2 * 18 - 7, 15 * 8 - 5, 5 * 18 - 7}));
}

TEST_F(ScreenWriteTest, BellBeepsAndCursorMovesPlaceTheCaret)
{
    view.clear();
    // NULs change nothing, so the window receives no call at all.
    write(std::string(64, '\0'));
    EXPECT_TRUE(view.calls().empty());
    write("\a");
    EXPECT_EQ(view.count(WindowCall::Beep), 1u);
    EXPECT_EQ(view.count(WindowCall::Invalidate), 0u);
    write("\b");
    EXPECT_EQ(view.count(WindowCall::PlaceCaret), 1u);
}

TEST_F(ScreenWriteTest, NoSessionNoWrite)
{
    const uint8_t bytes[] = {'a'};
    // A window with no session gets 0 and nothing is written; a zero-length write to a real window
    // still returns 1.
    EXPECT_EQ(screenWrite(fakeWindow(9), bytes, 1), 0);
    EXPECT_EQ(screenWrite(window, bytes, 0), 1);
    EXPECT_EQ(screenRow(0), std::string(80, ' '));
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
        // About 100000 bytes per thread: pattern a's LFs keep scrolling at row 34 while pattern b
        // wraps, tabs and backs up, so both threads move the cursor at the grid's edge while the
        // watcher counts any reading off the grid.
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
