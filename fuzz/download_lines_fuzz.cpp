// The download line recogniser against any bytes cut into any blocks: alone, its line never
// grows past its 80 characters and every call takes at least one byte; on the receive path, a
// session's lines only ever arm, feed or stop its own download.
#include "download/download_lines.h"
#include "fuzz_input.h"
#include "fuzz_session.h"
#include "link/block_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    resetFuzzSession();
    Session& s = fuzzSession();
    DownloadLineMatcher alone;

    input.forEachBlock(input.byte(), 128, [&](const uint8_t* bytes, int32_t count, bool) {
        size_t done = 0;
        while (done < size_t(count)) {
            DownloadEvent event;
            const size_t taken = alone.feed(bytes + done, size_t(count) - done, event);
            FUZZ_REQUIRE(taken > 0 && taken <= size_t(count) - done);
            FUZZ_REQUIRE(alone.lineLength() >= 0 && alone.lineLength() <= kDownloadLineSize);
            FUZZ_REQUIRE(alone.line()[alone.lineLength()] == 0 || alone.lineLength() == 0);
            done += taken;
        }
        dispatchBlock(s, bytes, count, 0);
        const TransferMode mode = s.transfer.mode.load();
        FUZZ_REQUIRE(mode == TransferMode::idle || mode == TransferMode::download
                     || s.transfer.conversationRunning() || s.transfer.finalNoticePending.load());
        if (mode == TransferMode::idle || mode == TransferMode::download)
            FUZZ_REQUIRE(s.downloadArmed.load() == (mode == TransferMode::download ? 1 : 0));
    });
    return 0;
}
