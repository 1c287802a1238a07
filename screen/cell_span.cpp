#include "screen/cell_span.h"

#include "screen/screen_cells.h"

#include <algorithm>

namespace {

// First and last index of the cells that [from, to) touches, truncating like the grid does.
void span(int64_t from, int64_t to, int32_t cellSize, int count, int& first, int& last)
{
    const int64_t size = std::max<int32_t>(cellSize, 1);
    first = int(std::clamp<int64_t>(from / size, 0, count - 1));
    last = int(std::min<int64_t>((to - 1) / size, count - 1));
    if (to <= from || to <= 0)
        last = first - 1;   // empty, or wholly before the grid
}

} // namespace

CellSpan cellsTouched(const Rect& area, int32_t charWidth, int32_t charHeight, int32_t hScrollPos,
                      int32_t vScrollPos)
{
    CellSpan cells;
    span(int64_t(area.top) + vScrollPos, int64_t(area.bottom) + vScrollPos, charHeight,
         kScreenRows, cells.firstRow, cells.lastRow);
    span(int64_t(area.left) + hScrollPos, int64_t(area.right) + hScrollPos, charWidth,
         kScreenColumns, cells.firstColumn, cells.lastColumn);
    return cells;
}
