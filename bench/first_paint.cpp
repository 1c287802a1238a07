// Start-up time of a program on an X display, seen from outside: starts the program and
// reports, in milliseconds from just before its exec, when its top-level window with the given
// title was mapped and when the first pixels were drawn into that window. The drawing is seen
// through the DAMAGE extension on the root window, set up before the program starts, so no
// drawing can slip past unseen; a window mapped without a background draws nothing itself, so
// the first damage inside the window is the program's first paint reaching the display.
// Ends the program (SIGTERM) once both are seen or the time is up.
// Prints one line: {"mapped_ms": M, "painted_ms": P, "painted_area": "WxH+X+Y"} (null if unseen).
// Usage: first_paint TITLE TIMEOUT_SECONDS PROGRAM [ARGS...]    (DISPLAY must be set)
// Built by bench/performance_report.sh: g++ first_paint.cpp -lX11 -l:libXdamage.so.1
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// The three calls and the event of libXdamage used here, as its header declares them; only the
// run-time library is needed then, not its development package.
extern "C" {
using Damage = XID;
struct XDamageNotifyEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Drawable drawable;
    Damage damage;
    int level;
    Bool more;
    Time timestamp;
    XRectangle area;
    XRectangle geometry;
};
Bool XDamageQueryExtension(Display*, int* eventBase, int* errorBase);
Damage XDamageCreate(Display*, Drawable, int level);
}
constexpr int kDamageReportRawRectangles = 0;   // every drawn rectangle, each as an event
constexpr int kDamageNotify = 0;

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME, in whatever text type it was set.
std::string windowTitle(Display* display, Window window)
{
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(display, name, False);
        if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &left, &data) == Success && data) {
            std::string title(reinterpret_cast<const char*>(data), format == 8 ? count : 0);
            XFree(data);
            if (!title.empty())
                return title;
        }
    }
    return {};
}

bool overlaps(const XRectangle& a, int x, int y, int width, int height)
{
    return a.x < x + width && x < a.x + a.width && a.y < y + height && y < a.y + a.height;
}

// A window that vanished between its event and our question is not an error worth stopping for.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// A stop signal ends the wait; the program started here is ended on the way out, not orphaned.
volatile sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: first_paint TITLE TIMEOUT_SECONDS PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string title = argv[1];
    const double timeoutMs = std::atof(argv[2]) * 1000;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_paint: cannot open the display\n");
        return 2;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "first_paint: the display has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    struct sigaction onStop{};
    onStop.sa_handler = requestStop;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &onStop, nullptr);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XDamageCreate(display, root, kDamageReportRawRectangles);
    XSync(display, False);   // the server watches before the program exists

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("first_paint: fork");
        return 2;
    }
    if (child == 0) {   // the signal handlers above fall back to the defaults at the exec
        close(ConnectionNumber(display));
        execv(argv[3], argv + 3);
        std::perror("first_paint: exec");
        _exit(127);
    }

    Window frame = None;
    int frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
    double mappedMs = -1, paintedMs = -1;
    XRectangle paintedArea{};
    bool childGone = false;
    while (paintedMs < 0 && !childGone && !stopRequested) {
        const double left = start + timeoutMs - nowMs();
        if (left <= 0)
            break;
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, int(left < 100 ? left + 1 : 100));
            childGone = waitpid(child, nullptr, WNOHANG) == child;
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const double at = nowMs() - start;
        if (event.type == MapNotify && frame == None && event.xmap.event == root &&
            windowTitle(display, event.xmap.window) == title) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, event.xmap.window, &attributes)) {
                frame = event.xmap.window;
                frameX = attributes.x;
                frameY = attributes.y;
                frameWidth = attributes.width;
                frameHeight = attributes.height;
                mappedMs = at;
            }
        } else if (event.type == damageEvent + kDamageNotify && frame != None) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (overlaps(damage.area, frameX, frameY, frameWidth, frameHeight)) {
                paintedMs = at;
                paintedArea = damage.area;
            }
        }
    }

    if (!childGone) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    XCloseDisplay(display);
    char mapped[32] = "null", painted[32] = "null", area[64] = "null";
    if (mappedMs >= 0)
        std::snprintf(mapped, sizeof mapped, "%.1f", mappedMs);
    if (paintedMs >= 0) {
        std::snprintf(painted, sizeof painted, "%.1f", paintedMs);
        std::snprintf(area, sizeof area, "\"%dx%d+%d+%d\"", paintedArea.width, paintedArea.height,
                      paintedArea.x, paintedArea.y);
    }
    std::printf("{\"mapped_ms\": %s, \"painted_ms\": %s, \"painted_area\": %s}\n", mapped, painted,
                area);
    return paintedMs >= 0 ? 0 : 1;
}
