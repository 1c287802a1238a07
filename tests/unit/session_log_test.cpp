// The session log alone: the box's output cut into lines, the timestamps from a clock the test
// gives, the notes in their place, and a log that cannot be written turning itself off.
#include "log/log_lines.h"
#include "log/session_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Feeds text as one read stamped now and returns each finished line, then any unfinished one
// marked "(partial) ", so one vector shows both.
std::vector<std::string> linesOf(const std::string& text, int64_t now = 0)
{
    LogLineSplitter splitter;
    std::vector<LogLineSplitter::Line> lines;
    splitter.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), now, lines);
    std::vector<std::string> bytes;
    for (const auto& line : lines)
        bytes.push_back(line.bytes);
    LogLineSplitter::Line partial;
    // takePartial hands over the line still waiting for its end, if there is one, so nothing fed
    // is missing from the result.
    if (splitter.takePartial(partial))
        bytes.push_back("(partial) " + partial.bytes);
    return bytes;
}

TEST(LogLines, EachLineEndEndsOneLine)
{
    using Lines = std::vector<std::string>;
    const struct {
        const char* name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"CR LF", "boot\r\nready\r\n", {"boot", "ready"}},
        {"LF alone", "boot\nready\n", {"boot", "ready"}},
        {"CR alone", "boot\rready\r", {"boot", "ready"}},
        {"LF CR", "boot\n\rready\n\r", {"boot", "ready"}},
        {"empty lines stay", "a\r\n\r\nb\n\n", {"a", "", "b", ""}},
        {"an unended line is partial", "a\r\nbo", {"a", "(partial) bo"}},
        {"NUL and BEL dropped", std::string("b\0o\ao\r\n", 7), {"boo"}},
        {"backspace takes back", "lx\bs -l\r\n", {"ls -l"}},
        {"tab kept", "a\tb\r\n", {"a\tb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.bytes), c.lines);
    }

    // A box that never ends its line does not grow one without end.
    const std::vector<std::string> long_ = linesOf(std::string(LogLineSplitter::kLongestLine + 5, 'x'));
    // kLongestLine + 5 bytes with no line end come out as one full line of exactly kLongestLine
    // bytes and a partial of the 5 left over.
    ASSERT_EQ(long_.size(), 2u);
    EXPECT_EQ(long_[0].size(), LogLineSplitter::kLongestLine);
    EXPECT_EQ(long_[1], "(partial) xxxxx");
}

TEST(LogLines, ALineCarriesTheTimeItsFirstByteCame)
{
    LogLineSplitter splitter;
    std::vector<LogLineSplitter::Line> lines;
    const auto feed = [&](const std::string& text, int64_t now) {
        splitter.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), now, lines);
    };
    feed("boo", 100);
    // The CR ends "boot" here, but the line keeps 100 from its first byte, not 200 from its end.
    feed("t\r", 200);
    feed("\nok\r\n", 300);   // the LF completes the CR of the read before
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].bytes, "boot");
    EXPECT_EQ(lines[0].startMs, 100);
    EXPECT_EQ(lines[1].bytes, "ok");
    // "ok" takes 300, the time of the read its first byte came in, although that read began with
    // the LF.
    EXPECT_EQ(lines[1].startMs, 300);

    // A line taken before a note goes on as a new one; its line end makes no empty line.
    lines.clear();
    feed("half", 400);
    LogLineSplitter::Line partial;
    ASSERT_TRUE(splitter.takePartial(partial));
    EXPECT_EQ(partial.bytes, "half");
    // After "half" was taken, the CR LF only closes it: no empty line is made, and "next" is the
    // only line.
    feed("\r\nnext\r\n", 500);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].bytes, "next");
}

// Gives a character for one lead and trail pair only and 0 for any other pair; the cases below
// show a pair becomes one character only under Cp949.
char32_t fakePair(uint8_t lead, uint8_t trail)
{
    return lead == 0xB0 && trail == 0xA1 ? U'\uAC00' : 0;   // GA
}

