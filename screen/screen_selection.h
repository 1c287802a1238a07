// Cells picked out of the screen with the mouse, and the text they hold. A selection runs in
// reading order from one cell to another, both included, whichever of the two comes first.
#pragma once

#include "screen/code_page.h"
#include "screen/screen_cells.h"

#include <string>

struct CellPosition {
    int row = 0;
    int column = 0;

    friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

struct ScreenSelection {
    CellPosition anchor;   // where the drag began
    CellPosition end;      // where it is now, before or after the anchor

    CellPosition first() const;
    CellPosition last() const;
    // The selected columns of `row`, first to last; false when the row holds none.
    bool columnsOf(int row, int& firstColumn, int& lastColumn) const;
};

// Widens columns first..last of a row so that no double-byte glyph is cut in half: a pair
// is taken whole when either of its cells is (`glyphs` from rowGlyphs for the whole row).
void widenToWholeGlyphs(const CellGlyph* glyphs, int& firstColumn, int& lastColumn);

// The selected text in UTF-8, each byte decoded as it is drawn: per row its selected cells
// without trailing blanks, then "\n". A row the box's line wrapped out of runs on into its
// continuation without a line end, and a row that such a wrap passed over is left out.
std::string selectionText(const ScreenCells& screen, const ScreenSelection& selection,
                          CodePage page, PairDecoder decode);
