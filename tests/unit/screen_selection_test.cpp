// The text of cells picked out of the screen: rows trimmed and ended, lines the screen wrapped
// joined again, bytes decoded as they are drawn.
#include "screen/screen_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One write, from (row, column) when row >= 0, else from where the cursor is.
struct Step {
    // -1 means the write starts wherever the previous step left the cursor.
    int row = -1;
    int column = 0;
    std::string bytes;
};

// Every step runs under the same modes, so a case cannot switch newLine between writes.
void run(ScreenCells& screen, const std::vector<Step>& steps, ScreenModes modes)
{
    for (const Step& step : steps) {
        if (step.row >= 0)
            screen.setCursor(step.row, step.column);
        screen.write(reinterpret_cast<const uint8_t*>(step.bytes.data()), int32_t(step.bytes.size()),
                     modes);
    }
}

// Anchor and end go in as given; the backward-drag case shows their order does not change the
// text. The defaults read cells as code page 437 with no pair decoder.
std::string text(const ScreenCells& screen, CellPosition anchor, CellPosition end,
                 CodePage page = CodePage::Cp437, PairDecoder decode = nullptr)
{
    return selectionText(screen, ScreenSelection{anchor, end}, page, decode);
}

// One Hangul pair is enough to see that a pair is never split.
char32_t fakePair(uint8_t lead, uint8_t trail)
{
    // Every other lead and trail pair decodes to 0.
    return lead == 0xB0 && trail == 0xA1 ? U'\uAC00' : 0;
}

const std::string a80(80, 'a');

struct TextCase {
    const char* name;
    ScreenModes modes;
    std::vector<Step> steps;
    CellPosition anchor, end;
    std::string expected;
};

// With newLine on, a80 + "bc" from row 3 puts "bc" on row 5, so row 4 is the row the wrap passed
// over. In the last-row case the wrap from row 34 scrolls twice and the CR a third time, leaving
// the a's on row 31 and "end" on row 33. In the scrolled-up case three LFs on row 34 scroll three
// times, moving rows 10 and 12 to 7 and 9.
const TextCase textCases[] = {
    {"part of one row", {true, true}, {{0, 0, "hello world"}}, {0, 6}, {0, 10}, "world\n"},
    {"several rows, each trimmed and ended", {false, true}, {{0, 0, "ab  \r\ncd\r\n\r\nef"}},
     {0, 1}, {3, 0}, "b\ncd\n\ne\n"},
    {"a backward drag gives the same text", {false, true}, {{0, 0, "ab  \r\ncd\r\n\r\nef"}},
     {3, 0}, {0, 1}, "b\ncd\n\ne\n"},
    {"trailing blanks of the last row go too", {true, true}, {{4, 0, "x   "}}, {4, 0}, {4, 79},
     "x\n"},
    {"a wrap without newLine joins the next row", {false, true}, {{3, 0, a80 + "bc"}}, {3, 0},
     {4, 79}, a80 + "bc\n"},
    {"a wrap under newLine joins two rows down and skips the row between", {true, true},
     {{3, 0, a80 + "bc"}}, {3, 0}, {5, 79}, a80 + "bc\n"},
    {"a join from the middle of the wrapped row", {true, true}, {{3, 0, a80 + "bc"}}, {3, 75},
     {5, 0}, "aaaaab\n"},
    {"a blank in the last column survives the join", {false, true},
     {{3, 0, std::string(79, 'a') + " b"}}, {3, 0}, {4, 79}, std::string(79, 'a') + " b\n"},
    {"ending on the row the wrap passed over ends the line there", {true, true},
     {{3, 0, a80 + "bc"}}, {3, 0}, {4, 10}, a80 + "\n"},
    {"starting on the row the wrap passed over starts at the continuation", {true, true},
     {{3, 0, a80 + "bc"}}, {4, 0}, {5, 79}, "bc\n"},
    {"a line wrapped twice is one line", {false, true}, {{0, 0, a80 + a80 + "z"}}, {0, 0}, {2, 79},
     a80 + a80 + "z\n"},
    {"a line end right after a wrap keeps the line whole", {false, true},
     {{3, 0, a80 + "\r\nnext"}}, {3, 0}, {5, 79}, a80 + "\nnext\n"},
    {"a wrap scrolled up the screen keeps its join", {true, true},
     {{10, 0, a80 + "end"}, {34, 0, "\n\n\n"}}, {7, 0}, {9, 79}, a80 + "end\n"},
    {"a wrap in the last row scrolls with its continuation", {true, true},
     {{34, 0, a80 + "end\r"}}, {31, 0}, {33, 79}, a80 + "end\n"},
    {"a row ended by a line feed after its wrap loses the join", {false, true},
     {{5, 0, a80 + "b"}, {5, 0, "new\r\n"}}, {5, 0}, {6, 79},
     "new" + std::string(77, 'a') + "\nb\n"},
    {"bytes read as their code page 437 glyphs", {true, true}, {{0, 0, "\x01\xC4\xB0"}}, {0, 0},
     {0, 79}, "\u263A\u2500\u2591\n"},
};

} // namespace

