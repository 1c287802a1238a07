/*
 * Stands in for the window backend. Every call becomes a WindowCall appended under one mutex, and
 * waiters on a condition variable are woken after each append, so tests can read calls back or
 * wait for commands posted from worker threads. Message boxes and file dialogs record the call
 * first, then pop a queued answer under the lock. The take methods keep a cursor, postedTaken_, so
 * each posted command is taken at most once, and clear() resets that cursor along with the list.
 * Font set-up also writes the configured cell size into the window's session.
 */
#include "recording_window.h"

#include "session/session.h"

std::vector<WindowCall> RecordingWindow::calls() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy of the list, so the caller can walk it while other threads keep recording.
    return calls_;
}

std::vector<WindowCall> RecordingWindow::callsOf(WindowCall::Kind kind) const
{
    std::lock_guard lock(mutex_);
    std::vector<WindowCall> out;
    for (const WindowCall& c : calls_)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

void RecordingWindow::queueAnswer(MessageAnswer answer)
{
    std::lock_guard lock(mutex_);
    answers.push_back(answer);
}

void RecordingWindow::queueFileName(const std::string& name)
{
    std::lock_guard lock(mutex_);
    fileNames.push_back(name);
}

void RecordingWindow::clearQueued()
{
    std::lock_guard lock(mutex_);
    answers.clear();
    fileNames.clear();
}

size_t RecordingWindow::fileRequestCount() const
{
    std::lock_guard lock(mutex_);
    return fileRequests.size();
}

void RecordingWindow::clear()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
    postedTaken_ = 0;
}

void RecordingWindow::record(WindowCall call)
{
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // The waiters' predicates re-scan under the lock, so a call recorded before a wait begins is
    // still found on the first check.
    posted_.notify_all();
}

bool RecordingWindow::takePosted(int command, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // wait_for checks the predicate before sleeping and again on each wake, and returns false on
    // timeout. The cursor jumps past the match, so skipped commands are lost to later takes: with
    // calls [post 5, post 7], takePosted(7) moves the cursor to 2, and a later takePosted(5) times
    // out.
    return posted_.wait_for(lock, timeout, [&] {
        for (size_t i = postedTaken_; i < calls_.size(); ++i) {
            if (calls_[i].kind == WindowCall::PostCommand && calls_[i].command == command) {
                postedTaken_ = i + 1;
                return true;
            }
        }
        return false;
    });
}

std::optional<WindowCall> RecordingWindow::takeNextPosted(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    std::optional<WindowCall> next;
    // `next` stays empty when the timeout passes with no posted command after the cursor.
    posted_.wait_for(lock, timeout, [&] {
        for (size_t i = postedTaken_; i < calls_.size(); ++i) {
            if (calls_[i].kind == WindowCall::PostCommand) {
                postedTaken_ = i + 1;
                next = calls_[i];
                return true;
            }
        }
        return false;
    });
    return next;
}

void RecordingWindow::invalidate(Window w, const Rect* rect, bool erase)
{
    // A null rect records InvalidateAll and leaves `rect` zeroed.
    WindowCall c{rect ? WindowCall::Invalidate : WindowCall::InvalidateAll, w};
    if (rect)
        c.rect = *rect;
    c.erase = erase;
    record(c);
}

void RecordingWindow::updateNow(Window w) { record({WindowCall::UpdateNow, w}); }
void RecordingWindow::beep() { record({WindowCall::Beep}); }
void RecordingWindow::createCaret(Window w) { record({WindowCall::CreateCaret, w}); }
void RecordingWindow::placeCaret(Window w) { record({WindowCall::PlaceCaret, w}); }
void RecordingWindow::destroyCaret(Window w) { record({WindowCall::DestroyCaret, w}); }

void RecordingWindow::postCommand(Window w, int command, intptr_t param)
{
    WindowCall c{WindowCall::PostCommand, w};
    c.command = command;
    c.param = param;
    record(c);
}

void RecordingWindow::setTitle(Window w, std::string_view title)
{
    WindowCall c{WindowCall::SetTitle, w};
    c.text = std::string(title);
    record(c);
}

MessageAnswer RecordingWindow::messageBox(Window owner, std::string_view text,
                                          std::string_view caption, MessageIcon,
                                          MessageButtons buttons)
{
    WindowCall c{WindowCall::MessageBox, owner};
    c.text = std::string(text);
    c.caption = std::string(caption);
    record(c);
    // The lock is taken only after record() returns, because record() locks the same non-recursive
    // mutex.
    std::lock_guard lock(mutex_);
    // With nothing queued, a yes/no box answers Yes and any other box answers Ok.
    if (answers.empty())
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    const MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
}

std::string RecordingWindow::askFileName(Window owner, const FileRequest& request)
{
    WindowCall c{WindowCall::AskFileName, owner};
    c.text = request.title;
    record(c);
    std::lock_guard lock(mutex_);
    // The request is kept even when no name is queued, so fileRequestCount also counts dialogs
    // that come back empty.
    fileRequests.push_back(request);
    if (fileNames.empty())
        return {};
    std::string name = fileNames.front();
    fileNames.pop_front();
    return name;
}

void RecordingWindow::setupScreenFont(Window w)
{
    // Windows with no session are only recorded; the session's cell size is set before the call is
    // recorded.
    if (Session* s = sessionOf(w)) {
        s->charWidth = charWidth;
        s->charHeight = charHeight;
    }
    record({WindowCall::SetupFont, w});
}

void RecordingWindow::releaseScreenFont(Window w) { record({WindowCall::ReleaseFont, w}); }
void RecordingWindow::updateSessionMenu(Window w) { record({WindowCall::UpdateMenu, w}); }
Rect RecordingWindow::frameRect(Window) { return rectInFrame; }

void RecordingWindow::setBusyCursor(bool busy)
{
    WindowCall c{WindowCall::BusyCursor};
    // The flag is stored in param as 0 or 1.
    c.param = busy;
    record(c);
}

void RecordingWindow::setWindowBusy(Window w, bool busy)
{
    WindowCall c{WindowCall::WindowBusy, w};
    c.param = busy;
    record(c);
}
