// CPU cost of an open, idle port: the receive thread must sleep, not poll.
// Run: build/bench/idle_port [seconds]   (default 10)
#include "link/port_control.h"
#include "session/session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns the CPU seconds the whole process has used, user plus system, across all its threads;
// the difference between two calls is the CPU spent in between, including the port's receive
// thread.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    int master = -1, slave = -1;
    char name[128] = {};
    // A pseudo-terminal stands in for the serial line, and nothing ever writes to its master side,
    // so the port opened on the slave's name stays idle.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    char folder[] = "/tmp/kestrel-idle-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("XDG_CONFIG_HOME", folder, 1);
    std::ofstream(std::string(folder) + "/kestrel.ini") << "[Ports]\nCom1=" << name << "\n";

    const Window window = reinterpret_cast<Window>(uintptr_t(0x1D1E));
    initSession(window, 1);
    if (openPort(window) != 1) {
        std::fprintf(stderr, "open failed: %s\n", sessions[1].openFailure.c_str());
        return 1;
    }
    // Sampling starts only after openPort succeeds, so the cost of opening is left out, and the
    // sleeping main thread adds almost nothing to what is counted.
    const double before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = cpuSeconds() - before;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    closePort(window);
    destroySession(window);
    std::remove((std::string(folder) + "/kestrel.ini").c_str());
    rmdir(folder);
    // For example, 0.050 s of CPU over 10.0 s prints 0.500% of one core.
    std::printf("idle open port: %.3f s CPU over %.1f s (%.3f%% of one core)\n", used, wall,
                100.0 * used / wall);
    return 0;
}
