// The screen grid alone: no session, no window. What each byte does to the cells and the
// cursor, at the grid's edges, and what a write reports as changed.
#include "screen/screen_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Returns all 80 cells of a row as text, trailing blanks included, so a whole row can be compared
// against one string; the cells are bytes, read here as chars.
std::string rowText(const ScreenCells& screen, int row)
{
    return std::string(reinterpret_cast<const char*>(screen.rowCells(row)), kScreenColumns);
}

// Modes left at {} behave as newLine and autoWrap both on: the damage cases below expect a wrap
// from row 4 and a CR LF from row 0 each to end two rows down.
ScreenDamage write(ScreenCells& screen, const std::string& bytes, ScreenModes modes = {})
{
    return screen.write(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()),
                        modes);
}

// Writes a full row of one character without moving the caller's cursor. AutoWrap is off, so the
// 80th character stays in column 79 rather than wrapping; on row 34 a wrap would scroll the grid
// and shift every row the test set up.
void fillRow(ScreenCells& screen, int row, char ch)
{
    const int r = screen.row(), c = screen.column();
    screen.setCursor(row, 0);
    write(screen, std::string(kScreenColumns, ch), {true, false});
    screen.setCursor(r, c);
}

// Where the cursor ends after a write from a given place, for each way of moving it.
struct CursorCase {
    const char* name;
    int row, column;
    bool newLine, autoWrap;
    std::string bytes;
    int endRow, endColumn;
};

// Under newLine a CR and a wrap each advance a row on their own, so CR LF and a wrap both move two
// rows, and neither LF nor a wrap moves past row 34. From (3, 78), a TAB writes two of its four
// cells in columns 78 and 79 and two on the next row, ending at column 2.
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

TEST(ScreenCells, CursorMovesAsEachByteSays)
{
    // Each case gets a fresh grid, so one case's cursor or scrolling never leaks into the next.
    for (const CursorCase& c : cursorCases) {
        SCOPED_TRACE(c.name);
        ScreenCells screen;
        screen.setCursor(c.row, c.column);
        write(screen, c.bytes, {c.newLine, c.autoWrap});
        EXPECT_EQ(screen.row(), c.endRow);
        EXPECT_EQ(screen.column(), c.endColumn);
    }
}

TEST(ScreenCells, StartsBlankAndClearsToBlankAtHome)
{
    ScreenCells screen;
    EXPECT_EQ(rowText(screen, 0), std::string(80, ' '));
    EXPECT_EQ(rowText(screen, 34), std::string(80, ' '));
    screen.setCursor(20, 40);
    write(screen, "text");
    screen.clear();
    EXPECT_EQ(rowText(screen, 20), std::string(80, ' '));
    EXPECT_EQ(screen.row(), 0);
    EXPECT_EQ(screen.column(), 0);
}

// With newLine on, wrapping from row 10 continues on row 12, so row 11 keeps the z's fillRow put
// there.
TEST(ScreenCells, WrapAtRow10SkipsRow11)
{
    ScreenCells screen;
    fillRow(screen, 11, 'z');
    screen.setCursor(10, 0);
    write(screen, std::string(79, 'a') + "b");
    EXPECT_EQ(rowText(screen, 10), std::string(79, 'a') + "b");
    EXPECT_EQ(rowText(screen, 11), std::string(80, 'z'));
}

// Wrapping from row 34 advances two rows, each one a scroll: old row 2 becomes row 0, the 80 a's
// move from row 34 to row 32, and the two rows brought in at the bottom are blank.
TEST(ScreenCells, WrapAtRow34ScrollsTwice)
{
    ScreenCells screen;
    fillRow(screen, 0, 'x');
    fillRow(screen, 2, 'y');
    screen.setCursor(34, 0);
    const ScreenDamage damage = write(screen, std::string(80, 'a'));
    EXPECT_EQ(rowText(screen, 0), std::string(80, 'y'));      // rows 0 and 1 scrolled off
    EXPECT_EQ(rowText(screen, 32), std::string(80, 'a'));
    EXPECT_EQ(rowText(screen, 33), std::string(80, ' '));
    EXPECT_EQ(rowText(screen, 34), std::string(80, ' '));
    EXPECT_TRUE(damage.scrolled);
}

// The TAB is four spaces: two land in columns 78 and 79 of row 3, the wrap (newLine off) goes one
// row down, and the last two overwrite columns 0 and 1 of row 4.
TEST(ScreenCells, TabAcrossTheLastColumnWritesFourSpaces)
{
    ScreenCells screen;
    fillRow(screen, 3, 'x');
    fillRow(screen, 4, 'x');
    screen.setCursor(3, 78);
    write(screen, "\t", {false, true});
    EXPECT_EQ(rowText(screen, 3), std::string(78, 'x') + "  ");
    EXPECT_EQ(rowText(screen, 4), "  " + std::string(78, 'x'));
}

