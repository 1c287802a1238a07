// Image downloads over serial lines, timed: the program's own logic (ports, mode commands,
// image choice, sector senders) plays against the boxes on the far ends of the `--device`s
// (COM1, COM2, ... in order, all at once), with this file standing in for the GUI thread.
// Prints one JSON line: the wall time from the first announcement to the last sender's end,
// the CPU seconds the whole process used meanwhile, and each port's own time.
// Run by bench/run_download_bench.sh, which sets up emulated lines and the simulated boxes.
// Usage: download_link --device PATH --image FILE [--device PATH --image FILE ...]
//                      [--baud N] [--timeout SECONDS]
#include "link/file_selection.h"
#include "link/mode_command.h"
#include "link/commands.h"
#include "link/port_control.h"
#include "session/session.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::vector<std::string> devices;   // COM1, COM2, ... in order
    std::vector<std::string> images;
    uint32_t baud = 115200;
    int timeoutSeconds = 300;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A moment of the download: when it happened and how much CPU the process had used by then.
struct Mark {
    bool seen = false;
    Clock::time_point wall{};
    double cpu = 0;

    void take()
    {
        seen = true;
        wall = Clock::now();
        cpu = cpuSeconds();
    }
};

// What the bench sees of one port's download.
struct PortMarks {
    std::string image;
    Mark announced;
    Mark senderEnded;
    bool answered = false;      // the main thread has answered the announcement
    int imageOffered = 0;
    bool portLost = false;
};

// The GUI's side of the window interface, as little as downloads need: each box's
// announcement (608) and each sender's end (the window's hourglass going) are marked and
// handed to the main thread; the file dialog answers with the window's image. Cheap everywhere
// else, since the senders repaint from their own threads once per sector.
class BenchWindow final : public SilentWindowBackend {
public:
    void addPort(Window window, std::string image)
    {
        std::lock_guard lock(mutex_);
        ports_[window].image = std::move(image);
    }

    // The next port whose box has announced its download and which is not answered yet;
    // nullptr once every port is answered, lost or the deadline passed.
    Window nextAnnouncement(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        Window found = nullptr;
        changed_.wait_until(lock, deadline, [&] {
            bool waiting = false;
            for (auto& [window, marks] : ports_) {
                if (marks.answered || marks.portLost)
                    continue;
                waiting = true;
                if (marks.announced.seen) {
                    marks.answered = true;
                    found = window;
                    return true;
                }
            }
            return !waiting;
        });
        return found;
    }
    // Waits until every answered port's sender has ended; false when a port was lost or the
    // deadline passed first.
    bool waitForSenderEnds(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, deadline, [&] {
            if (anyLost())
                return true;
            for (const auto& [window, marks] : ports_)
                if (marks.answered && !marks.senderEnded.seen)
                    return false;
            return true;
        }) && !anyLost();
    }

    PortMarks marks(Window window) const
    {
        std::lock_guard lock(mutex_);
        return ports_.at(window);
    }
    int messageBoxes() const { std::lock_guard lock(mutex_); return messageBoxes_; }
    bool portLost() const { std::lock_guard lock(mutex_); return anyLost(); }

    void postCommand(Window window, int command, intptr_t) override
    {
        std::lock_guard lock(mutex_);
        const auto port = ports_.find(window);
        if (port == ports_.end())
            return;
        if (command == command::uploadImage && !port->second.announced.seen)
            port->second.announced.take();
        if (command == command::portLost)
            port->second.portLost = true;
        changed_.notify_all();
    }
    void setWindowBusy(Window window, bool busy) override
    {
        std::lock_guard lock(mutex_);
        const auto port = ports_.find(window);
        if (port == ports_.end())
            return;
        PortMarks& marks = port->second;
        if (!busy && marks.announced.seen && !marks.senderEnded.seen)
            marks.senderEnded.take();
        changed_.notify_all();
    }
    // Offered once: a second question means the image was refused (its size is invalid), and
    // answering it again would loop for ever.
    std::string askFileName(Window owner, const FileRequest&) override
    {
        std::lock_guard lock(mutex_);
        const auto port = ports_.find(owner);
        if (port == ports_.end())
            return {};
        return port->second.imageOffered++ == 0 ? port->second.image : std::string();
    }
    MessageAnswer messageBox(Window, std::string_view, std::string_view, MessageIcon,
                             MessageButtons buttons) override
    {
        std::lock_guard lock(mutex_);
        ++messageBoxes_;
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    }

private:
    bool anyLost() const
    {
        for (const auto& [window, marks] : ports_)
            if (marks.portLost)
                return true;
        return false;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Window, PortMarks> ports_;
    int messageBoxes_ = 0;
};

[[noreturn]] void usage(const char* complaint)
{
    std::fprintf(stderr,
                 "download_link: %s\nusage: download_link --device PATH --image FILE "
                 "[--device PATH --image FILE ...] [--baud N] [--timeout SECONDS]\n",
                 complaint);
    std::exit(2);
}

