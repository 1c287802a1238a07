#include "screen/screen_buffer.h"

#include "session/session.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;
// Cells remembered one by one per write; past this the write invalidates their bounds.
constexpr int kExactCells = 128;

// What one write changed on screen. It is collected under the screen lock and handed to the
// window only after the lock is released, so a paint waiting for the lock never holds up a
// worker, and a worker never waits for the GUI thread.
struct Damage {
    bool scrolled = false;         // a scroll invalidates the whole client area
    bool beep = false;
    bool caretMoved = false;
    int cellCount = 0;
    struct Cell {
        int16_t row;
        int16_t column;
    } cells[kExactCells];
    int minRow = kScreenRows, maxRow = -1, minColumn = kScreenColumns, maxColumn = -1;

    void cell(int row, int column)
    {
        if (scrolled)
            return;
        if (cellCount < kExactCells)
            cells[cellCount] = {int16_t(row), int16_t(column)};
        ++cellCount;
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
        minColumn = std::min(minColumn, column);
        maxColumn = std::max(maxColumn, column);
    }
};

// The cursor and modes of one write, kept in locals while the bytes are processed.
struct Cursor {
    uint8_t* screen;
    int row;
    int column;
    bool newLine;
    bool autoWrap;
    Damage& damage;

    void lineFeed()
    {
        if (row == kLastRow) {
            std::memmove(screen, screen + kScreenColumns, kLastRow * kScreenColumns);
            std::memset(screen + kLastRow * kScreenColumns, ' ', kScreenColumns);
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
        if (newLine)
            lineFeed();
    }

    void visible(uint8_t ch)
    {
        screen[row * kScreenColumns + column] = ch;
        damage.cell(row, column);
        if (column < kLastColumn) {
            ++column;
        } else if (autoWrap) {
            // A wrap is a CR LF, and its CR obeys newLine like any other.
            carriageReturn();
            lineFeed();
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

Rect cellRect(int row, int column, int32_t charWidth, int32_t charHeight, int32_t hScroll,
              int32_t vScroll)
{
    // 32-bit arithmetic that wraps instead of overflowing, whatever the metrics hold.
    const uint32_t left = uint32_t(column) * uint32_t(charWidth) - uint32_t(hScroll);
    const uint32_t top = uint32_t(row) * uint32_t(charHeight) - uint32_t(vScroll);
    return Rect{int32_t(left), int32_t(top), int32_t(left + uint32_t(charWidth)),
                int32_t(top + uint32_t(charHeight))};
}

void handOver(Window window, const Session& s, const Damage& damage)
{
    WindowBackend& view = windows();
    if (damage.scrolled) {
        view.invalidate(window, nullptr, false);
    } else if (damage.cellCount > 0) {
        const int32_t w = s.charWidth, h = s.charHeight, hs = s.hScrollPos, vs = s.vScrollPos;
        if (damage.cellCount <= kExactCells) {
            for (int i = 0; i < damage.cellCount; ++i) {
                const Rect r = cellRect(damage.cells[i].row, damage.cells[i].column, w, h, hs, vs);
                view.invalidate(window, &r, false);
            }
        } else {
            const Rect first = cellRect(damage.minRow, damage.minColumn, w, h, hs, vs);
            const Rect last = cellRect(damage.maxRow, damage.maxColumn, w, h, hs, vs);
            const Rect bounds{first.left, first.top, last.right, last.bottom};
            view.invalidate(window, &bounds, false);
        }
    }
    if (damage.beep)
        view.beep();
    if (damage.caretMoved)
        view.placeCaret(window);
}

} // namespace

int screenWrite(Window window, const uint8_t* bytes, int32_t length)
{
    Session* s = sessionOf(window);
    if (!s)
        return 0;
    if (length <= 0 || bytes == nullptr)
        return 1;

    Damage damage;
    {
        std::lock_guard lock(s->screenMutex);
        Cursor cursor{s->screen, s->row, s->column, s->newLine != 0, s->autoWrap != 0, damage};
        for (int32_t i = 0; i < length; ++i)
            cursor.put(bytes[i]);
        s->row = cursor.row;
        s->column = cursor.column;
    }
    handOver(window, *s, damage);
    return 1;
}
