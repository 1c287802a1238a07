#include "link/reconnect.h"

#include "download/image_file.h"
#include "link/commands.h"
#include "link/port_control.h"
#include "link/screen_output.h"
#include "platform/path_watch.h"
#include "platform/serial_port.h"
#include "platform/settings_location.h"
#include "platform/thread_start.h"
#include "session/session.h"

namespace {

// How often the watch asks again while the device is there but cannot be opened yet (udev
// gives a new node its group a moment after creating it).
constexpr int kRetryMs = 1000;

// A line of its own, in brackets like the box never writes; the device by its file name, as a
// /dev/serial/by-id path would not fit a row.
void say(Session& s, const std::string& text)
{
    const std::string line = "\r\n" + text + "\r\n";
    screenWrite(s, reinterpret_cast<const uint8_t*>(line.data()), int32_t(line.size()));
    windows().updateNow(s.window);
}

void watchForDevice(Window window, std::string path, int wake)
{
    while (waitForPath(path, wake)) {
        windows().postCommand(window, command::portReturned, 0);
        waitForWakeup(wake, kRetryMs);
    }
}

bool startWatching(Session& s)
{
    const int wake = wakeupCreate();
    if (wake < 0)
        return false;
    s.reconnectWake = wake;
    s.reconnectWaiting = true;
    if (!startThread(s.reconnectThread, [window = s.window.load(), path = s.reconnectPath, wake] {
            watchForDevice(window, path, wake);
        })) {
        s.reconnectWaiting = false;
        wakeupClose(s.reconnectWake.exchange(-1));
        return false;
    }
    return true;
}

} // namespace

void stopWatchingForDevice(Session& s)
{
    s.reconnectWaiting = false;
    const int wake = s.reconnectWake.load();
    if (wake >= 0)
        wakeupSignal(wake);
    if (s.reconnectThread.joinable())
        s.reconnectThread.join();
    wakeupClose(s.reconnectWake.exchange(-1));
}

int handlePortLost(Window window)
{
    Session* s = sessionOf(window);
    if (!s || s->connected.load() != 1)
        return 0;
    const std::string path = s->devicePath;
    s->portWasLost = true;   // the status line says "lost", not "closed"
    closePort(window);
    stopWatchingForDevice(*s);
    s->reconnectPath = path;
    if (startWatching(*s))
        say(*s, "[port lost: " + fileNameOf(path) + "]\r\n[waiting for it to come back]");
    else
        say(*s, "[port lost: " + fileNameOf(path) + "]");
    return 1;
}

int handlePortReturned(Window window)
{
    Session* s = sessionOf(window);
    if (!s || !s->reconnectWaiting.load() || s->connected.load() == 1)
        return 0;
    // The technician chose another device for the port meanwhile: that one is not watched.
    if (serialDevicePath(s->portNumber, settingsFilePath()) != s->reconnectPath) {
        stopWatchingForDevice(*s);
        return 0;
    }
    if (openPort(window) == 0)
        return 0;
    stopWatchingForDevice(*s);
    say(*s, "[port back: " + fileNameOf(s->devicePath) + " reopened at " +
                std::to_string(s->baudRate.load()) + "]");
    return 1;
}
