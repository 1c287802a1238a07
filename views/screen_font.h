// The session's screen font and its glyphs. Every cell is charWidth x charHeight pixels and
// each glyph is placed at its cell's corner, so the grid stays exact whatever the font's own
// advance. A row is drawn with one glyph run per font it needs (the screen font, then the
// fallbacks for glyphs it lacks, such as Hangul). GUI thread only.
#pragma once

#include "screen/code_page.h"
#include "session/session.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>

#include <array>
#include <vector>

class QPainter;

class ScreenFont {
public:
    // From the session's font description: its face if the system has it (the default
    // "Terminal" stands for DejaVu Sans Mono), else DejaVu Sans Mono, else the fixed-pitch
    // default; the pixel size makes the cell as high as the description asks (18). A face
    // whose metrics come out as 0 is passed over; the cell is at least 1 x 1 in any case.
    void build(const LogFont& description);

    int charWidth() const { return charWidth_; }
    int charHeight() const { return charHeight_; }
    const QFont& font() const { return font_; }

    // Draws the glyphs of `count` cells whose first cell's top-left corner is (x, top).
    void drawRow(QPainter& painter, const CellGlyph* cells, int count, int x, int top);

    // Whether some font of the chain has a glyph for `ch` (for tests and diagnostics).
    bool hasGlyph(char32_t ch) { return find(ch).font >= 0; }

private:
    static constexpr int kMaxFonts = 4;
    static constexpr char32_t kDirectGlyphs = 0x2700;   // every code page 437 glyph is below

    struct GlyphRef {
        int8_t font = -2;      // -2 not looked up yet, -1 none, else the index in fonts_
        quint32 index = 0;
    };
    GlyphRef find(char32_t ch);

    QFont font_;
    int charWidth_ = 1;
    int charHeight_ = 1;
    int ascent_ = 0;
    std::vector<QRawFont> fonts_;
    std::vector<GlyphRef> direct_;
    QHash<char32_t, GlyphRef> others_;
    // One row's glyphs sorted by font, reused by every row.
    std::array<std::array<quint32, kScreenColumns>, kMaxFonts> indexes_{};
    std::array<std::array<QPointF, kScreenColumns>, kMaxFonts> positions_{};
    std::array<QGlyphRun, kMaxFonts> runs_;
};
