/*
 * Formats an error code as a hex mark, e.g. 0x1F gives "<CE-1F>", and writes it at the cursor.
 */
#include "link/error_mark.h"

#include "link/screen_output.h"

#include <cstdio>

void writeErrorMark(Session& s, uint32_t code)
{
    char mark[16];
    const int length = std::snprintf(mark, sizeof mark, "<CE-%X>", unsigned(code));
    screenWrite(s, reinterpret_cast<const uint8_t*>(mark), length);
}
