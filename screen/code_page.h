// How the screen's raw bytes become glyphs, and typed characters become bytes. The screen
// follows the system's code page as the box's console expects: code page 437 (with glyphs
// for the control codes too), or under a Korean locale code page 949, where a lead byte and a
// valid trail byte in the same row make one Hangul glyph over two cells.
#pragma once

#include <cstdint>
#include <string>

enum class CodePage { Cp437, Cp949 };

// From the character-type locale (the first non-empty of LC_ALL, LC_CTYPE, LANG, each
// "ll_CC.encoding"): Korean language or territory KR gives CP949, anything else CP437.
CodePage codePageForLocale(const char* lcAll, const char* lcCtype, const char* lang);
// The same, from the environment.
CodePage systemCodePage();

// The code page 437 glyph of a byte; 0x00 is a blank, 0x01-0x1F and 0x7F their pictures.
char32_t cp437Glyph(uint8_t byte);

// The character of a double-byte pair, or 0 when the pair is not a valid one.
using PairDecoder = char32_t (*)(uint8_t lead, uint8_t trail);

// One cell's glyph: a single cell (width 1), the first cell of a pair (width 2), or the second
// cell of a pair (width 0, glyph 0), covered by the glyph before it.
struct CellGlyph {
    char32_t glyph = U' ';
    uint8_t width = 1;
};

// The glyphs of `count` cells of one row, left to right. Pairs are looked for only under
// CP949 and only inside the row; a lone or invalid byte keeps its code page 437 glyph.
void rowGlyphs(const uint8_t* bytes, int count, CodePage page, PairDecoder decode, CellGlyph* out);

// Appends `ch` to `out` in UTF-8: how the screen's text leaves the program (clipboard, log).
void appendUtf8(std::string& out, char32_t ch);

// The bytes (1 or 2) that a typed character is sent as; 0 when the code page has none for it.
// Under CP437 typed text goes out in the ANSI code page 1252, as the session window's keyboard
// always did; under CP949 `encode` gives the double-byte form.
using PairEncoder = int (*)(char32_t ch, uint8_t out[2]);
int typedBytes(char32_t ch, CodePage page, PairEncoder encode, uint8_t out[2]);
