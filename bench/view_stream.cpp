// How the terminal view keeps up with a continuous console stream: a worker thread writes
// 128-byte blocks at the pace of a serial line (921600 baud by default, 10 bits a byte) through
// the screen writer and the program's window backend, as the receive thread does, while the
// GUI thread paints. Reports the bytes per second written, paints per second, the process's
// CPU share, and how far the GUI thread's queue lags (a lag that keeps growing would be a
// backlog).
// Run: build/bench/view_stream [seconds] [baud]   (offscreen unless QT_QPA_PLATFORM is set)
#include "app/qt_window_backend.h"
#include "link/screen_output.h"
#include "views/terminal_view.h"
#include "link/port_control.h"
#include "session/session.h"

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Console-like text: boot messages, a progress line with box-drawing characters, CR LF.
std::string consoleText()
{
    std::string text;
    for (int i = 0; text.size() < 64 * 1024; ++i) {
        text.append("[").append(std::to_string(i)).append("] loader: checking block ");
        text.append(std::to_string(i * 7 % 4096)).append(" of flash bank ");
        text.append(std::to_string(i % 4)).append(" ... ok\r\n");
        if (i % 5 == 0)
            text += "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF \xB3 tuner  \xB3 signal 87% \xB3\r\n";
    }
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    const long baud = argc > 2 ? std::max(1200L, std::atol(argv[2])) : 921600L;

    QApplication app(argc, argv);
    QtWindowBackend backend;
    TerminalView view;
    if (initSession(view.handle(), 1) != 1) {
        std::fprintf(stderr, "no session\n");
        return 1;
    }
    view.setupScreenFont();
    view.resize(80 * sessions[1].charWidth + 20, 35 * sessions[1].charHeight + 20);
    view.show();
    QCoreApplication::processEvents();

    const Window window = view.handle();
    const std::string text = consoleText();
    constexpr size_t kBlock = 128;
    const auto blockInterval = std::chrono::duration<double>(double(kBlock) * 10 / double(baud));
    std::atomic<bool> writing{true};
    std::atomic<uint64_t> written{0};
    std::atomic<int64_t> worstLagUs{0};

    const uint64_t paintsBefore = view.paintCount();
    const double cpuBefore = cpuSeconds();
    const Clock::time_point start = Clock::now();

    std::thread line([&] {
        size_t offset = 0;
        auto next = Clock::now();
        auto nextProbe = next;
        while (writing) {
            next += std::chrono::duration_cast<Clock::duration>(blockInterval);
            std::this_thread::sleep_until(next);   // the line's pace; never a busy wait
            const size_t n = std::min(kBlock, text.size() - offset);
            screenWrite(window, reinterpret_cast<const uint8_t*>(text.data() + offset), int32_t(n));
            windows().updateNow(window);
            offset = (offset + n) % text.size();
            written += n;
            if (Clock::now() >= nextProbe) {   // how long the GUI thread's queue takes to reach this
                nextProbe += std::chrono::milliseconds(50);
                const auto posted = Clock::now();
                QMetaObject::invokeMethod(qApp, [posted, &worstLagUs] {
                    const int64_t lag = std::chrono::duration_cast<std::chrono::microseconds>(
                                            Clock::now() - posted).count();
                    worstLagUs = std::max<int64_t>(worstLagUs, lag);
                }, Qt::QueuedConnection);
            }
        }
    });

    QTimer::singleShot(int(seconds * 1000), &app, [&] {
        writing = false;
        line.join();
        const double streamSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        QCoreApplication::processEvents();   // drain what the line left queued
        const double drained = std::chrono::duration<double>(Clock::now() - start).count();
        const uint64_t paints = view.paintCount() - paintsBefore;
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf("line speed        %ld baud (%.0f bytes/s offered)\n", baud, double(baud) / 10);
        std::printf("bytes written     %llu in %.2f s = %.0f bytes/s\n",
                    static_cast<unsigned long long>(written.load()), streamSeconds,
                    double(written) / streamSeconds);
        std::printf("paints            %llu = %.1f paints/s (%.2f blocks per paint)\n",
                    static_cast<unsigned long long>(paints), double(paints) / streamSeconds,
                    double(written) / kBlock / std::max<double>(1, double(paints)));
        std::printf("process CPU       %.2f s = %.0f %% of one core\n", cpu, 100 * cpu / drained);
        std::printf("worst queue lag   %.1f ms (drain after the stream: %.1f ms)\n",
                    double(worstLagUs) / 1000, (drained - streamSeconds) * 1000);
        QCoreApplication::quit();
    });
    const int result = app.exec();
    destroySession(window);
    return result;
}
