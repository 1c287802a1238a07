/*
 * Thin POSIX wrappers over file descriptors. The open checks reject anything but regular files,
 * and reads and writes retry when a signal interrupts them. Failures come back as -1, as false or
 * as an errno value that systemErrorText turns into text.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OpenedFile openTransferFile(const std::string& path)
{
    OpenedFile file;
    // O_NONBLOCK keeps a FIFO from hanging the open, and the fstat check below then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return file;
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return file;
    }
    return describeOpenFile(fd);
}

OpenedFile describeOpenFile(int fd)
{
    OpenedFile file;
    struct stat info{};
    if (fstat(fd, &info) != 0)
        return file;
    file.fd = fd;
    file.size = uint64_t(info.st_size);
    file.lastWrite = info.st_mtime;
    return file;
}

bool isExistingFile(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void closeFile(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

long readFile(int fd, uint8_t* buffer, size_t length)
{
    ssize_t got;
    do {
        // EINTR is retried, and any other failure returns -1 with errno left for the caller.
        got = ::read(fd, buffer, length);
    } while (got < 0 && errno == EINTR);
    return long(got);
}

long readFileAt(int fd, uint8_t* buffer, size_t length, uint64_t offset)
{
    ssize_t got;
    do {
        got = ::pread(fd, buffer, length, off_t(offset));
    } while (got < 0 && errno == EINTR);
    return long(got);
}

namespace {

bool writeAll(int fd, const uint8_t* data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is taken as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool writeWholeFile(const std::string& path, const uint8_t* data, size_t length)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, data, length);
    // A failed close also fails the whole file, which is then removed.
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return true;
    std::remove(path.c_str());
    return false;
}

int openLogFile(const std::string& path, bool replace, int* error)
{
    // Non-blocking, so a FIFO under the name cannot hang the open; a regular file ignores it.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                      (replace ? O_TRUNC : 0);
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    // A device or a FIFO under a log's name would take the writes somewhere else, or block.
    struct stat status {};
    // fstat judges the descriptor actually opened, not the name. When fstat itself fails, status
    // stays zeroed, so the error reported is EINVAL.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return -1;
    }
    return fd;
}

bool appendToFile(int fd, const char* data, size_t length, int* error)
{
    size_t done = 0;
    while (done < length) {
        // With O_APPEND each write lands at the current end of the file, even if another writer
        // has appended meanwhile.
        const ssize_t count = write(fd, data + done, length - done);
        if (count > 0) {
            done += size_t(count);
            continue;
        }
        // EINTR is retried. A zero-byte write leaves errno meaningless, so it is reported as EIO.
        if (count < 0 && errno == EINTR)
            continue;
        *error = count < 0 ? errno : EIO;
        return false;
    }
    return true;
}

std::string systemErrorText(int error)
{
    return std::strerror(error);
}
