// The 35 x 80 text screen of a session: its cells and cursor, and the one way text is put on
// it. A write reports what it changed; it knows nothing of windows or locks.
#pragma once

#include <cstdint>

constexpr int kScreenRows = 35;
constexpr int kScreenColumns = 80;
constexpr int kScreenCells = kScreenRows * kScreenColumns;

// What one write changed: the cells it wrote (one rectangle of rows and columns, inclusive),
// or the whole screen when it scrolled; whether it rang the bell or moved the cursor.
struct ScreenDamage {
    bool scrolled = false;
    bool beep = false;
    bool caretMoved = false;
    int firstRow = kScreenRows, lastRow = -1;
    int firstColumn = kScreenColumns, lastColumn = -1;

    bool cellsChanged() const { return scrolled || lastRow >= firstRow; }
};

// How received line ends and the last column behave.
struct ScreenModes {
    bool newLine = true;     // a CR also moves to the next line
    bool autoWrap = true;    // a character in the last column wraps to the next line
};

class ScreenCells {
public:
    ScreenCells() { clear(); }

    // Puts `length` bytes on the screen at the cursor: NUL is skipped, BEL rings, BS, TAB (four
    // blanks), LF and CR act, every other byte is one visible cell.
    ScreenDamage write(const uint8_t* bytes, int32_t length, ScreenModes modes);
    // All blanks, the cursor home.
    void clear();

    const uint8_t* cells() const { return cells_; }
    // Stores bytes as they are from (row, column) on, control bytes too; the cursor stays.
    // What would run past the last cell is dropped.
    void poke(int row, int column, const uint8_t* bytes, int count);
    const uint8_t* rowCells(int row) const { return cells_ + row * kScreenColumns; }
    int row() const { return row_; }
    int column() const { return column_; }
    void setCursor(int row, int column);

    // How many rows down the text of `row` goes on when it wrapped out of the last column: 1,
    // or 2 under newLine (the wrap's CR passes over the row between); 0 when the row ended
    // with a line end or was never wrapped. It moves with the row when the screen scrolls, and
    // a line feed out of the row ends it.
    int wrapOffset(int row) const
    {
        if (row < 0 || row >= kScreenRows)
            return 0;
        return (wrapsOne_ >> row & 1) != 0 ? 1 : (wrapsTwo_ >> row & 1) != 0 ? 2 : 0;
    }
    // Counts the times the text left its rows: every write that scrolled, and every clear. Cells
    // picked out under one count no longer hold the same text under the next.
    uint32_t textMoves() const { return textMoves_; }

private:
    uint8_t cells_[kScreenCells];
    // Bit r: row r goes on one row down, or two (a wrap under newLine).
    uint64_t wrapsOne_ = 0;
    uint64_t wrapsTwo_ = 0;
    uint32_t textMoves_ = 0;
    int row_ = 0;
    int column_ = 0;
};
