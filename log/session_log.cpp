/*
 * Queues the box's bytes and note lines from any thread under mutex_ and hands them to one writer
 * thread. That thread takes the whole queue at once, turns it into timestamped text through
 * LogLineSplitter and decodeBoxText, and appends it with one appendToFile call. A failed write
 * records failure_, empties the queue and ends the writer. The destructor sets stopping_ so that
 * the last batch also ends any unfinished line.
 */
#include "log/session_log.h"

#include "platform/files.h"

#include <atomic>
#include <chrono>

namespace {

// This is process-wide decoding that each SessionLog copies once when it is constructed, so a
// later setLogDecoding does not change a log already open.
std::atomic<CodePage> decodingPage{CodePage::Cp437};
std::atomic<PairDecoder> decodingPairs{nullptr};

} // namespace

int64_t systemClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void setLogDecoding(LogDecoding decoding)
{
    decodingPage = decoding.page;
    decodingPairs = decoding.decode;
}

LogDecoding logDecoding() { return {decodingPage.load(), decodingPairs.load()}; }

std::unique_ptr<SessionLog> SessionLog::open(const std::string& path, bool replace,
                                             std::string* error, std::function<void()> failed,
                                             LogClock clock)
{
    int openError = 0;
    const int fd = openLogFile(path, replace, &openError);
    if (fd < 0) {
        if (error)
            *error = path + ": " + systemErrorText(openError);
        return nullptr;
    }
    return std::unique_ptr<SessionLog>(new SessionLog(path, fd, std::move(failed), clock));
}

SessionLog::SessionLog(std::string path, int fd, std::function<void()> failed, LogClock clock)
    : path_(std::move(path)), fd_(fd), failed_(std::move(failed)), clock_(clock),
      decoding_(logDecoding())
{
    writer_ = std::thread([this] { writerLoop(); });
}

SessionLog::~SessionLog()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The writer is joined before the descriptor closes, so its final write still has fd_.
    writer_.join();
    closeFile(fd_);
}

void SessionLog::push(Entry entry)
{
    {
        std::lock_guard lock(mutex_);
        // After a failure every entry is discarded.
        if (!failure_.empty())
            return;
        // Notes are queued even past kMostQueued, while box bytes beyond it are only counted. With
        // 4 MiB waiting, a further 100-byte chunk adds 100 to droppedBytes_.
        if (queuedBytes_ + entry.bytes.size() > kMostQueued && !entry.isNote) {
            droppedBytes_ += entry.bytes.size();
            return;
        }
        queuedBytes_ += entry.bytes.size();
        queue_.push_back(std::move(entry));
    }
    wake_.notify_one();
}

void SessionLog::received(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    // The time is taken here on the receiving thread, so each line keeps its arrival time however
    // late the writer runs.
    push({clock_(), false, std::string(reinterpret_cast<const char*>(bytes), count)});
}

void SessionLog::note(const std::string& text) { push({clock_(), true, text}); }

std::string SessionLog::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

bool SessionLog::write(std::vector<Entry>& batch, size_t dropped, bool ending)
{
    std::string text;
    const auto addLine = [&](int64_t ms, const std::string& line) {
        text += logTimestamp(localTimeOf(ms));
        text += line;
        text += '\n';
    };
    const auto addPartial = [&] {
        LogLineSplitter::Line partial;
        if (lines_.takePartial(partial))
            addLine(partial.startMs, decodeBoxText(partial.bytes, decoding_.page, decoding_.decode));
    };
    std::vector<LogLineSplitter::Line> done;
    for (Entry& entry : batch) {
        if (entry.isNote) {
            addPartial();   // the box's line begun so far goes first: the order stays true
            addLine(entry.ms, "--- " + entry.bytes);
            continue;
        }
        done.clear();
        lines_.feed(reinterpret_cast<const uint8_t*>(entry.bytes.data()), entry.bytes.size(),
                    entry.ms, done);
        for (const LogLineSplitter::Line& line : done)
            addLine(line.startMs, decodeBoxText(line.bytes, decoding_.page, decoding_.decode));
    }
    // The report of dropped bytes is stamped with the writing time and follows any pending partial
    // line.
    if (dropped > 0) {
        addPartial();
        addLine(clock_(), "--- " + std::to_string(dropped) +
                              " bytes of the box's output are not in the log: the disk did not "
                              "keep up");
    }
    if (ending)
        addPartial();
    int error = 0;
    // Everything gathered goes out in one appendToFile, and an empty batch writes nothing and
    // counts as success.
    if (text.empty() || appendToFile(fd_, text.data(), text.size(), &error))
        return true;
    {
        std::lock_guard lock(mutex_);
        failure_ = path_ + ": " + systemErrorText(error);
        queue_.clear();
        queuedBytes_ = 0;
    }
    // The callback is called without mutex_ held, on the writer thread.
    if (failed_)
        failed_();
    return false;
}

void SessionLog::writerLoop()
{
    for (;;) {
        std::vector<Entry> batch;
        size_t dropped = 0;
        bool ending = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty() || droppedBytes_ > 0; });
            // The queue is swapped out so that decoding and disk writes happen without the lock,
            // and received() never waits on them.
            batch.swap(queue_);
            queuedBytes_ = 0;
            dropped = droppedBytes_;
            droppedBytes_ = 0;
            ending = stopping_;
        }
        // The writer ends on a failed write or after the batch it took while stopping.
        if (!write(batch, dropped, ending) || ending)
            return;
    }
}
