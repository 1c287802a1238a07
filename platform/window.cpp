/*
 * Keeps the backend in force and the frame window; the backend starts as the silent one, so calls
 * made before installation do nothing.
 */
#include "platform/window.h"

#include <atomic>

namespace {

SilentWindowBackend silentBackend;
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
