// Which cells of the 80 x 35 grid a rectangle of the client area touches.
#pragma once

#include "platform/window.h"

#include <cstdint>

struct CellSpan {
    int firstRow = 0;
    int lastRow = -1;       // lastRow < firstRow: no row
    int firstColumn = 0;
    int lastColumn = -1;
    int rows() const { return lastRow >= firstRow ? lastRow - firstRow + 1 : 0; }
    int columns() const { return lastColumn >= firstColumn ? lastColumn - firstColumn + 1 : 0; }
};

// The rows and columns that `area` (client pixels, right and bottom exclusive) touches, with
// the grid shifted by the scroll offsets. Indexes stay inside the grid; a cell size below 1
// counts as 1.
CellSpan cellsTouched(const Rect& area, int32_t charWidth, int32_t charHeight, int32_t hScrollPos,
                      int32_t vScrollPos);
