// A session's log file: what the box said, line by line with the local time, and a line of
// its own for each port open and close and each transfer's start and end. The receive thread
// only hands its bytes over; a writer thread of the log's own decodes and writes them, so a
// slow disk never holds up the port.
#pragma once

#include "log/log_lines.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Milliseconds since the epoch; tests give a clock of their own.
using LogClock = int64_t (*)();
int64_t systemClockMs();

// How the box's bytes are decoded: the screen's code page (the program sets it at start).
struct LogDecoding {
    CodePage page = CodePage::Cp437;
    PairDecoder decode = nullptr;
};
void setLogDecoding(LogDecoding decoding);
LogDecoding logDecoding();

class SessionLog {
public:
    // More than this waiting for the disk is dropped (and the log says how much).
    static constexpr size_t kMostQueued = 4 << 20;

    // Opens `path` (emptied first when `replace`) and starts the writer. nullptr with the
    // reason in `error` when the file cannot be opened. `failed` is called once, on the
    // writer's thread, when a write fails: the log has then turned itself off.
    static std::unique_ptr<SessionLog> open(const std::string& path, bool replace,
                                            std::string* error, std::function<void()> failed = {},
                                            LogClock clock = systemClockMs);
    // Writes whatever is still queued (a box line begun is ended), then closes the file.
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // The box's bytes as received (any thread; never waits for the disk).
    void received(const uint8_t* bytes, size_t count);
    // A line of its own, "--- " and the text (any thread).
    void note(const std::string& text);

    const std::string& path() const { return path_; }
    // Why the log stopped writing; empty while it works.
    std::string failure() const;

private:
    struct Entry {
        int64_t ms = 0;
        bool isNote = false;
        std::string bytes;
    };

    SessionLog(std::string path, int fd, std::function<void()> failed, LogClock clock);
    void push(Entry entry);
    void writerLoop();
    // Turns a batch into text and writes it; false once writing has failed.
    bool write(std::vector<Entry>& batch, size_t dropped, bool ending);

    const std::string path_;
    const int fd_;
    const std::function<void()> failed_;
    const LogClock clock_;
    const LogDecoding decoding_;
    LogLineSplitter lines_;       // writer thread only

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> queue_;    // guarded by mutex_
    size_t queuedBytes_ = 0;      // guarded by mutex_
    size_t droppedBytes_ = 0;     // guarded by mutex_
    bool stopping_ = false;       // guarded by mutex_
    std::string failure_;         // guarded by mutex_
    std::thread writer_;
};
