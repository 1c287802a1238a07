#include "platform/window.h"

#include <atomic>

namespace {

class SilentBackend final : public WindowBackend {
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

SilentBackend silentBackend;
std::atomic<Window> frame{nullptr};
WindowBackend* current = &silentBackend;

} // namespace

WindowBackend& windows() { return *current; }

void installWindowBackend(WindowBackend* backend)
{
    current = backend ? backend : &silentBackend;
}

void setFrameWindow(Window window) { frame = window; }
Window frameWindow() { return frame.load(); }
