// Code page 949 through the C library's converter: the pair decoder for painting and the
// encoder for typed characters under a Korean locale. GUI thread only.
#pragma once

#include <cstdint>

// The character of a lead and trail byte, or 0 when they are not a valid pair.
char32_t decodeCp949Pair(uint8_t lead, uint8_t trail);
// The one or two bytes of `ch` in code page 949; 0 when it has none.
int encodeCp949(char32_t ch, uint8_t out[2]);
