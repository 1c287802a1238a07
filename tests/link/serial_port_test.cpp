// The serial device layer on real pseudo-terminals: the test plays the box on the master side,
// and the slave is opened again by its path through serialOpen, as the program opens a port.
#include "platform/line_errors.h"
#include "platform/serial_port.h"
#include "platform/serial_termios.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(openpty(&master, &peerSlave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
        char name[128] = {};
        ASSERT_EQ(ttyname_r(peerSlave, name, sizeof name), 0);
        path = name;
    }

    void TearDown() override
    {
        serialClose(port);
        closeMaster();
        if (peerSlave >= 0)
            close(peerSlave);
    }

    // Opens the slave as the program does, in raw 115200 8N1.
    void openPort()
    {
        std::string reason;
        port = serialOpen(path, &reason);
        ASSERT_GE(port, 0) << reason;
        ASSERT_TRUE(serialApply(port, LineSettings{}));
    }

    void closeMaster()
    {
        if (master >= 0)
            close(master);
        master = -1;
    }

    void boxSends(const std::string& text)
    {
        ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size()));
    }

    // Collects `count` bytes from the port, sleeping in serialWaitInput between reads.
    std::string receive(size_t count)
    {
        std::string got;
        while (got.size() < count) {
            int error = 0;
            if (serialWaitInput(port, -1, &error) != SerialWait::Input)
                break;
            uint8_t buffer[128];
            const long n = serialRead(port, buffer, sizeof buffer, &error);
            if (n < 0)
                break;
            got.append(reinterpret_cast<const char*>(buffer), size_t(n));
        }
        return got;
    }

    termios portAttributes() const
    {
        termios t{};
        EXPECT_EQ(tcgetattr(port, &t), 0);
        return t;
    }

    int master = -1;
    int peerSlave = -1;   // keeps the pair alive and shows the terminal as others see it
    int port = -1;
    std::string path;
};

// ---- open and close ----

TEST_F(SerialPortTest, DeviceHeldByThisProcessIsBusyByAnyPath)
{
    openPort();
    const std::string busy = ": Device or resource busy";

    std::string reason;
    EXPECT_EQ(serialOpen(path, &reason), -1);
    EXPECT_EQ(reason, path + busy);

    // A second name for the same device is caught too.
    const auto link = std::filesystem::temp_directory_path()
        / ("kestrel-serial-link-" + std::to_string(getpid()));
    std::filesystem::remove(link);
    std::filesystem::create_symlink(path, link);
    reason.clear();
    EXPECT_EQ(serialOpen(link.string(), &reason), -1);
    EXPECT_EQ(reason, link.string() + busy);
    std::filesystem::remove(link);

    // The refused opens left the first one working.
    boxSends("still here");
    EXPECT_EQ(receive(10), "still here");

    serialClose(port);
    port = serialOpen(path, &reason);
    EXPECT_GE(port, 0) << reason;
}

TEST_F(SerialPortTest, DeviceLockedByAnotherProgramIsBusy)
{
    // flock belongs to the open file description, so this descriptor acts as another program.
    const int other = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

    std::string reason;
    EXPECT_EQ(serialOpen(path, &reason), -1);
    EXPECT_EQ(reason, path + ": Device or resource busy");

    close(other);
    port = serialOpen(path, &reason);
    EXPECT_GE(port, 0) << reason;
}

// The errno another, unprivileged program gets when it opens `path` (0: it got the device).
// Root passes TIOCEXCL by, so as root the child becomes nobody first.
int errorOfAnotherProgramOpening(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(255);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd < 0 ? errno : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SerialPortTest, ClosedDeviceIsFreeForOtherProgramsAgain)
{
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(errorOfAnotherProgramOpening(path), 0);
    openPort();
    EXPECT_EQ(errorOfAnotherProgramOpening(path), EBUSY);
    // The terminal outlives the port here (the box side keeps it), and so would its
    // exclusive mark if close left it set.
    serialClose(port);
    port = -1;
    EXPECT_EQ(errorOfAnotherProgramOpening(path), 0);
}

