/*
 * Builds the harness for terminal-view tests. QueuedViewBackend receives the screen writer's
 * requests from any thread and posts each as a queued call to the GUI thread, where the view is
 * looked up by its handle and used only if it still exists. ViewTest binds a view to session slot
 * 1, writes through the real screen writer on a worker thread or pokes bytes into the buffer under
 * the screen mutex, and settle pumps the event loop until posted calls and any pending repaint
 * have run. Tests then grab the viewport and compare pixels at cellRect positions.
 */
#include "view_fixture.h"

#include "link/port_control.h"

#include "link/screen_output.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QScrollBar>

#include <cstring>
#include <thread>

namespace {

// Runs `work` on the GUI thread, always queued, keeping the order of the calls.
template <typename Work>
void queue(Work work)
{
    // Queued even when called on the GUI thread, so calls run later, in posting order, and never
    // re-enter the caller.
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

} // namespace

void QueuedViewBackend::invalidate(Window window, const Rect* rect, bool)
{
    // A null rect means the whole view; area is then left empty and `whole` carries that meaning.
    const bool whole = rect == nullptr;
    // The Rect's right and bottom are exclusive while a QRect from two points is inclusive, hence
    // the -1: {0, 0, 10, 18} covers x 0..9 and y 0..17.
    const QRect area = whole ? QRect() : QRect(QPoint(rect->left, rect->top),
                                              QPoint(rect->right - 1, rect->bottom - 1));
    // Only the handle and values are captured; the view is looked up again on the GUI thread, so a
    // view destroyed in between is skipped.
    queue([window, area, whole] {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->markDirty(area, whole);
    });
}

void QueuedViewBackend::updateNow(Window window)
{
    queue([window] {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->updateNow();
    });
}

void QueuedViewBackend::createCaret(Window window)
{
    queue([window] {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->createScreenCaret();
    });
}

void QueuedViewBackend::placeCaret(Window window)
{
    queue([window] {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->placeCaret();
    });
}

void QueuedViewBackend::destroyCaret(Window window)
{
    queue([window] {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->destroyScreenCaret();
    });
}

void ViewTest::SetUp()
{
    view = makeView(1, 0, 0);
    ASSERT_TRUE(view);
}

void ViewTest::TearDown()
{
    // Slot 0 is never touched; every in-use slot from 1 up, views made by makeView included, has
    // its session destroyed before the view is reset.
    for (int slot = 1; slot < kSessionSlots; ++slot)
        if (sessions[slot].inUse == 1)
            destroySession(sessions[slot].window);
    view.reset();
    // Runs the work queued by the destroyed sessions; with view now null, settle skips its repaint
    // wait.
    settle();
}

std::unique_ptr<TerminalView> ViewTest::makeView(int slot, int width, int height)
{
    auto made = std::make_unique<TerminalView>();
    made->setCodePage(CodePage::Cp437);
    // Returns null when the slot cannot be set up; SetUp asserts on that.
    if (initSession(made->handle(), slot) != 1)
        return nullptr;
    made->setupScreenFont();
    // A width of 0 keeps the default size, and the height is then ignored.
    if (width > 0)
        made->resize(width, height);
    // Shown (offscreen), so sizes reach the viewport at once and updates turn into paints.
    made->show();
    settle();
    return made;
}

void ViewTest::sizeView(int width, int height)
{
    view->resize(width, height);
    settle();
}

void ViewTest::writeFromWorker(std::string_view bytes)
{
    const Window window = view->handle();
    // The references to window and bytes stay valid because the thread is joined before the
    // function returns.
    std::thread worker([&] {
        screenWrite(window, bytes);
        windows().updateNow(window);
    });
    worker.join();
    // The calls the worker queued run only here, after the join.
    settle();
}

void ViewTest::poke(int row, int column, std::string_view bytes)
{
    // The lock keeps a poke from overlapping a screen write; nothing is invalidated, so the change
    // shows only at the next paint, such as a grab.
    std::lock_guard lock(session().screenMutex);
    session().screen.poke(row, column, reinterpret_cast<const uint8_t*>(bytes.data()),
                          int(bytes.size()));
}

void ViewTest::settle()
{
    // Several rounds, because running a queued call can post more events, such as a paint request
    // after an update.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QElapsedTimer waited;
    waited.start();
    // Then waits at most 2000 ms, 20 ms at a time, while the view reports a repaint still pending.
    while (view && view->repaintPending() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

bool ViewTest::hasInk(const QImage& image, const QRect& rect, QColor background)
{
    // Both ends are inclusive, matching QRect's right() and bottom().
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) != background)
                return true;
    return false;
}

QRect ViewTest::cellRect(int row, int column)
{
    // The origin is column times the cell width minus the horizontal scroll, and row times the
    // cell height minus the vertical scroll: with 9 x 18 cells and no scrolling, row 2, column 3
    // starts at x 27, y 36.
    return QRect(column * cellWidth() - session().hScrollPos, row * cellHeight() - session().vScrollPos,
                 cellWidth(), cellHeight());
}
