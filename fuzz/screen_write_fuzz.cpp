// The screen writer against any bytes, from any cursor position and in every mode: the cursor
// stays inside the 35 x 80 grid, and no cell outside the screen is touched.
#include "fuzz_input.h"
#include "fuzz_session.h"
#include "link/screen_output.h"

#include <mutex>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    resetFuzzSession();
    Session& s = fuzzSession();
    const Window window = fuzzWindow();
    {
        std::lock_guard lock(s.screenMutex);
        const int row = input.byte() % kScreenRows;
        s.screen.setCursor(row, input.byte() % kScreenColumns);
    }
    const uint8_t modes = input.byte();
    s.newLine = modes & 1;
    s.autoWrap = (modes >> 1) & 1;
    // Any cell metrics and scroll positions: the damage rectangles must not overflow.
    s.charWidth = int32_t(uint32_t(input.word()) << (modes >> 4));
    s.charHeight = int32_t(uint32_t(input.word()) - 0x8000u);
    s.hScrollPos = int32_t(uint32_t(input.word()) << 15);
    s.vScrollPos = int32_t(0u - (uint32_t(input.word()) << 8));

    input.forEachBlock(input.byte(), 256, [&](const uint8_t* bytes, int32_t count, bool) {
        FUZZ_REQUIRE(screenWrite(window, bytes, count) == 1);
        std::lock_guard lock(s.screenMutex);
        FUZZ_REQUIRE(s.screen.row() >= 0 && s.screen.row() < kScreenRows);
        FUZZ_REQUIRE(s.screen.column() >= 0 && s.screen.column() < kScreenColumns);
    });
    return 0;
}
