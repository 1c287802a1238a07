// Line-error marks: "<CE-%X>" written into the terminal at the cursor, like received text.
#pragma once

#include <cstdint>

struct Session;

void writeErrorMark(Session& s, uint32_t code);
