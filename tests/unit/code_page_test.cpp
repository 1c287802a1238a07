/*
 * Checks the code page functions against references. High bytes of code page 437 are compared with
 * the C library's iconv table, and low bytes with printable ASCII and a list of control-code
 * pictures. Locale strings decide when code page 949 is chosen, rows are split into double-cell
 * pairs through a converter that knows one pair, and typed characters are encoded into bytes.
 * libraryCp437 converts a single byte to UTF-32LE and gives 0 on any failure, so a missing table
 * shows as one failed assertion.
 */
#include "screen/code_page.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace {

// What the C library's own code page 437 table says a byte is.
char32_t libraryCp437(uint8_t byte)
{
    // A converter is opened and closed for each byte; iconv_open reports failure as (iconv_t)-1.
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    char in[1] = {char(byte)};
    unsigned char out[4] = {};
    char* source = in;
    char* target = reinterpret_cast<char*>(out);
    size_t sourceLeft = 1, targetLeft = 4;
    const size_t done = iconv(cd, &source, &sourceLeft, &target, &targetLeft);
    iconv_close(cd);
    // targetLeft must reach 0: exactly one 4-byte code point has to come out.
    if (done == size_t(-1) || targetLeft != 0)
        return 0;
    // The value is assembled little-endian from the low three bytes, since every code point fits
    // in 21 bits.
    return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16;
}

TEST(CodePage437, HighBytesMatchTheCodePage)
{
    // The assertion stops the test when the library has no table, instead of failing all 128
    // bytes.
    ASSERT_EQ(libraryCp437(0x80), U'\u00C7') << "the C library lacks code page 437";
    // std::hex makes a failure name the byte in hex.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        EXPECT_EQ(cp437Glyph(uint8_t(byte)), libraryCp437(uint8_t(byte))) << std::hex << byte;
}

TEST(CodePage437, PrintableAsciiIsItselfAndControlCodesHavePictures)
{
    for (int byte = 0x20; byte <= 0x7E; ++byte)
        EXPECT_EQ(cp437Glyph(uint8_t(byte)), char32_t(byte));
    const std::pair<uint8_t, char32_t> pictures[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
        {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'},
        {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xFF, U'\u00A0'},
    };
    for (const auto& [byte, glyph] : pictures)
        EXPECT_EQ(cp437Glyph(byte), glyph) << int(byte);
}

TEST(CodePageLocale, KoreanLanguageOrTerritoryChoosesCodePage949)
{
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        CodePage page;
    };
    // Order traced by the cases: a non-empty LC_ALL decides first, then LC_CTYPE, then LANG, and
    // empty strings count as unset. Korean is matched as the whole language "ko" or the territory
    // "KR", so "kok" does not match. All three null gives 437.
    const Case cases[] = {
        {nullptr, nullptr, "ko_KR.UTF-8", CodePage::Cp949},
        {nullptr, nullptr, "ko", CodePage::Cp949},
        {nullptr, nullptr, "en_KR.UTF-8", CodePage::Cp949},
        {nullptr, nullptr, "en_US.UTF-8", CodePage::Cp437},
        {"", "", "kok_IN.UTF-8", CodePage::Cp437},          // Konkani, not Korean
        {"C", nullptr, "ko_KR.UTF-8", CodePage::Cp437},     // LC_ALL wins
        {nullptr, "ko_KR.eucKR@x", "en_US", CodePage::Cp949},
        {nullptr, nullptr, nullptr, CodePage::Cp437},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codePageForLocale(c.lcAll, c.lcCtype, c.lang), c.page)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
            << (c.lang ? c.lang : "-");
}

// A stand-in converter: only B0 A1 is a pair (the syllable GA).
char32_t fakePair(uint8_t lead, uint8_t trail)
{
    return lead == 0xB0 && trail == 0xA1 ? U'\uAC00' : 0;
}

TEST(CodePage949, AValidPairIsOneGlyphOverTwoCellsAndLoneBytesKeepTheirGlyphs)
{
    const uint8_t row[] = {'A', 0xB0, 0xA1, 0xB0, 'x', 0xB0};
    CellGlyph cells[6];
    // Traced: 'A' stands alone. B0 A1 is a pair, so cell 1 holds the glyph with width 2 and cell 2
    // has width 0. B0 before 'x' gets 0 from fakePair and stays single. The last B0 has nothing
    // after it.
    rowGlyphs(row, 6, CodePage::Cp949, fakePair, cells);
    EXPECT_EQ(cells[0].glyph, U'A');
    EXPECT_EQ(cells[1].glyph, U'\uAC00');
    EXPECT_EQ(cells[1].width, 2);
    EXPECT_EQ(cells[2].width, 0);
    EXPECT_EQ(cells[3].glyph, cp437Glyph(0xB0));   // invalid trail: the lead stands alone
    EXPECT_EQ(cells[3].width, 1);
    EXPECT_EQ(cells[4].glyph, U'x');
    EXPECT_EQ(cells[5].glyph, cp437Glyph(0xB0));   // a lead at the row's end has no trail

    rowGlyphs(row, 6, CodePage::Cp437, fakePair, cells);   // no pairs outside code page 949
    // Under 437 each byte is its own one-cell glyph, even where 949 would pair it.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cells[i].glyph, cp437Glyph(row[i]));
        EXPECT_EQ(cells[i].width, 1);
    }
}

TEST(CodePageTyped, TypedCharactersGoOutInTheAnsiCodePage)
{
    struct Case {
        char32_t ch;
        int count;
        uint8_t byte;
    };
    // Characters with places in the typed code page's 0x80–0x9F range come out as those positions
    // rather than their code points. U+0081 and U+AC00 give 0 bytes.
    const Case cases[] = {
        {U'a', 1, 'a'},       {U'\r', 1, 0x0D},      {U'\x03', 1, 0x03},
        {U'\u00E9', 1, 0xE9}, {U'\u20AC', 1, 0x80},  {U'\u2122', 1, 0x99},
        {U'\u0178', 1, 0x9F}, {U'\u0081', 0, 0},     {U'\uAC00', 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t out[2] = {};
        EXPECT_EQ(typedBytes(c.ch, CodePage::Cp437, nullptr, out), c.count) << int(c.ch);
        // `out` is only compared when one byte was produced; with 0 its contents are not looked
        // at.
        if (c.count == 1) {
            EXPECT_EQ(out[0], c.byte) << int(c.ch);
        }
    }
    auto fakeEncode = [](char32_t ch, uint8_t out[2]) {
        if (ch != U'\uAC00')
            return 0;
        out[0] = 0xB0;
        out[1] = 0xA1;
        return 2;
    };
    uint8_t out[2] = {};
    EXPECT_EQ(typedBytes(U'\uAC00', CodePage::Cp949, fakeEncode, out), 2);
    EXPECT_EQ(out[0], 0xB0);
    EXPECT_EQ(out[1], 0xA1);
    // fakeEncode returns 0 for 'a', so the single byte for 'a' does not come from the encoder.
    EXPECT_EQ(typedBytes(U'a', CodePage::Cp949, fakeEncode, out), 1);
}

} // namespace
