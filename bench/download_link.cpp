// One image download over a serial line, timed: the program's own logic (port, mode command,
// image choice, sector sender) plays against the box on the far end of `--device`, with this
// file standing in for the GUI thread. Prints one JSON line: the wall time from the box's
// announcement to the sender's end, and the CPU seconds the whole process used meanwhile.
// Run by bench/run_download_bench.sh, which sets up an emulated line and the simulated box.
// Usage: download_link --device PATH --image FILE [--baud N] [--timeout SECONDS]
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
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string device;
    std::string image;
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

// The GUI's side of the window interface, as little as a download needs: the box's
// announcement (608) and the sender's end (the window's hourglass going) are marked and
// handed to the main thread; the file dialog answers with the image. Cheap everywhere else,
// since the sender repaints from its own thread once per sector.
class BenchWindow final : public SilentWindowBackend {
public:
    explicit BenchWindow(std::string image) : image_(std::move(image)) {}

    // Each waits until its moment is marked; false when the port was lost or the deadline
    // passed first.
    bool waitForAnnouncement(Clock::time_point deadline) { return waitFor(announced_, deadline); }
    bool waitForSenderEnd(Clock::time_point deadline) { return waitFor(senderEnded_, deadline); }

    Mark announced() const { std::lock_guard lock(mutex_); return announced_; }
    Mark senderEnded() const { std::lock_guard lock(mutex_); return senderEnded_; }
    int messageBoxes() const { std::lock_guard lock(mutex_); return messageBoxes_; }
    bool portLost() const { std::lock_guard lock(mutex_); return portLost_; }

    void postCommand(Window, int command, intptr_t) override
    {
        std::lock_guard lock(mutex_);
        if (command == command::uploadImage && !announced_.seen)
            announced_.take();
        if (command == command::portLost)
            portLost_ = true;
        changed_.notify_all();
    }
    void setWindowBusy(Window, bool busy) override
    {
        std::lock_guard lock(mutex_);
        if (!busy && announced_.seen && !senderEnded_.seen)
            senderEnded_.take();
        changed_.notify_all();
    }
    // Offered once: a second question means the image was refused (its size is invalid), and
    // answering it again would loop for ever.
    std::string askFileName(Window, const FileRequest&) override
    {
        std::lock_guard lock(mutex_);
        return imageOffered_++ == 0 ? image_ : std::string();
    }
    MessageAnswer messageBox(Window, std::string_view, std::string_view, MessageIcon,
                             MessageButtons buttons) override
    {
        std::lock_guard lock(mutex_);
        ++messageBoxes_;
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    }


private:
    bool waitFor(const Mark& moment, Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline, [&] { return moment.seen || portLost_; });
        return moment.seen;
    }

    const std::string image_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Mark announced_;
    Mark senderEnded_;
    int messageBoxes_ = 0;
    int imageOffered_ = 0;
    bool portLost_ = false;
};

[[noreturn]] void usage(const char* complaint)
{
    std::fprintf(stderr,
                 "download_link: %s\nusage: download_link --device PATH --image FILE "
                 "[--baud N] [--timeout SECONDS]\n",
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
            options.device = value;
        else if (name == "--image")
            options.image = value;
        else if (name == "--baud")
            options.baud = uint32_t(std::strtoul(value, nullptr, 10));
        else if (name == "--timeout")
            options.timeoutSeconds = std::atoi(value);
        else
            usage(("unknown option " + name).c_str());
    }
    if (options.device.empty() || options.image.empty())
        usage("--device and --image are required");
    if (options.baud == 0 || options.timeoutSeconds <= 0)
        usage("--baud and --timeout must be above 0");
    return options;
}

// A settings file of its own that maps COM1 to the device, so no user's file is touched.
class SettingsFolder {
public:
    explicit SettingsFolder(const std::string& device)
    {
        char pattern[] = "/tmp/kestrel-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder_ = pattern;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        std::ofstream(file()) << "[Ports]\nCom1=" << device << "\n";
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
    const long imageBytes = fileSize(options.image);
    if (imageBytes <= 0)
        usage("the image cannot be read or is empty");
    SettingsFolder settings(options.device);
    BenchWindow view(options.image);
    installWindowBackend(&view);

    const Window window = reinterpret_cast<Window>(uintptr_t(0xD0A1));
    initSession(window, 1);
    sessions[1].baudRate = options.baud;
    if (openPort(window) != 1) {
        std::fprintf(stderr, "download_link: cannot open the port: %s\n",
                     sessions[1].openFailure.c_str());
        destroySession(window);
        installWindowBackend(nullptr);
        return 1;
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool ended = false;
    if (sendModeCommand(window, 0) == 1 && view.waitForAnnouncement(deadline)) {
        handleUploadCommand(window);
        // Without a sender (the image was refused) there is nothing to wait for.
        const bool started = sessions[1].senderThreadIdA.load() != 0
                             || sessions[1].transferActive.load() == 1
                             || view.senderEnded().seen;
        // The hourglass goes as the sender's last act; closePort below joins the thread.
        ended = started && view.waitForSenderEnd(deadline);
    }
    const int sectorsSent = sessions[1].sectorsSent.load();
    closePort(window);
    ended = ended && sessions[1].senderThreadIdA.load() == 0
            && sessions[1].transferActive.load() == 0;
    destroySession(window);
    installWindowBackend(nullptr);

    const Mark start = view.announced();
    const Mark end = view.senderEnded();
    const double elapsed =
        ended ? std::chrono::duration<double>(end.wall - start.wall).count() : 0.0;
    const double cpu = ended ? end.cpu - start.cpu : 0.0;
    std::printf("{\"baud\":%u,\"image_bytes\":%ld,\"sectors_sent\":%d,\"ended\":%s,"
                "\"port_lost\":%s,\"message_boxes\":%d,\"elapsed_s\":%.6f,\"cpu_s\":%.4f,"
                "\"cpu_percent\":%.3f}\n",
                unsigned(options.baud), imageBytes, sectorsSent, ended ? "true" : "false",
                view.portLost() ? "true" : "false", view.messageBoxes(), elapsed, cpu,
                elapsed > 0 ? 100.0 * cpu / elapsed : 0.0);
    return ended ? 0 : 1;
}
