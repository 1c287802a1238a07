// The download line recogniser against any bytes cut into any blocks: the collected line never
// grows past its buffer, and the recogniser only ever arms a download.
#include "download/download_lines.h"
#include "fuzz_input.h"
#include "fuzz_session.h"
#include "transfer/transfer_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    resetFuzzSession();
    transferMode = transfer_mode::idle;
    Session& s = fuzzSession();
    const Window window = fuzzWindow();

    input.forEachBlock(input.byte(), 128, [&](const uint8_t* bytes, int32_t count, bool) {
        FUZZ_REQUIRE(scanDownloadLines(window, count, bytes) == 0);
        FUZZ_REQUIRE(s.lineLength >= 0 && s.lineLength <= kLineBufferSize);
        FUZZ_REQUIRE(s.lineBuffer[s.lineLength] == 0 || s.lineLength == 0);
        const int32_t mode = transferMode.load();
        FUZZ_REQUIRE(mode == transfer_mode::idle || mode == transfer_mode::download);
        FUZZ_REQUIRE(s.downloadArmed.load() == (mode == transfer_mode::download ? 1 : 0));
    });
    return 0;
}
