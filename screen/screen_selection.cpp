/*
 * Turns a selection between two cell positions into text. first and last order anchor and end, and
 * columnsOf gives the columns a row contributes. selectionText decodes each row, widens the
 * columns to whole double-width glyphs and trims trailing blanks. It joins rows with newlines,
 * except where a wrapped row runs on.
 */
#include "screen/screen_selection.h"

#include <algorithm>

namespace {

bool before(const CellPosition& a, const CellPosition& b)
{
    return a.row < b.row || (a.row == b.row && a.column < b.column);
}

// Only a single-width space counts; the covered half of a pair (width 0) does not.
bool isBlank(const CellGlyph& glyph) { return glyph.width == 1 && glyph.glyph == U' '; }

} // namespace

CellPosition ScreenSelection::first() const { return before(end, anchor) ? end : anchor; }

CellPosition ScreenSelection::last() const { return before(end, anchor) ? anchor : end; }

bool ScreenSelection::columnsOf(int row, int& firstColumn, int& lastColumn) const
{
    const CellPosition from = first(), to = last();
    if (row < from.row || row > to.row)
        return false;
    // Inner rows take the full width; only the first and last rows are cut by the positions.
    firstColumn = std::clamp(row == from.row ? from.column : 0, 0, kScreenColumns - 1);
    lastColumn = std::clamp(row == to.row ? to.column : kScreenColumns - 1, 0, kScreenColumns - 1);
    return firstColumn <= lastColumn;
}

void widenToWholeGlyphs(const CellGlyph* glyphs, int& firstColumn, int& lastColumn)
{
    // An edge on the second half of a pair moves left, and an edge on a pair's first half moves
    // right, so a glyph is never split.
    if (firstColumn > 0 && glyphs[firstColumn].width == 0)
        --firstColumn;
    if (lastColumn < kScreenColumns - 1 && glyphs[lastColumn].width == 2)
        ++lastColumn;
}

std::string selectionText(const ScreenCells& screen, const ScreenSelection& selection,
                          CodePage page, PairDecoder decode)
{
    std::string text;
    const int firstRow = std::max(selection.first().row, 0);
    const int lastRow = std::min(selection.last().row, kScreenRows - 1);
    CellGlyph glyphs[kScreenColumns];
    for (int row = firstRow; row <= lastRow; ++row) {
        // The row between a wrapped row and its continuation holds none of the line.
        if (row > 0 && screen.wrapOffset(row - 1) == 2)
            continue;
        int from = 0, to = -1;
        if (!selection.columnsOf(row, from, to))
            continue;
        // Whole rows are decoded, as they are drawn, so pairs are found the same way.
        rowGlyphs(screen.rowCells(row), kScreenColumns, page, decode, glyphs);
        widenToWholeGlyphs(glyphs, from, to);
        const int wrap = screen.wrapOffset(row);
        // A row runs on only when its continuation lies inside the selected rows. Then its
        // trailing blanks are kept and no newline is added, so the line comes out whole.
        const bool runsOn = wrap > 0 && row + wrap <= lastRow;
        if (!runsOn)
            while (to >= from && isBlank(glyphs[to]))
                --to;
        for (int column = from; column <= to; ++column)
            if (glyphs[column].width != 0)
                appendUtf8(text, glyphs[column].glyph);
        if (!runsOn)
            text += '\n';
    }
    return text;
}
