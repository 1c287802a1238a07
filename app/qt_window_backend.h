// The window interface of the logic, carried out with Qt. Calls may come from any thread:
// on the GUI thread they act at once; from a worker they are queued to the GUI thread (in
// order) and the worker never waits. A window that is gone by then is skipped.
#pragma once

#include "platform/window.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <map>
#include <mutex>

class FrameWindow;
class SessionWindow;
class QWidget;

class QtWindowBackend final : public QObject, public WindowBackend {
    Q_OBJECT
public:
    // Installs itself as the logic's backend; the destructor restores the silent one.
    QtWindowBackend();
    ~QtWindowBackend() override;

    // The frame receives the commands posted to its handle (the transfer notices); the
    // handle becomes the logic's frameWindow().
    void setFrame(FrameWindow* frame);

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
    // What a worker asked of one view since the GUI thread last looked: carried out together.
    struct ViewWork {
        QRect dirty;                           // the cells' bounds so far
        bool whole = false;
        bool caret = false;
        bool update = false;
    };

    // Runs `work` on the GUI thread: now when called there, else queued.
    void onGuiThread(std::function<void()> work);
    // A worker's request for a view: gathered with the others not yet carried out, so a busy
    // receive thread wakes the GUI thread once per block, not once per call.
    void queueViewWork(Window window, const std::function<void(ViewWork&)>& add);
    void carryOutViewWork(Window window);
    QWidget* ownerWidget(Window owner) const;

    QPointer<FrameWindow> frame_;
    int busyCursorDepth_ = 0;
    std::mutex viewWorkMutex_;
    std::map<Window, ViewWork> viewWork_;
};

// Carries out a message box on the GUI thread, modal to `owner` (or parentless and
// non-modal when `modal` is false, answering nothing). Exposed for the shell's own boxes.
MessageAnswer showMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                             MessageIcon icon, MessageButtons buttons, bool modal = true);

// The name filters of the file dialog: "Software(*.img) (*.img *.bin)"; "*.*" becomes "*".
QString fileDialogFilter(const FileFilter& filter);
