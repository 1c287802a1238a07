/*
 * Keeps at most one log per session behind its log mutex: the GUI thread starts, replaces and ends
 * it, while any thread may feed it notes and received bytes, dropped when no log runs. A log
 * starts by hand through the save dialog or at each port open when a log folder is set; a manual
 * close ends it, a lost port keeps it. A write failure posts a command to the window, where
 * handleLogFailed ends the log and warns once.
 */
#include "link/session_logging.h"

#include "download/image_file.h"
#include "link/commands.h"
#include "platform/settings_location.h"
#include "resources/menu_texts.h"
#include "resources/strings.h"
#include "session/session.h"

#include <memory>
#include <utility>

// Empty means no log starts by itself when a port opens.
std::string logFolder;

namespace {

// Where the last log was chosen (the dialog opens there next time).
std::string lastLogFolder;

void warn(Window owner, const std::string& text)
{
    windows().messageBox(owner, text, productTitle(koreanUi), MessageIcon::Warning,
                         MessageButtons::Ok);
}

// Starts the log of `path`, or says why it could not.
bool startLogOrSay(Session& s, Window owner, const std::string& path, bool replace)
{
    // Filled by startLog with the reason the file could not be opened, then shown under the
    // localized heading.
    std::string error;
    if (startLog(s, path, replace, &error))
        return true;
    warn(owner, localized("The session log could not be started.\n\n",
                          "세션 기록을 시작할 수 없습니다.\n\n") + error);
    return false;
}
} // namespace

std::string portName(const Session& s) { return "Com" + std::to_string(s.portNumber.load()); }

std::string freshLogName(int portNumber, std::time_t now)
{
    return "Com" + std::to_string(portNumber) + "-" + fileNameStamp(now) + ".log";
}

bool startLog(Session& s, const std::string& path, bool replace, std::string* error)
{
    // A running log ends first, with its closing note, so two logs never share the session.
    stopLog(s);
    const Window window = s.window;
    // The failure callback captures only the window and posts logFailed, so the reaction runs in
    // handleLogFailed on the GUI thread.
    std::unique_ptr<SessionLog> log = SessionLog::open(
        path, replace, error, [window] { windows().postCommand(window, command::logFailed, 0); });
    if (!log)
        return false;
    // Noted before the log is published, so "log started" comes ahead of any received byte.
    log->note(portName(s) + ": log started");
    std::lock_guard lock(s.logMutex);
    s.log = std::move(log);
    return true;
}

void stopLog(Session& s)
{
    std::unique_ptr<SessionLog> ending;
    {
        std::lock_guard lock(s.logMutex);
        // Taken out under the lock: from here logReceived and logNote find no log and write
        // nothing.
        ending = std::move(s.log);
    }
    if (ending)
        ending->note(portName(s) + ": log ended");
    // Destroyed outside the lock: writing out the queue must not hold up the receive thread.
    ending.reset();
}

bool logRunning(const Session& s)
{
    std::lock_guard lock(s.logMutex);
    return s.log != nullptr;
}

void logReceived(Session& s, const uint8_t* bytes, size_t count)
{
    std::lock_guard lock(s.logMutex);
    if (s.log)
        s.log->received(bytes, count);
}

void logNote(Session& s, const std::string& text)
{
    std::lock_guard lock(s.logMutex);
    if (s.log)
        s.log->note(text);
}

void logPortOpened(Session& s)
{
    // A log already running, begun by hand or kept through a lost port, goes on; otherwise a new
    // dated file in the log folder opens without being emptied.
    if (!logRunning(s) && !logFolder.empty()) {
        startLogOrSay(s, s.window,
                      pathInFolder(logFolder, freshLogName(s.portNumber, std::time(nullptr))),
                      false);
    }
    logNote(s, portName(s) + " opened: " + s.devicePath + " at " +
                   std::to_string(s.baudRate.load()) + " baud");
}

void logPortClosing(Session& s, bool lost)
{
    if (lost) {
        logNote(s, portName(s) + ": port lost, the device went away");
        return;
    }
    logNote(s, portName(s) + " closed");
    stopLog(s);
}

int chooseLogFile(Window window)
{
    Session* s = sessionOf(window);
    if (!s)
        return 0;
    if (logRunning(*s)) {
        stopLog(*s);
        return 0;
    }
    FileRequest request;
    request.title = localized("Log to File", "파일에 기록");
    request.filters = {{"Log files (*.log)", "*.log"}, {"All files (*)", "*"}};
    // The dialog opens where the last log was chosen, else in the log folder, else at home.
    request.initialFolder = !lastLogFolder.empty() ? lastLogFolder
                            : !logFolder.empty()   ? logFolder
                                                   : homeFolder();
    request.proposedPath = freshLogName(s->portNumber, std::time(nullptr));
    request.forSaving = true;
    const std::string path = windows().askFileName(window, request);
    if (path.empty())
        return 0;
    lastLogFolder = folderOf(path);
    // The save dialog asked before an existing file is chosen: it is replaced.
    if (!startLogOrSay(*s, window, path, true))
        return 0;
    // The open note of logPortOpened predates this log, so the port's state is written here.
    if (s->connected.load() == 1)
        logNote(*s, portName(*s) + " is open: " + s->devicePath + " at " +
                        std::to_string(s->baudRate.load()) + " baud");
    return 1;
}

void handleLogFailed(Window window)
{
    Session* s = sessionOf(window);
    if (!s)
        return;
    std::string failure;
    {
        std::lock_guard lock(s->logMutex);
        if (!s->log)
            return;   // ended meanwhile
        // Copied under the lock; stopLog takes that lock itself, so it runs after the block.
        failure = s->log->failure();
    }
    stopLog(*s);
    // Said once: a second logFailed finds no log and returns above.
    warn(window, localized("The session log could not be written and has stopped.\n\n",
                           "세션 기록을 쓸 수 없어 기록을 멈췄습니다.\n\n") + failure);
}
