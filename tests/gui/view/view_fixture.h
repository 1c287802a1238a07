// A terminal view with a live session in slot 1, fed the way the program feeds it: screen
// writes hand their invalidations to a backend that queues them to the GUI thread.
#pragma once

#include "platform/window.h"
#include "views/terminal_view.h"
#include "session/session.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

// Queues what the screen writer asks of a view to the GUI thread, from any thread, as the
// program's backend does; everything else does nothing.
class QueuedViewBackend final : public SilentWindowBackend {
public:
    QueuedViewBackend() { installWindowBackend(this); }
    ~QueuedViewBackend() override { installWindowBackend(nullptr); }

    void invalidate(Window, const Rect* rect, bool erase) override;
    void updateNow(Window) override;
    void createCaret(Window) override;
    void placeCaret(Window) override;
    void destroyCaret(Window) override;
    MessageAnswer messageBox(Window, std::string_view, std::string_view, MessageIcon,
                             MessageButtons) override
    {
        return MessageAnswer::Ok;
    }
};

class ViewTest : public ::testing::Test {
protected:
    QueuedViewBackend backend;
    std::unique_ptr<TerminalView> view;

    void SetUp() override;
    void TearDown() override;

    // Another view with a session in `slot`, sized `width` x `height`.
    std::unique_ptr<TerminalView> makeView(int slot, int width, int height);

    Session& session() { return sessions[1]; }
    int cellWidth() { return session().charWidth; }
    int cellHeight() { return session().charHeight; }
    // Resizes the view so that its client area is `width` x `height` when no bar is needed.
    void sizeView(int width, int height);
    // Writes through the screen writer on a worker thread, then lets the GUI thread run.
    void writeFromWorker(std::string_view bytes);
    // Puts bytes straight into the screen buffer, without telling the view.
    void poke(int row, int column, std::string_view bytes);
    // Runs the GUI thread's queued work until none is left, a repaint that waits for the next
    // display frame included.
    void settle();
    // The view's client area as painted now.
    QImage grab() { return view->viewport()->grab().toImage(); }
    // Whether any pixel of `rect` in `image` differs from `background`.
    static bool hasInk(const QImage& image, const QRect& rect, QColor background);
    QRect cellRect(int row, int column);
};
