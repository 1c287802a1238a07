#include "link/port_control.h"

#include "link/receive_loop.h"
#include "link/reconnect.h"
#include "link/session_logging.h"
#include "link/sender_pacing.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "platform/settings_location.h"
#include "platform/thread_start.h"
#include "session/session.h"

#include <atomic>

namespace {

// The hourglass while the port opens; restored on every way out.
struct BusyCursor {
    BusyCursor() { windows().setBusyCursor(true); }
    ~BusyCursor() { windows().setBusyCursor(false); }
};

LineSettings lineSettingsOf(const Session& s)
{
    LineSettings settings;
    settings.baudRate = s.baudRate;
    settings.byteSize = s.byteSize;
    settings.parity = s.parity;
    settings.stopBits = s.stopBits;
    settings.flowControl = s.flowControl;
    return settings;
}

// Takes the descriptor away from every writer before it is closed: Linux hands the number
// out again at once, and a late write must never land in whatever file gets it next.
void releaseDevice(Session& s)
{
    int fd;
    {
        std::lock_guard io(s.ioMutex);
        fd = s.portHandle.exchange(-1);
    }
    serialClose(fd);
    const int wake = s.wakeHandle.exchange(-1);
    if (wake >= 0)
        wakeupClose(wake);
}

} // namespace

int openPort(Window window)
{
    Session* found = sessionOf(window);
    if (!found)
        return 0;
    Session& s = *found;
    if (s.connected.load() == 1)
        return 1;
    BusyCursor busy;

    const std::string path = serialDevicePath(s.portNumber, settingsFilePath());
    s.devicePath = path;
    std::string reason;
    int error = 0;
    const int fd = serialOpen(path, &reason, &error);
    s.openFailureError = fd < 0 ? error : 0;
    if (fd < 0) {
        s.openFailure = reason;
        return 0;
    }
    serialPurge(fd);
    s.writeMsPerByte = s.baudRate != 0 ? 230400u / s.baudRate : 0;
    resetTransfer(s);
    s.portHandle = fd;

    if (applyPortSettings(window) == 0) {
        s.connected = 0;
        releaseDevice(s);
        s.openFailure = path + ": the device does not take the line settings";
        return 0;
    }

    s.wakeHandle = wakeupCreate();
    s.connected = 1;
    s.receiveRun = 1;
    s.receiveThreadId = newThreadId();
    const int wake = s.wakeHandle;
    if (!startThread(s.receiveThread, [&s, wake] { receiveLoop(s, wake); })) {
        s.receiveThreadId = 0;
        s.receiveRun = 0;
        s.connected = 0;
        releaseDevice(s);
        s.openFailure = path + ": the receive thread could not be started";
        return 0;
    }
    s.openFailure.clear();
    s.portWasLost = false;
    logPortOpened(s);
    windows().createCaret(window);
    windows().updateSessionMenu(window);
    return 1;
}

int applyPortSettings(Window window)
{
    Session* s = sessionOf(window);
    if (!s)
        return 0;
    const int fd = s->portHandle;
    if (fd < 0)
        return 0;
    return serialApply(fd, lineSettingsOf(*s)) ? 1 : 0;
}

int closePort(Window window)
{
    Session* found = sessionOf(window);
    if (!found)
        return 0;
    Session& s = *found;

    // The flags go down before the wake-up, so a thread that wakes always sees them.
    s.receiveRun = 0;
    s.connected = 0;
    s.downloadArmed = 0;
    const int wake = s.wakeHandle.load();
    if (wake >= 0)
        wakeupSignal(wake);
    if (s.receiveThread.joinable())
        s.receiveThread.join();
    s.receiveThreadId = 0;

    stopSenders(s);
    // Everything received is in the log by now; a lost port keeps its log for its return.
    logPortClosing(s, s.portWasLost.load());
    // With every thread of the session joined, nothing else uses its file or its conversation;
    // other ports' transfers are theirs alone and go on.
    closeFile(s.fileHandle.exchange(-1));
    if (s.transferActive.load() == 1) {
        windows().setWindowBusy(window, false);
        stopShowingTransfer(s);
    }
    resetTransfer(s);
    windows().destroyCaret(window);
    const int fd = s.portHandle.load();
    if (fd >= 0)
        serialPurge(fd);
    releaseDevice(s);
    s.portWasLost = false;
    windows().updateSessionMenu(window);
    return 1;
}

int destroySession(Window window)
{
    const int slot = findSessionByWindow(window);
    if (slot == 0)
        return 0;
    Session& s = sessions[slot];
    if (s.connected.load() == 1)
        closePort(window);
    stopWatchingForDevice(s);
    stopSenders(s);
    stopLog(s);
    s.windowRect = windows().frameRect(window);
    windows().releaseScreenFont(window);
    s.font = nullptr;
    s.inUse = 0;
    s.window = nullptr;
    return 1;
}
