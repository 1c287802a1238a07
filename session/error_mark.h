// Line-error marks: "<CE-%X>" written into the terminal at the cursor, like received text.
#pragma once

#include "platform/window.h"

#include <cstdint>

void writeErrorMark(Window window, uint32_t code);
