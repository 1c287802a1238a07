// The only way the logic reaches a window. The program installs a Qt backend; unit tests
// install a recording fake. Every call may come from any thread: a backend queues what must
// run on the GUI thread and never makes a worker wait for it. A message box asked for by a
// worker thread is shown without waiting; the worker gets the default answer (Ok or No).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct WindowObject;                 // opaque: the program's session (or frame) window
using Window = WindowObject*;        // nullptr = no window

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class MessageIcon { None, Information, Exclamation, Warning, Question, Stop };
enum class MessageButtons { Ok, YesNo, OkCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// One entry of a file dialog's type list: the text shown and its patterns ("*.img;*.bin").
struct FileFilter {
    std::string shown;
    std::string patterns;
};

// What a file dialog is asked for; the answer is the chosen path, or empty when cancelled.
struct FileRequest {
    std::string title;
    std::vector<FileFilter> filters;
    size_t selectedFilter = 0;           // the one shown at first
    std::string initialFolder;           // empty: the dialog's own choice
    std::string proposedPath;            // offered as the file name
    bool mustExist = false;              // the chosen file must exist
    // A save dialog: new names are taken, an existing file only after the overwrite question.
    bool forSaving = false;
};

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // rect == nullptr: the whole client area.
    virtual void invalidate(Window, const Rect* rect, bool erase) = 0;
    virtual void updateNow(Window) = 0;
    virtual void beep() = 0;
    virtual void createCaret(Window) = 0;
    virtual void placeCaret(Window) = 0;
    virtual void destroyCaret(Window) = 0;
    virtual void postCommand(Window, int command, intptr_t param) = 0;
    virtual void setTitle(Window, std::string_view title) = 0;
    virtual MessageAnswer messageBox(Window owner, std::string_view text, std::string_view caption,
                                     MessageIcon, MessageButtons) = 0;
    virtual std::string askFileName(Window owner, const FileRequest&) = 0;
    // Session window life: the view makes the screen font (filling the cell size) and
    // brings the session's menu into the state of its connection.
    virtual void setupScreenFont(Window) = 0;
    virtual void releaseScreenFont(Window) = 0;
    virtual void updateSessionMenu(Window) = 0;
    // The window's rectangle in the coordinates of the frame's MDI client area.
    virtual Rect frameRect(Window) = 0;
    // The hourglass over the whole program while a port opens; calls nest.
    virtual void setBusyCursor(bool busy) = 0;
    // The hourglass over one session window while its transfer runs; every end path of a
    // transfer takes it back.
    virtual void setWindowBusy(Window, bool busy) = 0;
};

// A backend that does nothing and declines every question (Ok/Cancel boxes: Cancel; Yes/No:
// No). Stand-ins for tests and benchmarks derive from it and override what they watch.
class SilentWindowBackend : public WindowBackend {
public:
    void invalidate(Window, const Rect*, bool) override {}
    void updateNow(Window) override {}
    void beep() override {}
    void createCaret(Window) override {}
    void placeCaret(Window) override {}
    void destroyCaret(Window) override {}
    void postCommand(Window, int, intptr_t) override {}
    void setTitle(Window, std::string_view) override {}
    MessageAnswer messageBox(Window, std::string_view, std::string_view, MessageIcon,
                             MessageButtons buttons) override
    {
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    }
    std::string askFileName(Window, const FileRequest&) override { return {}; }
    void setupScreenFont(Window) override {}
    void releaseScreenFont(Window) override {}
    void updateSessionMenu(Window) override {}
    Rect frameRect(Window) override { return {}; }
    void setBusyCursor(bool) override {}
    void setWindowBusy(Window, bool) override {}
};

// The frame window, which takes the data-block notices; set by the program at start-up.
void setFrameWindow(Window frame);
Window frameWindow();

// The backend in force; a do-nothing one until installWindowBackend is called.
WindowBackend& windows();
// nullptr restores the do-nothing backend. Not thread-safe: install before any thread starts.
void installWindowBackend(WindowBackend* backend);
