#include "screen/screen_cells.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;

// The cursor and modes of one write, kept in locals while the bytes are processed.
struct Cursor {
    uint8_t* screen;
    uint64_t wrapsOne;
    uint64_t wrapsTwo;
    int row;
    int column;
    ScreenModes modes;
    ScreenDamage& damage;

    void lineFeed()
    {
        // The row's line ends here (a wrap marks it again afterwards).
        const uint64_t ended = ~(uint64_t(1) << row);
        wrapsOne &= ended;
        wrapsTwo &= ended;
        if (row == kLastRow) {
            std::memmove(screen, screen + kScreenColumns, kLastRow * kScreenColumns);
            std::memset(screen + kLastRow * kScreenColumns, ' ', kScreenColumns);
            wrapsOne >>= 1;
            wrapsTwo >>= 1;
            damage.scrolled = true;
        } else {
            ++row;
        }
        damage.caretMoved = true;
    }

    void carriageReturn()
    {
        column = 0;
        damage.caretMoved = true;
        if (modes.newLine)
            lineFeed();
    }

    void visible(uint8_t ch)
    {
        screen[row * kScreenColumns + column] = ch;
        // After a scroll the whole screen is out of date anyway.
        if (!damage.scrolled) {
            damage.firstRow = std::min(damage.firstRow, row);
            damage.lastRow = std::max(damage.lastRow, row);
            damage.firstColumn = std::min(damage.firstColumn, column);
            damage.lastColumn = std::max(damage.lastColumn, column);
        }
        if (column < kLastColumn) {
            ++column;
        } else if (modes.autoWrap) {
            // A wrap is a CR LF, and its CR obeys newLine like any other.
            carriageReturn();
            lineFeed();
            // Scrolls move the wrapped row and its continuation alike: it lies as many rows
            // above the cursor as the wrap went down.
            if (modes.newLine)
                wrapsTwo |= uint64_t(1) << (row - 2);
            else
                wrapsOne |= uint64_t(1) << (row - 1);
        }
    }

    void put(uint8_t byte)
    {
        switch (byte) {
        case 0x00:
            break;
        case 0x07:
            damage.beep = true;
            break;
        case 0x08:
            if (column > 0)
                --column;
            damage.caretMoved = true;
            break;
        case 0x09:
            for (int i = 0; i < 4; ++i)
                visible(' ');
            break;
        case 0x0A:
            lineFeed();
            break;
        case 0x0D:
            carriageReturn();
            break;
        default:
            visible(byte);
        }
    }
};

} // namespace

ScreenDamage ScreenCells::write(const uint8_t* bytes, int32_t length, ScreenModes modes)
{
    ScreenDamage damage;
    if (bytes == nullptr || length <= 0)
        return damage;
    Cursor cursor{cells_, wrapsOne_, wrapsTwo_, row_, column_, modes, damage};
    for (int32_t i = 0; i < length; ++i)
        cursor.put(bytes[i]);
    row_ = cursor.row;
    column_ = cursor.column;
    wrapsOne_ = cursor.wrapsOne;
    wrapsTwo_ = cursor.wrapsTwo;
    if (damage.scrolled) {
        ++textMoves_;
        // Every cell may have moved: the whole screen is out of date.
        damage.firstRow = 0;
        damage.lastRow = kLastRow;
        damage.firstColumn = 0;
        damage.lastColumn = kLastColumn;
    }
    return damage;
}

void ScreenCells::clear()
{
    std::memset(cells_, ' ', sizeof cells_);
    wrapsOne_ = 0;
    wrapsTwo_ = 0;
    ++textMoves_;
    row_ = 0;
    column_ = 0;
}

void ScreenCells::setCursor(int row, int column)
{
    row_ = std::clamp(row, 0, kLastRow);
    column_ = std::clamp(column, 0, kLastColumn);
}

void ScreenCells::poke(int row, int column, const uint8_t* bytes, int count)
{
    if (row < 0 || row >= kScreenRows || column < 0 || column >= kScreenColumns || count <= 0)
        return;
    const int start = row * kScreenColumns + column;
    std::memcpy(cells_ + start, bytes, size_t(std::min(count, kScreenCells - start)));
}