TEST(SerialOpen, MissingDeviceNamesThePath)
{
    const std::string missing = "/dev/kestrel-no-such-port";
    std::string reason;
    int error = 0;
    EXPECT_EQ(serialOpen(missing, &reason, &error), -1);
    EXPECT_EQ(reason, missing + ": " + std::strerror(ENOENT));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(SerialPortTest, CloseRestoresTheTerminalAsFound)
{
    termios before{};
    ASSERT_EQ(tcgetattr(peerSlave, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    cfsetspeed(&before, B9600);
    ASSERT_EQ(tcsetattr(peerSlave, TCSANOW, &before), 0);

    openPort();
    const termios raw = portAttributes();
    ASSERT_EQ(cfgetospeed(&raw), speed_t(B115200));
    ASSERT_FALSE(raw.c_lflag & ICANON);
    serialClose(port);
    port = -1;

    termios after{};
    ASSERT_EQ(tcgetattr(peerSlave, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), speed_t(B9600));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
}

TEST_F(SerialPortTest, SecondCloseLeavesAReusedDescriptorNumberAlone)
{
    openPort();
    const int number = port;
    serialClose(port);
    port = -1;

    // The number now belongs to another file, as Linux hands it out again at once.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(dup2(pipeEnds[0], number), number);
    serialClose(number);
    serialClose(-1);
    EXPECT_NE(fcntl(number, F_GETFD), -1);

    close(number);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// ---- line settings ----

struct SettingsCase {
    LineSettings settings;
    speed_t speed;
    tcflag_t lineFlags;   // PARODD, CMSPAR, CSTOPB, CRTSCTS as they must read back
    tcflag_t inputFlow;   // IXON, IXOFF
};

TEST_F(SerialPortTest, ApplyPutsEverySettingOnTheDevice)
{
    const SettingsCase cases[] = {
        {{115200, 8, 0, 0, 0}, B115200, 0, 0},
        {{38400, 8, 1, 0, 0}, B38400, PARODD, 0},
        {{57600, 8, 2, 0, 0}, B57600, 0, 0},
        {{230400, 8, 3, 0, 0}, B230400, CMSPAR | PARODD, 0},
        {{9600, 8, 4, 0, 0}, B9600, CMSPAR, 0},
        {{19200, 8, 0, 1, 0}, B19200, CSTOPB, 0},
        {{921600, 8, 0, 2, 2}, B921600, CSTOPB | CRTSCTS, 0},
        {{115200, 8, 0, 0, 4}, B115200, 0, IXON | IXOFF},
        {{460800, 8, 2, 2, 7}, B460800, CSTOPB | CRTSCTS, IXON | IXOFF},
    };
    openPort();
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.settings.baudRate << " parity " << int(c.settings.parity)
                                        << " stop " << int(c.settings.stopBits) << " flow "
                                        << int(c.settings.flowControl));
        ASSERT_TRUE(serialApply(port, c.settings));
        const termios t = portAttributes();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB | CRTSCTS), c.lineFlags);
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), c.inputFlow);
        if (c.inputFlow) {
            EXPECT_EQ(t.c_cc[VSTART], 0x11);
            EXPECT_EQ(t.c_cc[VSTOP], 0x13);
        }
        // Raw: no line editing, no echo, no output processing, no parity check; reads never wait.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_iflag & (INPCK | ISTRIP | ICRNL), 0u);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
    }
}

// A pseudo-terminal always reads back eight bits without parity, so the size and the
// parity enable are checked on the attributes before they reach the device.
TEST(LineSettingsToTermios, SizeAndParityBits)
{
    const struct {
        uint8_t byteSize;
        uint8_t parity;
        tcflag_t flags;
    } cases[] = {
        {5, 0, CS5},
        {6, 0, CS6},
        {7, 2, CS7 | PARENB},
        {8, 0, CS8},
        {8, 1, CS8 | PARENB | PARODD},
        {8, 2, CS8 | PARENB},
        {7, 3, CS7 | PARENB | CMSPAR | PARODD},
        {8, 4, CS8 | PARENB | CMSPAR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << int(c.byteSize) << " parity " << int(c.parity));
        termios t{};
        t.c_cflag = PARENB | PARODD | CMSPAR | CS7;   // leftovers of an earlier setting
        t.c_iflag = INPCK | IXANY;
        LineSettings settings;
        settings.byteSize = c.byteSize;
        settings.parity = c.parity;
        ASSERT_TRUE(lineSettingsToTermios(settings, &t));
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR), c.flags);
        EXPECT_EQ(t.c_iflag & (INPCK | IXANY), 0u);
    }
}