Options parseOptions(int argc, char* argv[])
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            usage(("missing value for " + name).c_str());
        const char* value = argv[++i];
        if (name == "--device")
            options.devices.push_back(value);
        else if (name == "--image")
            options.images.push_back(value);
        else if (name == "--baud")
            options.baud = uint32_t(std::strtoul(value, nullptr, 10));
        else if (name == "--timeout")
            options.timeoutSeconds = std::atoi(value);
        else
            usage(("unknown option " + name).c_str());
    }
    if (options.devices.empty() || options.devices.size() != options.images.size())
        usage("each --device needs its --image");
    if (options.devices.size() > 4)
        usage("at most four ports, COM1 to COM4");
    if (options.baud == 0 || options.timeoutSeconds <= 0)
        usage("--baud and --timeout must be above 0");
    return options;
}

// A settings file of its own that maps COM1.. to the devices, so no user's file is touched.
class SettingsFolder {
public:
    explicit SettingsFolder(const std::vector<std::string>& devices)
    {
        char pattern[] = "/tmp/kestrel-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder_ = pattern;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        std::ofstream ini(file());
        ini << "[Ports]\n";
        for (size_t i = 0; i < devices.size(); ++i)
            ini << "Com" << i + 1 << "=" << devices[i] << "\n";
    }
    ~SettingsFolder()
    {
        std::remove(file().c_str());
        rmdir(folder_.c_str());
    }

private:
    std::string file() const { return folder_ + "/kestrel.ini"; }
    std::string folder_;
};

long fileSize(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? long(file.tellg()) : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    const Options options = parseOptions(argc, argv);
    std::vector<long> imageBytes;
    for (const std::string& image : options.images) {
        imageBytes.push_back(fileSize(image));
        if (imageBytes.back() <= 0)
            usage("an image cannot be read or is empty");
    }
    SettingsFolder settings(options.devices);
    BenchWindow view;
    installWindowBackend(&view);

    const int portCount = int(options.devices.size());
    std::vector<Window> windows;
    bool opened = true;
    for (int port = 1; port <= portCount; ++port) {
        const Window window = reinterpret_cast<Window>(uintptr_t(0xD0A0 + port));
        windows.push_back(window);
        view.addPort(window, options.images[size_t(port - 1)]);
        initSession(window, port);
        sessions[port].baudRate = options.baud;
        if (openPort(window) != 1) {
            std::fprintf(stderr, "download_link: cannot open COM%d: %s\n", port,
                         sessions[port].openFailure.c_str());
            opened = false;
        }
    }

    // The main thread plays the GUI: it starts every download and answers each announcement
    // as it comes, while the other ports go on.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool ended = opened;
    for (const Window window : windows)
        ended = ended && sendModeCommand(window, 0) == 1;
    for (int answered = 0; ended && answered < portCount; ++answered) {
        const Window window = view.nextAnnouncement(deadline);
        if (window == nullptr) {
            ended = false;
            break;
        }
        handleUploadCommand(window);
    }
    // The hourglass goes as each sender's last act; closePort below joins the threads.
    ended = ended && view.waitForSenderEnds(deadline);
    std::vector<int> sectorsSent;
    for (int port = 1; port <= portCount; ++port) {
        sectorsSent.push_back(sessions[port].sectorsSent.load());
        closePort(windows[size_t(port - 1)]);
        ended = ended && sessions[port].senderThreadIdA.load() == 0
                && sessions[port].transferActive.load() == 0;
        destroySession(windows[size_t(port - 1)]);
    }
    installWindowBackend(nullptr);

    // The whole run: from the first announcement to the last sender's end.
    Mark first, last;
    std::string ports;
    for (int i = 0; i < portCount; ++i) {
        const PortMarks marks = view.marks(windows[size_t(i)]);
        if (!first.seen || marks.announced.wall < first.wall)
            first = marks.announced;
        if (!last.seen || marks.senderEnded.wall > last.wall)
            last = marks.senderEnded;
        const double elapsed =
            ended ? std::chrono::duration<double>(marks.senderEnded.wall - marks.announced.wall).count()
                  : 0.0;
        char port[160];
        std::snprintf(port, sizeof port, "%s{\"port\":%d,\"image_bytes\":%ld,\"sectors_sent\":%d,"
                      "\"elapsed_s\":%.6f}", i == 0 ? "" : ",", i + 1, imageBytes[size_t(i)],
                      sectorsSent[size_t(i)], elapsed);
        ports += port;
    }
    const double elapsed =
        ended ? std::chrono::duration<double>(last.wall - first.wall).count() : 0.0;
    const double cpu = ended ? last.cpu - first.cpu : 0.0;
    std::printf("{\"baud\":%u,\"image_bytes\":%ld,\"sectors_sent\":%d,\"ended\":%s,"
                "\"port_lost\":%s,\"message_boxes\":%d,\"elapsed_s\":%.6f,\"cpu_s\":%.4f,"
                "\"cpu_percent\":%.3f,\"ports\":[%s]}\n",
                unsigned(options.baud), imageBytes[0], sectorsSent[0], ended ? "true" : "false",
                view.portLost() ? "true" : "false", view.messageBoxes(), elapsed, cpu,
                elapsed > 0 ? 100.0 * cpu / elapsed : 0.0, ports.c_str());
    return ended ? 0 : 1;
}