TEST(SelectionText, RowsTrimmedEndedAndWrappedLinesJoined)
{
    // Each case starts from a fresh grid. In the last-column case the blank at (3, 79) is not
    // trimmed because row 3 joins row 4; in the line-feed case, once "new\r\n" overwrites row 5
    // and leaves it, row 6 reads as a line of its own.
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(c.name);
        ScreenCells screen;
        run(screen, c.steps, c.modes);
        EXPECT_EQ(text(screen, c.anchor, c.end), c.expected);
    }
}

TEST(SelectionText, AClearDropsEveryJoin)
{
    ScreenCells screen;
    run(screen, {{3, 0, a80 + "b"}}, {false, true});
    // With newLine off the continuation is one row down, which wrapOffset(3) reports as 1.
    ASSERT_EQ(screen.wrapOffset(3), 1);
    screen.clear();
    run(screen, {{3, 0, "p"}, {4, 0, "q"}}, {false, true});
    // After the clear, rows 3 and 4 read as two lines, though the same rows were joined before it.
    EXPECT_EQ(text(screen, {3, 0}, {4, 79}), "p\nq\n");
}

TEST(SelectionText, ADoubleBytePairIsTakenWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        CellPosition anchor, end;
        std::string expected;
    } cases[] = {
        {"only the pair's second cell", {0, 2}, {0, 3}, "\uAC00y\n"},
        {"only the pair's first cell", {0, 0}, {0, 1}, "x\uAC00\n"},
        {"both cells", {0, 1}, {0, 2}, "\uAC00\n"},
        {"the pair in a wrapped row", {0, 1}, {1, 1}, "\uAC00y" + std::string(76, ' ') + "ab\n"},
    };
    ScreenCells screen;
    // Row 0 holds x, the pair 0xB0 0xA1 in columns 1 and 2, y and 76 blanks; "ab" wraps one row
    // down (newLine off). Selecting either cell of the pair returns the whole pair, and the blanks
    // survive in the wrapped case because row 0 joins row 1.
    run(screen, {{0, 0, "x\xB0\xA1y" + std::string(76, ' ') + "ab"}}, {false, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(screen, c.anchor, c.end, CodePage::Cp949, fakePair), c.expected);
    }
    // Under code page 437 the same bytes are two glyphs of their own.
    EXPECT_EQ(text(screen, {0, 2}, {0, 2}), "\u00ED\n");
}

TEST(ScreenTextMoves, CountScrollsAndClearsOnly)
{
    ScreenCells screen;
    // Counts are compared against the starting value rather than zero, so only the change matters.
    const uint32_t start = screen.textMoves();
    // "abc", a CR LF to row 2 and 80 a's wrapping to row 4: the cursor moves and wraps, but
    // nothing scrolls.
    run(screen, {{0, 0, "abc\r\n" + a80}}, {true, true});
    EXPECT_EQ(screen.textMoves(), start) << "writes that keep the text in place";
    run(screen, {{34, 0, "x\n"}}, {true, true});
    EXPECT_EQ(screen.textMoves(), start + 1) << "a scroll";
    screen.clear();
    EXPECT_EQ(screen.textMoves(), start + 2) << "a clear";
}
