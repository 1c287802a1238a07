/*
 * Checks the scroll geometry of a session's view. resizeScreen derives each axis's maximum from
 * the 640 by 630 pixel grid and the client size, clamps the position and places the session's
 * panel; the two scroll functions step and clamp that position per code, and cellsTouched turns a
 * pixel rectangle into the cells it covers. Each test sets the cell size before resizing, since
 * the grid's pixel size comes from it.
 */
#include "screen/cell_span.h"
#include "session/view_geometry.h"
#include "session/session.h"

#include <gtest/gtest.h>

namespace {

// A session with 8 x 18 cells (grid 640 x 630) and a client area of the given size.
struct ScrollFixture : ::testing::Test {
    Session s;
    void SetUp() override
    {
        s.charWidth = 8;
        s.charHeight = 18;
    }
    // Height comes before width.
    void resize(int height, int width) { resizeScreen(s, height, width); }
};

using ScrollRules = ScrollFixture;

TEST_F(ScrollRules, AClientAreaExactlyTheGridSizeNeedsNoScrolling)
{
    resize(630, 640);
    EXPECT_EQ(s.vScrollMax, 0);
    EXPECT_EQ(s.hScrollMax, 0);
    EXPECT_EQ(s.vScrollPos, 0);
    EXPECT_EQ(s.hScrollPos, 0);
}

TEST_F(ScrollRules, GrowingAWindowScrolledToTheEndKeepsTheGridsEndAtTheEdge)
{
    resize(630, 640);
    EXPECT_EQ(s.vScrollMax, 0);

    resize(400, 640);   // shrinking never moves the grid
    // 630 - 400 = 230 pixels of grid lie below the client area.
    EXPECT_EQ(s.vScrollMax, 230);
    EXPECT_EQ(s.vScrollPos, 0);

    EXPECT_EQ(scrollScreenVertically(s, kScrollBottom, 0), 230);
    EXPECT_EQ(s.vScrollPos, 230);

    const ScrollShift shift = resizeScreen(s, 500, 640);
    EXPECT_EQ(s.vScrollMax, 130);
    // The position clamps from 230 to the new maximum 130, and the returned shift reports that
    // 100-pixel move as -100.
    EXPECT_EQ(s.vScrollPos, 130);
    EXPECT_EQ(shift.dy, -100);
    EXPECT_EQ(35 * 18 - s.vScrollPos, 500);   // the grid's bottom at the client's bottom
}

TEST_F(ScrollRules, EveryCodeStepsAndClampsToTheRange)
{
    struct Case {
        const char* what;
        int start;
        int code;
        int position;
        std::optional<int32_t> step;
    };
    // Client 400 high, maximum 230.
    const Case cases[] = {
        {"line down", 0, kScrollLineDown, 0, 18},
        {"line down at the bottom", 230, kScrollLineDown, 0, 0},
        {"line down near the bottom", 220, kScrollLineDown, 0, 10},
        {"line up at the top", 0, kScrollLineUp, 0, 0},
        {"line up", 100, kScrollLineUp, 0, -18},
        {"page down beyond the end", 0, kScrollPageDown, 0, 230},
        {"page up beyond the start", 100, kScrollPageUp, 0, -100},
        {"thumb released", 10, kScrollThumbPosition, 123, 113},
        {"thumb released past the end", 10, kScrollThumbPosition, 999, 220},
        {"thumb tracking moves nothing", 10, kScrollThumbTrack, 123, std::nullopt},
        {"top", 50, kScrollTop, 0, -50},
        {"bottom", 50, kScrollBottom, 0, 180},
        {"end of scroll", 50, kScrollEnd, 0, std::nullopt},
        {"unknown code", 50, 42, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // Resizing on each pass restores the maximum of 230 before the start position is set.
        resize(400, 640);
        s.vScrollPos = c.start;
        EXPECT_EQ(scrollScreenVertically(s, c.code, c.position), c.step) << c.what;
        EXPECT_EQ(s.vScrollPos, c.start + c.step.value_or(0)) << c.what;
    }
}

TEST_F(ScrollRules, TheHorizontalAxisStepsByCellWidthAndClientWidth)
{
    // 640 - 300 = 340. One line is 8 and one page 300, so the second page, from 308, is cut to 32.
    resize(630, 300);   // maximum 340
    EXPECT_EQ(s.hScrollMax, 340);
    EXPECT_EQ(scrollScreenHorizontally(s, kScrollLineDown, 0), 8);
    EXPECT_EQ(scrollScreenHorizontally(s, kScrollPageDown, 0), 300);
    EXPECT_EQ(scrollScreenHorizontally(s, kScrollPageDown, 0), 32);
    EXPECT_EQ(s.hScrollPos, 340);
    EXPECT_EQ(s.vScrollPos, 0);
}

TEST(ScrollPanelGeometry, EachSessionsPanelSitsOnItsOwnBottomEdge)
{
    Session com1, com2;
    for (Session* s : {&com1, &com2}) {
        s->charWidth = 8;
        s->charHeight = 18;
    }
    resizeScreen(com1, 500, 700);
    resizeScreen(com2, 300, 400);   // resizing one window leaves the other's panel alone
    EXPECT_EQ(com1.panelLeft, 0);
    // The panel is the bottom 20 pixels of each session's own client area: 500 - 20 = 480 for the
    // first.
    EXPECT_EQ(com1.panelTop, 480);
    EXPECT_EQ(com1.panelWidth, 700);
    EXPECT_EQ(com1.panelHeight, 20);
    EXPECT_EQ(com2.panelTop, 280);
    EXPECT_EQ(com2.panelWidth, 400);
    EXPECT_EQ(com2.panelHeight, 20);
}

TEST(ScrollCellSpan, AnUpdateRectangleTouchesWholeCellsInsideTheGrid)
{
    struct Case {
        const char* what;
        Rect area;
        int hPos, vPos;
        CellSpan expected;
    };
    // Spans read first row, last row, first column, last column. Right and bottom edges are
    // exclusive: the cell-exact rectangle ends at 16 and 36 yet touches only cell (1, 1). Scroll
    // positions 9 and 19 move pixel (0, 0) into cell (1, 1), an area beyond the grid clamps to its
    // last cell, and an empty area gives a last row and column below the first.
    const Case cases[] = {
        {"one pixel inside a cell", {13, 40, 14, 41}, 0, 0, {2, 2, 1, 1}},
        {"a cell exactly", {8, 18, 16, 36}, 0, 0, {1, 1, 1, 1}},
        {"scrolled", {0, 0, 1, 1}, 9, 19, {1, 1, 1, 1}},
        {"right of and below the grid", {700, 700, 800, 800}, 0, 0, {34, 34, 79, 79}},
        {"the whole client area", {0, 0, 640, 630}, 0, 0, {0, 34, 0, 79}},
        {"empty", {5, 5, 5, 5}, 0, 0, {0, -1, 0, -1}},
    };
    for (const Case& c : cases) {
        const CellSpan got = cellsTouched(c.area, 8, 18, c.hPos, c.vPos);
        EXPECT_EQ(got.firstRow, c.expected.firstRow) << c.what;
        EXPECT_EQ(got.lastRow, c.expected.lastRow) << c.what;
        EXPECT_EQ(got.firstColumn, c.expected.firstColumn) << c.what;
        EXPECT_EQ(got.lastColumn, c.expected.lastColumn) << c.what;
    }
}

TEST(ScrollCellSpan, ZeroFontMetricsNeverDivide)
{
    const CellSpan got = cellsTouched(Rect{0, 0, 10, 10}, 0, 0, 0, 0);
    EXPECT_EQ(got.firstRow, 0);
    // With zero cell sizes the 10-pixel rectangle gives rows 0 to 9, as one-pixel cells would.
    EXPECT_EQ(got.lastRow, 9);
    EXPECT_EQ(scrollMaximum(kScreenRows, 0, 100), 0);
}

} // namespace