TEST_F(SerialPortTest, ApplyRefusesSettingsWithoutTermiosFormAndLeavesTheDevice)
{
    openPort();
    LineSettings odd;
    odd.baudRate = 57600;
    odd.parity = 1;
    ASSERT_TRUE(serialApply(port, odd));
    const termios before = portAttributes();

    LineSettings cases[6];
    cases[0].byteSize = 9;
    cases[1].byteSize = 4;
    cases[2].parity = 7;
    cases[3].stopBits = 3;
    cases[4].baudRate = 12345;
    cases[5].baudRate = 0;
    for (const LineSettings& bad : cases) {
        SCOPED_TRACE(testing::Message() << bad.baudRate << " size " << int(bad.byteSize) << " parity "
                                        << int(bad.parity) << " stop " << int(bad.stopBits));
        EXPECT_FALSE(serialApply(port, bad));
        const termios after = portAttributes();
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
        EXPECT_EQ(after.c_cflag, before.c_cflag);
    }
}

// What a device may silently drop: tcsetattr reports success when any part was taken.
TEST(TermiosTakesSettings, NoticesEachDroppedSetting)
{
    termios wanted{};
    LineSettings settings;
    settings.parity = 3;
    settings.stopBits = 2;
    settings.flowControl = 6;
    ASSERT_TRUE(lineSettingsToTermios(settings, &wanted));
    EXPECT_TRUE(termiosTakesSettings(wanted, wanted, false));

    const struct {
        const char* dropped;
        void (*change)(termios&);
        bool toleratedOnPty;
    } cases[] = {
        {"speed", [](termios& t) { cfsetspeed(&t, B9600); }, false},
        {"size", [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; }, true},
        {"parity enable", [](termios& t) { t.c_cflag &= ~PARENB; }, true},
        {"mark/space", [](termios& t) { t.c_cflag &= ~CMSPAR; }, false},
        {"odd", [](termios& t) { t.c_cflag &= ~PARODD; }, false},
        {"stop bits", [](termios& t) { t.c_cflag &= ~CSTOPB; }, false},
        {"RTS/CTS", [](termios& t) { t.c_cflag &= ~CRTSCTS; }, false},
        {"XON/XOFF", [](termios& t) { t.c_iflag &= ~IXOFF; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped);
        termios actual = wanted;
        c.change(actual);
        EXPECT_FALSE(termiosTakesSettings(wanted, actual, false));
        EXPECT_EQ(termiosTakesSettings(wanted, actual, true), c.toleratedOnPty);
    }
}

// ---- writing ----

std::vector<uint8_t> countingPattern(size_t length)
{
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; ++i)
        data[i] = uint8_t(i * 7 + i / 251);   // no short period: a lost or repeated chunk shows
    return data;
}

