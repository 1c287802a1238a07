/*
 * Supplies the link tests' fixtures. Pty opens a pseudo-terminal pair and makes the master
 * non-blocking, so read and write wait in poll rather than in the system call. SettingsFolder
 * points XDG_CONFIG_HOME at a fresh temporary folder, rewrites kestrel.ini on each mapPort, and
 * puts the variable back as it was when destroyed. waitUntil polls a condition every millisecond.
 */
#include "pty_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

Pty::Pty()
{
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        ADD_FAILURE() << "openpty failed";
    path = name;
    // Without O_NONBLOCK, a read after a poll wake-up could block past the deadline, and write
    // could not fall back to polling on EAGAIN.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty()
{
    closeMaster();
    if (slave >= 0)
        ::close(slave);
}

void Pty::closeMaster()
{
    if (master >= 0)
        ::close(master);
    // Resetting to -1 keeps the destructor or a second call from closing the number again after it
    // may have been reused.
    master = -1;
}

std::string Pty::read(size_t atLeast, std::chrono::milliseconds timeout)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < atLeast) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The result can be shorter than atLeast when time runs out, or longer, since each read
        // takes up to 4096 bytes.
        if (left.count() <= 0)
            break;
        pollfd p{master, POLLIN, 0};
        // A timeout or an interrupted poll just goes round to check the deadline again.
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, size_t(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return got;
}

void Pty::write(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master, POLLOUT, 0};
            poll(&p, 1, 1000);
        } else {
            ADD_FAILURE() << "write to the pty master failed";
            return;
        }
    }
}

SettingsFolder::SettingsFolder()
{
    char pattern[] = "/tmp/kestrel-link-XXXXXX";
    folder_ = mkdtemp(pattern);
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
}

SettingsFolder::~SettingsFolder()
{
    std::remove((folder_ + "/kestrel.ini").c_str());
    rmdir(folder_.c_str());
    if (hadPrevious_)
        setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

void SettingsFolder::mapPort(int portNumber, const std::string& devicePath)
{
    ports_[portNumber] = devicePath;
    // The whole file is rewritten from ports_, so after mapPort(1, a) and mapPort(2, b) it holds
    // Com1 and Com2, and remapping port 1 replaces only its line.
    std::ofstream file(folder_ + "/kestrel.ini");
    file << "[Ports]\n";
    for (const auto& [port, path] : ports_)
        file << "Com" << port << "=" << path << "\n";
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The condition is tested before the deadline, so even a zero timeout checks it once.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
