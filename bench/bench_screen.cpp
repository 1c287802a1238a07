// Throughput of the screen writer and the download line recogniser on console-like text.
// Run: build/bench/bench_screen
#include "download/download_lines.h"
#include "link/port_control.h"
#include "link/screen_output.h"
#include "session/session.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

Window benchWindow() { return reinterpret_cast<Window>(uintptr_t(0xBE00)); }

// A console log: lines of mixed length with CR LF, tabs, the odd high byte and download lines.
std::string consoleLog(size_t size)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> length(0, 120), letter(0x20, 0x7E), pick(0, 99);
    std::string log;
    while (log.size() < size) {
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            const int p = pick(random);
            log += p == 0 ? '\t' : p == 1 ? char(0xC4) : char(letter(random));
        }
        if (pick(random) < 5)
            log += "s:down_sector 00" + std::to_string(10 + pick(random));
        log += "\r\n";
    }
    log.resize(size);
    return log;
}

struct BenchSession {
    BenchSession()
    {
        initSession(benchWindow(), 1);
        Session& s = sessions[1];
        s.charWidth = 8;
        s.charHeight = 18;
    }
    ~BenchSession() { destroySession(benchWindow()); }
};

// Blocks of 128 bytes, as the receive thread hands them over.
void ScreenWrite(benchmark::State& state)
{
    BenchSession session;
    const std::string log = consoleLog(1 << 20);
    const auto* bytes = reinterpret_cast<const uint8_t*>(log.data());
    for (auto _ : state) {
        for (size_t at = 0; at < log.size(); at += 128)
            screenWrite(benchWindow(), bytes + at, 128);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(log.size()));
}
BENCHMARK(ScreenWrite)->Unit(benchmark::kMillisecond);

// The recogniser alone, in blocks of 128 bytes, acting on nothing it finds.
void ScanDownloadLines(benchmark::State& state)
{
    DownloadLineMatcher matcher;
    const std::string log = consoleLog(1 << 20);
    const auto* bytes = reinterpret_cast<const uint8_t*>(log.data());
    for (auto _ : state) {
        for (size_t at = 0; at < log.size(); at += 128) {
            size_t done = 0;
            while (done < 128) {
                DownloadEvent event;
                done += matcher.feed(bytes + at + done, 128 - done, event);
                benchmark::DoNotOptimize(event);
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(log.size()));
}
BENCHMARK(ScanDownloadLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
