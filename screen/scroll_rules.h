// The scroll arithmetic of the session view: ranges and positions in pixels, kept in the
// session record. The view only moves pixels and scroll bars to match what these decide.
#pragma once

#include <cstdint>
#include <optional>

// What a scroll bar asks for, numbered as the session window's scroll messages number them.
enum ScrollCode : int {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbPosition = 4,   // the thumb was released at `position`
    kScrollThumbTrack = 5,      // the thumb is being dragged: the view does not move yet
    kScrollTop = 6,
    kScrollBottom = 7,
    kScrollEnd = 8,             // the end of a scroll action: nothing to do
};

// One axis as the step rules see it.
struct ScrollAxis {
    int32_t position = 0;   // current offset, 0 .. maximum
    int32_t maximum = 0;    // upper end of the range
    int32_t line = 0;       // one cell
    int32_t page = 0;       // the client size
};

// Upper end of a range: how far `cells` cells of `cellSize` pixels overhang `clientSize`.
int32_t scrollMaximum(int32_t cells, int32_t cellSize, int32_t clientSize);

// The step (in pixels, clamped to the range) that `code` asks for on `axis`; nothing for the
// codes that move nothing (thumb tracking, end of scroll, unknown codes).
std::optional<int32_t> scrollStep(const ScrollAxis& axis, int code, int32_t position);
