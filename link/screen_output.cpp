/*
 * Writes bytes into a session's screen cells while holding screenMutex, then turns the
 * ScreenDamage it gets back into window calls once the lock is released. After a scroll the whole
 * view is invalidated; otherwise one pixel rectangle covers the changed cells. Beeps and caret
 * moves follow. The Window overload finds the session and forwards to the Session one.
 */
#include "link/screen_output.h"

#include "screen/screen_cells.h"
#include "session/session.h"

namespace {

// The pixels of the cells from (firstRow, firstColumn) to (lastRow, lastColumn), shifted by the
// scroll offsets. 32-bit arithmetic that wraps instead of overflowing, whatever the metrics hold.
Rect damageRect(const ScreenDamage& damage, const Session& s)
{
    const uint32_t w = uint32_t(s.charWidth.load()), h = uint32_t(s.charHeight.load());
    const uint32_t hs = uint32_t(s.hScrollPos.load()), vs = uint32_t(s.vScrollPos.load());
    // The right and bottom edges use the next cell. For example, columns 3 to 5 with charWidth 8
    // and hScrollPos 16 give left 8 and right 32. A scroll offset larger than the cell offset
    // wraps instead of going below zero.
    const uint32_t left = uint32_t(damage.firstColumn) * w - hs;
    const uint32_t top = uint32_t(damage.firstRow) * h - vs;
    const uint32_t right = uint32_t(damage.lastColumn + 1) * w - hs;
    const uint32_t bottom = uint32_t(damage.lastRow + 1) * h - vs;
    return Rect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
}

} // namespace

void screenWrite(Session& s, const uint8_t* bytes, int32_t length)
{
    // A null pointer or a length of zero or less returns before the lock is taken, so no window
    // call is made.
    if (length <= 0 || bytes == nullptr)
        return;
    const ScreenModes modes{s.newLine.load() != 0, s.autoWrap.load() != 0};
    ScreenDamage damage;
    {
        // The lock covers only the cell update; the window calls below run without it.
        std::lock_guard lock(s.screenMutex);
        damage = s.screen.write(bytes, length, modes);
    }
    const Window window = s.window;
    WindowBackend& view = windows();
    // A scroll repaints everything, so cellsChanged is checked only when there was no scroll.
    if (damage.scrolled) {
        view.invalidate(window, nullptr, false);
    } else if (damage.cellsChanged()) {
        const Rect changed = damageRect(damage, s);
        view.invalidate(window, &changed, false);
    }
    if (damage.beep)
        view.beep();
    if (damage.caretMoved)
        view.placeCaret(window);
}

int screenWrite(Window window, const uint8_t* bytes, int32_t length)
{
    Session* s = sessionOf(window);
    if (!s)
        return 0;
    screenWrite(*s, bytes, length);
    return 1;
}
