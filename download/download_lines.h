// Recognises the loader's download lines in what the box prints:
//   "s:down_start XXXX"   arms a download of XXXX sectors and asks the window for the image
//   "s:down_sector XXXX"  the box wants sector XXXX next
//   "s:down_stop XXXX"    the download is over
// Lines may arrive split over any number of blocks.
#pragma once

#include "platform/window.h"

#include <cstdint>

inline constexpr char kStartLine[] = "s:down_start 0000";
inline constexpr char kSectorLine[] = "s:down_sector 0000";
inline constexpr char kStopLine[] = "s:down_stop 0000";

struct Session;

// Stores the lengths of the three lines in `s` for its matcher; the port's opening does this
// before its receive thread starts.
void storeDownloadLineLengths(Session& s);

// Feeds `count` received bytes of the session of `window` to its line matcher. Always 0.
int scanDownloadLines(Window window, int32_t count, const uint8_t* bytes);

// The value of up to four hexadecimal characters as the loader writes them: leading blanks,
// an optional sign and "0x"; the first other character ends the digits; cut to 16 bits.
uint16_t parseSectorDigits(const uint8_t* digits, int length);
