// A window backend for unit tests: remembers every call, in order, from any thread.
#pragma once

#include "platform/window.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct WindowCall {
    enum Kind { Invalidate, InvalidateAll, UpdateNow, Beep, CreateCaret, PlaceCaret, DestroyCaret,
                PostCommand, SetTitle, MessageBox, AskFileName, SetupFont, ReleaseFont,
                UpdateMenu, BusyCursor, WindowBusy };
    Kind kind;
    Window window = nullptr;
    Rect rect{};
    bool erase = false;
    int command = 0;
    intptr_t param = 0;
    std::string text{};
    std::string caption{};
};

class RecordingWindow final : public WindowBackend {
public:
    RecordingWindow() { installWindowBackend(this); }
    ~RecordingWindow() override { installWindowBackend(nullptr); }

    // Cell size the font set-up reports to the session.
    int charWidth = 8;
    int charHeight = 18;
    Rect rectInFrame{};
    // Answers given to message boxes and file dialogs, oldest first; defaults when empty.
    std::deque<MessageAnswer> answers;
    std::deque<std::string> fileNames;
    std::vector<FileRequest> fileRequests;   // every file dialog asked for, in order
    // The same answers, queued under the backend's lock: for tests whose workers may ask
    // questions while the test's own GUI thread queues answers.
    void queueAnswer(MessageAnswer answer);
    void queueFileName(const std::string& name);
    void clearQueued();
    size_t fileRequestCount() const;

    // Waits (up to `timeout`) for a command posted to a window since the last take, and takes
    // it, the way the GUI thread's event loop would.
    bool takePosted(int command, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits (up to `timeout`) for the next command posted since the last take, whatever it is,
    // and takes it.
    std::optional<WindowCall> takeNextPosted(std::chrono::milliseconds timeout);

    std::vector<WindowCall> calls() const;
    std::vector<WindowCall> callsOf(WindowCall::Kind kind) const;
    size_t count(WindowCall::Kind kind) const { return callsOf(kind).size(); }
    void clear();

    void invalidate(Window, const Rect* rect, bool erase) override;
    void updateNow(Window) override;
    void beep() override;
    void createCaret(Window) override;
    void placeCaret(Window) override;
    void destroyCaret(Window) override;
    void postCommand(Window, int command, intptr_t param) override;
    void setTitle(Window, std::string_view title) override;
    MessageAnswer messageBox(Window owner, std::string_view text, std::string_view caption,
                             MessageIcon, MessageButtons) override;
    std::string askFileName(Window owner, const FileRequest&) override;
    void setupScreenFont(Window) override;
    void releaseScreenFont(Window) override;
    void updateSessionMenu(Window) override;
    Rect frameRect(Window) override;
    void setBusyCursor(bool busy) override;
    void setWindowBusy(Window, bool busy) override;

private:
    void record(WindowCall call);
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<WindowCall> calls_;
    size_t postedTaken_ = 0;      // calls_ before this index are not looked at by takePosted
};

// Distinct fake window handles for tests.
inline Window fakeWindow(int n) { return reinterpret_cast<Window>(uintptr_t(0x1000 + 0x10 * n)); }
