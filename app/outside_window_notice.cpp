/*
 * Builds the listener's socket path from $XDG_RUNTIME_DIR and sends one number plus a newline over
 * a fresh non-blocking Unix stream connection. Every failure (no path, a path too long, no socket,
 * a refused connection, a failed send) just returns, and the socket is always closed.
 */
#include "app/outside_window_notice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

std::string outsideWindowSocketPath()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || folder[0] != '/')
        return {};
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    return path + "SESSION_WINDOW";
}

void notifyExternalSessionWindow(int flag)
{
    const std::string path = outsideWindowSocketPath();
    sockaddr_un address{};
    // sun_path must hold the path and its terminating zero, hence >=.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // Non-blocking: a listener with a full backlog or a full buffer is skipped, never waited for.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // Any flag other than 1 sends the before-open number.
        const std::string line = std::to_string(flag == 1 ? kNoticeAfterClose : kNoticeBeforeOpen)
                                 + "\n";
        ssize_t sent;
        do {
            sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (sent < 0 && errno == EINTR);
    }
    ::close(fd);
}
