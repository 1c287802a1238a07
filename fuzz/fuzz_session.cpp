/*
 * Creates the fuzz targets' sessions on first use and resets them between inputs: both accessors
 * make the slot's session first, and the reset clears the screen under its mutex before clearing
 * the transfer, download and mode state.
 */
#include "fuzz_session.h"

#include "fuzz_input.h"

#include <mutex>

namespace {

// Each slot gets its own fake handle, e.g. slot 2 gives 0x1020.
Window windowOf(int slot) { return reinterpret_cast<Window>(uintptr_t(0x1000 + 0x10 * slot)); }

void makeSession(int slot)
{
    if (sessions[slot].inUse.load() == 1)
        return;
    FUZZ_REQUIRE(initSession(windowOf(slot), slot) == 1);
}

} // namespace

Window fuzzWindow(int slot)
{
    makeSession(slot);
    return windowOf(slot);
}

Session& fuzzSession(int slot)
{
    makeSession(slot);
    return sessions[slot];
}

void resetFuzzSession(int slot)
{
    Session& s = fuzzSession(slot);
    {
        std::lock_guard lock(s.screenMutex);
        s.screen.clear();
    }
    resetTransfer(s);
    s.downloadArmed = 0;
    s.senderRun = 0;
    s.sectorSemaphore.reset(false);
    s.transferActive = 0;
    s.progressPercent = 0;
    s.fileSize = 0;
    s.newLine = 0;
    s.autoWrap = 0;
}
