/*
 * Holds the session table and what acts on its records. findSessionByWindow maps a window to its
 * slot and makes that slot current. initSession joins leftover senders and fills the record before
 * marking it in use. stopSenders and resetTransfer bring a record's threads and transfer back to
 * idle, and an object that runs at exit stops whatever threads still run.
 */
#include "session/session.h"

#include "platform/serial_port.h"

Session sessions[kSessionSlots];
// This is per thread, so a lookup on the receive thread never moves the GUI thread's current slot.
thread_local int32_t currentSlot = 0;
uint8_t lastPortNumber = 0;
uint32_t lastBaudRate = 0;

namespace {

// A program that ends without closing its windows (exit() called inside a library when the
// display goes away, say) must not leave a joinable thread in the static table: destroying
// one aborts the process. Defined after the table, so it runs before the table is destroyed.
struct ThreadsStoppedAtExit {
    ~ThreadsStoppedAtExit()
    {
        for (Session& s : sessions) {
            // The flags drop before the wake, so the receive thread sees them when its wait ends
            // and is then joined.
            s.receiveRun = 0;
            s.connected = 0;
            if (const int wake = s.wakeHandle.load(); wake >= 0)
                wakeupSignal(wake);
            if (s.receiveThread.joinable())
                s.receiveThread.join();
            stopSenders(s);
        }
    }
} threadsStoppedAtExit;

} // namespace

int findSessionByWindow(Window window)
{
    if (window == nullptr)
        return 0;
    for (int slot = 0; slot < kSessionSlots; ++slot) {
        const Session& s = sessions[slot];
        // Only records in use count, so a freed record's old window matches nothing.
        if (s.inUse.load() == 1 && s.window.load() == window) {
            currentSlot = slot;
            return slot;
        }
    }
    return 0;
}

Session* sessionOf(Window window)
{
    const int slot = findSessionByWindow(window);
    // Slot 0 never holds a session, so 0 doubles as "not found".
    return slot == 0 ? nullptr : &sessions[slot];
}

namespace {

void storeDefaults(Session& s, Window window)
{
    s.transferActive = 0;
    s.portHandle = -1;
    s.connected = 0;
    s.caretShown = 0;
    s.localEcho = 1;
    s.newLine = 1;
    s.autoWrap = 1;
    s.portNumber = lastPortNumber;
    s.baudRate = lastBaudRate;
    s.byteSize = 8;
    s.flowControl = 0;
    s.parity = 0;
    s.stopBits = 0;
    s.clientWidth = 0;
    s.clientHeight = 0;
    s.hScrollMax = 0;
    s.vScrollMax = 0;
    s.hScrollPos = 0;
    s.vScrollPos = 0;
    s.font = nullptr;
    s.textColor = 0;
    s.displayErrors = 1;
    s.window = window;
}

} // namespace

void stopSenders(Session& s)
{
    // The run flag drops before the semaphore release and the notify, so every woken sender sees
    // it. The joins come only after all the wakes.
    s.senderRun = 0;
    s.sectorSemaphore.release();
    {
        std::lock_guard lock(s.modeMutex);
        s.modeCancelled = true;
    }
    s.modeWake.notify_all();
    if (s.senderThreadA.joinable())
        s.senderThreadA.join();
    if (s.senderThreadB.joinable())
        s.senderThreadB.join();
    if (s.modeThread.joinable())
        s.modeThread.join();
    // The queue and the flags are cleared only after the joins, so no mode string is left pending
    // for the next use of the record.
    std::lock_guard lock(s.modeMutex);
    s.modeSending = false;
    s.modeCancelled = false;
    s.sendsAfterMode.clear();
}

void resetTransfer(Session& s)
{
    SessionTransfer& t = s.transfer;
    t.mode = TransferMode::idle;
    t.conversationStep = 0;
    t.finalNoticePending = false;
    t.downloadLines.reset();
    t.escape.reset();
    t.streamHandedOver = false;
    // Marks the last announced download as stopped, so that no sector sender is still owed one.
    s.stoppedDownload = s.downloadNumber.load();
    s.uploadWaiting = false;
}

int initSession(Window window, int slot)
{
    if (slot < 1 || slot >= kSessionSlots || window == nullptr)
        return -1;
    Session& s = sessions[slot];
    if (s.inUse.load() == 1)
        return -1;

    currentSlot = slot;
    // Joins any sender left over from the slot's previous window before the record is overwritten.
    stopSenders(s);
    lastPortNumber = uint8_t(slot);
    lastBaudRate = 115200;
    storeDefaults(s, window);
    s.sectorSemaphore.reset(true);
    s.senderRun = 0;
    s.receiveRun = 0;
    {
        std::lock_guard lock(s.screenMutex);
        s.screen.clear();
    }
    resetTransfer(s);
    s.logFont = LogFont{};
    // inUse is set only after the record is filled, so lookups find the window only then.
    s.inUse = 1;
    windows().setupScreenFont(window);
    windows().updateSessionMenu(window);
    return 1;
}

uint32_t newThreadId()
{
    static std::atomic<uint32_t> next{1};
    uint32_t id = next.fetch_add(1);
    // Skips 0 when the counter wraps, because a zero thread id means "not running".
    return id != 0 ? id : next.fetch_add(1);
}
