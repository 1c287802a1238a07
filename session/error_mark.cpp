/*
 * Writes a line-error code into the window's screen as received text; code 26 becomes "<CE-1A>".
 */
#include "session/error_mark.h"

#include "screen/screen_buffer.h"

#include <cstdio>

void writeErrorMark(Window window, uint32_t code)
{
    char mark[16];
    const int length = std::snprintf(mark, sizeof mark, "<CE-%X>", unsigned(code));
    screenWrite(window, reinterpret_cast<const uint8_t*>(mark), length);
}