// Once the cursor sits in column 79 with autoWrap off, each further character replaces that cell:
// every b is overwritten, only the final c remains, and nothing reaches row 1.
TEST(ScreenCells, WithoutAutoWrapTheLastCellIsOverwritten)
{
    ScreenCells screen;
    write(screen, std::string(79, 'a') + std::string(20, 'b') + "c", {true, false});
    EXPECT_EQ(rowText(screen, 0), std::string(79, 'a') + "c");
    EXPECT_EQ(rowText(screen, 1), std::string(80, ' '));
}

TEST(ScreenCells, EveryOtherByteIsOneVisibleCell)
{
    // 5 + 128 + 10 = 143 bytes, fewer than the 160 cells of two rows. The list leaves out NUL,
    // BEL, BS, TAB, LF and CR, whose effects the cursor cases cover; ESC and the bytes after it
    // are expected as plain cells.
    std::string bytes = "\x1b[2J\x7f";
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += char(b);
    for (int b : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0B, 0x0C, 0x0E, 0x1F})
        bytes += char(b);
    ASSERT_LT(bytes.size(), 2u * kScreenColumns);
    ScreenCells screen;
    // Under the default modes the wrap at column 80 skips row 1, so the bytes fill row 0 and go on
    // in row 2, followed by 17 blanks.
    write(screen, bytes);
    EXPECT_EQ(rowText(screen, 0) + rowText(screen, 2), bytes + std::string(160 - bytes.size(), ' '));
}

// What a write reports: the cells it wrote as one rectangle, the whole grid once it scrolled.
TEST(ScreenCells, DamageIsOneRectangleOrTheWholeGrid)
{
    // From (4, 78), "ab" fills columns 78 and 79, the wrap moves two rows and "cd" lands in
    // columns 0 and 1 of row 6: rows 4 to 6, and columns 0 to 79 because one rectangle must hold
    // both ends. Plain characters on one row report no caret move, while a wrap, a line end or BS
    // do.
    struct Case {
        const char* name;
        int row, column;
        std::string bytes;
        bool scrolled, beep, caretMoved;
        int firstRow, lastRow, firstColumn, lastColumn;   // lastRow < firstRow: no cell
    } cases[] = {
        {"two characters", 2, 3, "AB", false, false, false, 2, 2, 3, 4},
        {"a wrap spans its rows and the whole width", 4, 78, "abcd", false, false, true, 4, 6, 0, 79},
        {"text on two lines", 0, 5, "ab\r\ncd", false, false, true, 0, 2, 0, 6},
        {"a scroll is the whole grid", 34, 0, "x\n", true, false, true, 0, 34, 0, 79},
        {"NUL changes nothing", 7, 7, std::string(64, '\0'), false, false, false, 35, -1, 80, -1},
        {"BEL rings, no cell", 7, 7, "\a", false, true, false, 35, -1, 80, -1},
        {"BS moves the caret only", 7, 7, "\b", false, false, true, 35, -1, 80, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenCells screen;
        screen.setCursor(c.row, c.column);
        const ScreenDamage d = write(screen, c.bytes);
        EXPECT_EQ(d.scrolled, c.scrolled);
        EXPECT_EQ(d.beep, c.beep);
        EXPECT_EQ(d.caretMoved, c.caretMoved);
        EXPECT_EQ(d.cellsChanged(), c.lastRow >= c.firstRow);
        // Bounds are compared only when cells changed; the 35, -1, 80, -1 of the no-cell cases
        // serve only to put lastRow below firstRow.
        if (d.cellsChanged()) {
            EXPECT_EQ(d.firstRow, c.firstRow);
            EXPECT_EQ(d.lastRow, c.lastRow);
            EXPECT_EQ(d.firstColumn, c.firstColumn);
            EXPECT_EQ(d.lastColumn, c.lastColumn);
        }
    }
}

TEST(ScreenCells, NonPositiveLengthWritesNothing)
{
    ScreenCells screen;
    const uint8_t bytes[] = {'a'};
    // A zero length, a negative length and a null buffer each change no cell, and row 0 stays
    // blank.
    EXPECT_FALSE(screen.write(bytes, 0, {}).cellsChanged());
    EXPECT_FALSE(screen.write(bytes, -5, {}).cellsChanged());
    EXPECT_FALSE(screen.write(nullptr, 5, {}).cellsChanged());
    EXPECT_EQ(rowText(screen, 0), std::string(80, ' '));
}

// Any bytes, in any modes, keep the cursor on the grid.
TEST(ScreenCells, RandomBytesKeepTheCursorOnTheGrid)
{
    ScreenCells screen;
    // A fixed seed makes every run write the same bytes, so a failure repeats.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255), control(0, 15);
    for (int round = 0; round < 200; ++round) {
        std::string block(1 + round % 300, '\0');
        for (char& c : block)
            c = char(control(random) < 4 ? "\r\n\t\b"[control(random) % 4] : byte(random));
        // Bits 0 and 1 of the round number cycle newLine and autoWrap through all four
        // combinations, and the same grid carries its cursor from round to round.
        write(screen, block, {(round & 1) != 0, ((round >> 1) & 1) != 0});
        ASSERT_GE(screen.row(), 0);
        ASSERT_LE(screen.row(), kScreenRows - 1);
        ASSERT_GE(screen.column(), 0);
        ASSERT_LE(screen.column(), kScreenColumns - 1);
    }
}