// Whether the thread sleeps in the kernel; inside serialWrite only the wait for room sleeps.
bool threadSleeps(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

TEST_F(SerialPortTest, WriteWaitsForASlowReaderAndDeliversEveryByte)
{
    openPort();
    const std::vector<uint8_t> data = countingPattern(256 * 1024);   // many times what a pty holds

    std::atomic<pid_t> writerThread{0};
    SerialWriteResult result;
    std::thread writer([&] {
        writerThread = gettid();
        result = serialWrite(port, data.data(), data.size(), 30000);
    });

    // Start reading only once bytes are stuck in the terminal and the writer sleeps waiting
    // for room. (A fresh poll cannot tell: a pty may report room its sleeping writer is never
    // woken for until the other side reads.)
    pollfd arrived{master, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 10000), 1);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(writerThread != 0 && threadSleeps(writerThread)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(threadSleeps(writerThread)) << "the writer never had to wait";

    std::vector<uint8_t> got;
    got.reserve(data.size());
    while (got.size() < data.size()) {
        pollfd entry{master, POLLIN, 0};
        if (poll(&entry, 1, 10000) != 1)
            break;
        uint8_t buffer[8192];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    writer.join();

    EXPECT_EQ(result.written, data.size());
    EXPECT_EQ(result.error, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(got == data) << "received " << got.size() << " of " << data.size() << " bytes";
}

TEST_F(SerialPortTest, WriteNobodyReadsEndsAtTheDeadlineWithThePartWritten)
{
    openPort();
    const std::vector<uint8_t> data = countingPattern(256 * 1024);
    const SerialWriteResult result = serialWrite(port, data.data(), data.size(), 200);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.error, 0);
    EXPECT_GT(result.written, 0u);
    EXPECT_LT(result.written, data.size());
}

TEST_F(SerialPortTest, WriteToAGonePeerFails)
{
    openPort();
    closeMaster();
    const uint8_t data[] = {'x', 'y'};
    const SerialWriteResult result = serialWrite(port, data, sizeof data, 1000);
    EXPECT_NE(result.error, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.written, 0u);
}

// ---- reading and waiting ----

TEST_F(SerialPortTest, ReadNeverWaits)
{
    openPort();
    uint8_t buffer[16];
    int error = 0;
    EXPECT_EQ(serialRead(port, buffer, sizeof buffer, &error), 0);
    EXPECT_EQ(serialInputQueue(port), 0u);

    boxSends("abc");
    EXPECT_EQ(receive(3), "abc");
    EXPECT_EQ(serialRead(port, buffer, sizeof buffer, &error), 0);
}

TEST_F(SerialPortTest, WaitInputReturnsWhenThePeerWrites)
{
    openPort();
    std::thread box([&] { boxSends("ping"); });
    int error = 0;
    EXPECT_EQ(serialWaitInput(port, -1, &error), SerialWait::Input);
    box.join();
    EXPECT_EQ(receive(4), "ping");
}

TEST_F(SerialPortTest, WakeUpEndsTheWaitOnceAndIsConsumed)
{
    openPort();
    const int wake = wakeupCreate();
    ASSERT_GE(wake, 0);

    SerialWait outcome = SerialWait::Failed;
    std::thread receiver([&] {
        int error = 0;
        outcome = serialWaitInput(port, wake, &error);
    });
    wakeupSignal(wake);
    receiver.join();
    EXPECT_EQ(outcome, SerialWait::Woken);

    // The signal was used up: the next wait is for input again.
    boxSends("a");
    int error = 0;
    EXPECT_EQ(serialWaitInput(port, wake, &error), SerialWait::Input);

    // A signal taken back before anyone waits does not end a wait either.
    wakeupSignal(wake);
    wakeupClear(wake);
    EXPECT_EQ(serialWaitInput(port, wake, &error), SerialWait::Input);
    wakeupClose(wake);
}

TEST_F(SerialPortTest, WaitInputFailsForAsLongAsThePeerIsGone)
{
    openPort();
    closeMaster();
    for (int attempt = 0; attempt < 3; ++attempt) {
        int error = 0;
        EXPECT_EQ(serialWaitInput(port, -1, &error), SerialWait::Failed);
        EXPECT_EQ(error, ENXIO);
    }
}

TEST_F(SerialPortTest, PurgeDropsWaitingInput)
{
    openPort();
    boxSends("0123456789");
    int error = 0;
    ASSERT_EQ(serialWaitInput(port, -1, &error), SerialWait::Input);
    EXPECT_GT(serialInputQueue(port), 0u);
    serialPurge(port);
    EXPECT_EQ(serialInputQueue(port), 0u);
    uint8_t buffer[16];
    EXPECT_EQ(serialRead(port, buffer, sizeof buffer, &error), 0);
    // A pseudo-terminal keeps no line-error counters and no visible output queue.
    EXPECT_EQ(serialLineErrors(port), 0u);
    EXPECT_EQ(serialOutputQueue(port), 0u);
}

// ---- error values ----

TEST(LineErrorBits, EachGrownCounterSetsItsBit)
{
    const LineErrorCounts base{10, 20, 30, 40, 50};
    const struct {
        LineErrorCounts now;
        uint32_t bits;
    } cases[] = {
        {base, 0},
        {{11, 20, 30, 40, 50}, 1},
        {{10, 22, 30, 40, 50}, 2},
        {{10, 20, 31, 40, 50}, 4},
        {{10, 20, 30, 45, 50}, 8},
        {{10, 20, 30, 40, 51}, 16},
        {{11, 21, 31, 41, 51}, 31},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lineErrorBits(base, c.now), c.bits);
    // A counter that wrapped round still grew.
    EXPECT_EQ(lineErrorBits({0xFFFFFFFFu, 0, 0, 0, 0}, {1, 0, 0, 0, 0}), 1u);
}

TEST(SystemErrorCode, MapsErrnoToTheClassicCodes)
{
    const struct {
        int errnoValue;
        uint32_t code;
    } cases[] = {
        {ECANCELED, 995}, {EIO, 1117},      {ENXIO, 1167}, {ENODEV, 1167},
        {EBADF, 6},       {ETIMEDOUT, 1460}, {EPIPE, 31},   {0, 31},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systemErrorCode(c.errnoValue), c.code) << std::strerror(c.errnoValue);
}

} // namespace
