/*
 * Plays the test's GUI thread: start spawns a thread whose loop, each turn, asks the view for the
 * next posted command (passing 5ms), carries it out, then runs every action queued through run.
 * carryOut fills the view's queued file names and answers from the per-window images and save
 * paths, clears whatever was not used, and only then counts the command under mutex_. run blocks
 * its caller until the loop thread has run the action. stop clears running_ and joins the thread.
 */
#include "gui_loop.h"

#include "link/commands.h"
#include "link/completion_notices.h"
#include "link/file_selection.h"
#include "link/port_control.h"

#include <condition_variable>

using namespace std::chrono_literals;

void GuiLoop::start()
{
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

void GuiLoop::forget()
{
    std::lock_guard lock(mutex_);
    images_.clear();
    savePaths_.clear();
    handled_.clear();
    handledWithParameter_.clear();
}

void GuiLoop::stop()
{
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

void GuiLoop::run(const std::function<void()>& action)
{
    // These live on run's stack and the queued lambda captures them by reference, which holds only
    // because run does not return before done is set.
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        actions_.push_back([&] {
            action();
            std::lock_guard doneLock(doneMutex);
            done = true;
            doneChanged.notify_all();
        });
    }
    std::unique_lock lock(doneMutex);
    // The predicate covers a notify that fires before this wait begins.
    doneChanged.wait(lock, [&] { return done; });
}

int GuiLoop::handled(Window w, int command) const
{
    std::lock_guard lock(mutex_);
    const auto found = handled_.find({w, command});
    return found == handled_.end() ? 0 : found->second;
}

int GuiLoop::handledWithParameter(Window w, int command) const
{
    std::lock_guard lock(mutex_);
    const auto found = handledWithParameter_.find({w, command});
    return found == handledWithParameter_.end() ? 0 : found->second;
}

void GuiLoop::loop()
{
    while (running_) {
        if (const std::optional<WindowCall> posted = view_.takeNextPosted(5ms))
            carryOut(*posted);
        std::deque<std::function<void()>> actions;
        {
            std::lock_guard lock(mutex_);
            // Swapping lets the actions run without mutex_ held, so handled() and new run calls
            // are not blocked; anything queued meanwhile waits for the next turn.
            actions.swap(actions_);
        }
        for (const auto& action : actions)
            action();
    }
}

void GuiLoop::carryOut(const WindowCall& posted)
{
    const Window w = posted.window;
    switch (posted.command) {
    case command::uploadImage: {
        // The last path stays for later announcements: with {a, b}, the first announcement queues
        // a and pops it, and every later one queues b.
        std::deque<std::string>& images = images_[w];
        if (!images.empty()) {
            view_.queueFileName(images.front());
            if (images.size() > 1)
                images.pop_front();
        }
        handleUploadCommand(w);
        break;
    }
    case command::dataBlockReceived:
        // A nonzero parameter means the notice will ask whether to save, so a Yes and `w`'s save
        // path are queued for its dialogs.
        if (posted.param != 0) {
            view_.queueAnswer(MessageAnswer::Yes);
            view_.queueFileName(savePaths_[w]);
        }
        handleDataBlockNotice(frame_, w, posted.command, posted.param);
        break;
    case command::dataBlockTransmitted:
        handleDataBlockNotice(frame_, w, posted.command, posted.param);
        break;
    case command::portLost:
        closePort(w);
        break;
    default:
        break;
    }
    // An answer the command did not ask for must not reach another window's dialog.
    view_.clearQueued();
    // Counting after the command is carried out means a test that sees the count rise also sees
    // its effects.
    std::lock_guard lock(mutex_);
    ++handled_[{w, posted.command}];
    if (posted.param != 0)
        ++handledWithParameter_[{w, posted.command}];
}
