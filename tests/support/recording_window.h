// A window backend for unit tests: remembers every call, in order, from any thread.
#pragma once

#include "platform/window.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct WindowCall {
    enum Kind { Invalidate, InvalidateAll, UpdateNow, Beep, CreateCaret, PlaceCaret, DestroyCaret,
                PostCommand, SetTitle, MessageBox, AskFileName, SetupFont, ReleaseFont,
                UpdateMenu, BusyCursor };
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

private:
    void record(WindowCall call);
    mutable std::mutex mutex_;
    std::vector<WindowCall> calls_;
};

// Distinct fake window handles for tests.
inline Window fakeWindow(int n) { return reinterpret_cast<Window>(uintptr_t(0x1000 + 0x10 * n)); }