TEST(LogLines, TextIsDecodedAsTheScreenShowsIt)
{
    // Under Cp949 a lead byte with no trail after it falls back to its Cp437 picture, and under
    // Cp437 the same pair stays two cells.
    const struct {
        const char* name;
        std::string bytes;
        CodePage page;
        std::string text;
    } cases[] = {
        {"plain", "boot> ", CodePage::Cp437, "boot> "},
        {"code page 437 graphics", "\xB0\xDB", CodePage::Cp437, "\u2591\u2588"},
        {"control bytes as pictures", "\x1b[0m", CodePage::Cp437, "\u2190[0m"},
        {"a Hangul pair", "\xB0\xA1!", CodePage::Cp949, "\uAC00!"},
        {"a lone lead byte", "\xB0", CodePage::Cp949, "\u2591"},
        {"a pair under 437 stays two cells", "\xB0\xA1", CodePage::Cp437, "\u2591\u00ED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeBoxText(c.bytes, c.page, fakePair), c.text);
    }
}

// The local time, in UTC for the test.
class UtcZone : public ::testing::Test {
protected:
    // TZ is saved so TearDown can put it back; tzset makes the C library's local-time functions
    // read the new zone, which setenv alone does not.
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        hadZone_ = zone != nullptr;
        if (hadZone_)
            previous_ = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        // A TZ that was unset before is removed again rather than left as UTC for later tests.
        if (hadZone_)
            setenv("TZ", previous_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string previous_;
};

using LogTimestamp = UtcZone;

TEST_F(LogTimestamp, LocalTimeToTheMillisecond)
{
    EXPECT_EQ(logTimestamp(localTimeOf(1797150000000)), "[2026-12-13 08:20:00.000] ");
    EXPECT_EQ(logTimestamp(localTimeOf(1797150001999)), "[2026-12-13 08:20:01.999] ");
    EXPECT_EQ(logTimestamp(localTimeOf(0)), "[1970-01-01 00:00:00.000] ");
    // -1 ms shows as .999 of the second before, so the time is floored to whole seconds, not cut
    // toward zero.
    EXPECT_EQ(logTimestamp(localTimeOf(-1)), "[1969-12-31 23:59:59.999] ");
}

std::atomic<int64_t> clockNow{0};
// Each reading returns the current value and moves the clock 250 ms on, so successive stamps in
// one log are 250 ms apart.
int64_t testClock() { return clockNow.fetch_add(250); }

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SessionLogFile : public UtcZone {
protected:
    void SetUp() override
    {
        UtcZone::SetUp();
        char pattern[] = "/tmp/kestrel-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/Com1.log";
        // Every test starts the shared clock at the same instant, so the expected stamps do not
        // depend on test order.
        clockNow = 1797150000000;
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        UtcZone::TearDown();
    }
    std::string folder;
    std::string path;
};

TEST_F(SessionLogFile, LinesNotesAndTimesInOrder)
{
    std::string error;
    // The empty callback means no failure callback; testClock gives every stamp.
    auto log = SessionLog::open(path, true, &error, {}, testClock);
    ASSERT_NE(log, nullptr) << error;
    const auto received = [&](const std::string& bytes) {
        log->received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    log->note("Com1 opened: /dev/ttyUSB0 at 115200 baud");   // 08:20:00.000
    received("boot> he");                                     // .250
    // This read finishes "boot> hello", which keeps .250 from its first byte, adds "loader 1.2" at
    // .500 and leaves "wai" waiting.
    received("llo\r\nloader 1.2\r\nwai");                     // .500
    // The note first writes the waiting "wai" as a line of its own, keeping its .500 stamp, so box
    // text and notes stay in the order they came; "ting" then starts a new line.
    log->note("Com1: download of a.img started, 4,096 bytes"); // .750
    received("ting\r\n");                                     // 01.000
    log.reset();   // the part line still waiting is written too: nothing is lost at the end
    EXPECT_EQ(contents(path),
              "[2026-12-13 08:20:00.000] --- Com1 opened: /dev/ttyUSB0 at 115200 baud\n"
              "[2026-12-13 08:20:00.250] boot> hello\n"
              "[2026-12-13 08:20:00.500] loader 1.2\n"
              "[2026-12-13 08:20:00.500] wai\n"
              "[2026-12-13 08:20:00.750] --- Com1: download of a.img started, 4,096 bytes\n"
              "[2026-12-13 08:20:01.000] ting\n");

    // Opened again without `replace`, it goes on at the end; with it, it starts empty.
    log = SessionLog::open(path, false, &error, {}, testClock);
    ASSERT_NE(log, nullptr) << error;
    received("unended");
    log.reset();
    // The .250 stamp shows the clock went on from the first log: one reading per note and per
    // received call, with none taken by that close or this open.
    EXPECT_TRUE(contents(path).ends_with("ting\n[2026-12-13 08:20:01.250] unended\n"));
    log = SessionLog::open(path, true, &error, {}, testClock);
    log.reset();
    // With replace the file is truncated at open even when nothing is written afterwards.
    EXPECT_EQ(contents(path), "");
}

TEST_F(SessionLogFile, AFileThatCannotBeOpenedSaysWhy)
{
    std::string error;
    EXPECT_EQ(SessionLog::open(folder + "/missing/Com1.log", false, &error), nullptr);
    // The message is the path, a colon and the system's error text.
    EXPECT_EQ(error, folder + "/missing/Com1.log: No such file or directory");
    // A folder gives no log, with the same form of message.
    EXPECT_EQ(SessionLog::open(folder, false, &error), nullptr);
    EXPECT_EQ(error, folder + ": Is a directory");
}

// The disk refuses more (here: a file size limit in a child process): the log says so once,
// through its callback, keeps the reason and takes nothing more.
TEST_F(SessionLogFile, AWriteThatFailsTurnsTheLogOff)
{
    // stdio buffers are flushed before fork so text buffered in the parent is not written twice,
    // once by each process.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing
        // the child, so the log sees the failure.
        std::signal(SIGXFSZ, SIG_IGN);
        // A 64-byte limit, which the 100-byte line below goes past.
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::mutex mutex;
        std::condition_variable called;
        int calls = 0;
        std::string error;
        // The test waits for the callback through the condition variable, with a 20 s bound,
        // rather than assuming it has run when note returns; calls is guarded by the mutex for
        // that reason.
        auto log = SessionLog::open(path, true, &error, [&] {
            std::lock_guard lock(mutex);
            ++calls;
            called.notify_all();
        }, testClock);
        // Each check in the child exits with its own code, 10 to 13, so the parent's status tells
        // which one failed; _exit skips the exit handlers the child inherited.
        if (!log)
            _exit(10);
        const std::string line(100, 'x');
        log->received(reinterpret_cast<const uint8_t*>(line.data()), line.size());
        // As in the test above, the note writes the waiting 100 bytes ahead of itself, which goes
        // past the limit.
        log->note("first");
        {
            std::unique_lock lock(mutex);
            if (!called.wait_for(lock, std::chrono::seconds(20), [&] { return calls > 0; }))
                _exit(11);
        }
        // failure() keeps the reason in the same "path: error text" form that open uses.
        if (log->failure() != path + ": File too large")
            _exit(12);
        log->note("more");   // taken no more: no second call
        log.reset();
        _exit(calls == 1 ? 0 : 13);
    }
    int status = 0;
    // The parent only needs the child to have ended normally with status 0.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
