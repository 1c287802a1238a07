#include "platform/path_watch.h"

#include <cerrno>

#include <poll.h>
#include <sys/stat.h>

bool pathPresent(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

bool waitForPath(const std::string& path, int wakeFd, int recheckMs)
{
    // The wake-up is looked at before the path, so a caller told to stop never goes on
    // because its device happens to be there.
    for (int timeoutMs = 0;; timeoutMs = recheckMs) {
        pollfd wake{wakeFd, POLLIN, 0};
        if (poll(&wake, 1, timeoutMs) < 0 && errno != EINTR)
            return false;
        if (wake.revents != 0)
            return false;
        if (pathPresent(path))
            return true;
    }
}
