// The files a transfer reads and the received blocks it writes. A file is an int descriptor
// (-1 = none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// A regular file opened for reading, with its size and last-write time.
struct OpenedFile {
    int fd = -1;
    uint64_t size = 0;
    std::time_t lastWrite = 0;
};
// Only regular files: a FIFO or a device would be read for ever. fd -1 when it cannot be opened.
OpenedFile openTransferFile(const std::string& path);
// The size and last-write time of a file already open.
OpenedFile describeOpenFile(int fd);
// true when `path` exists and is not a directory.
bool isExistingFile(const std::string& path);
void closeFile(int fd);

// Reads up to `length` bytes at the file position (readFile) or at `offset` (readFileAt).
// The count read, 0 at the end, -1 on failure.
long readFile(int fd, uint8_t* buffer, size_t length);
long readFileAt(int fd, uint8_t* buffer, size_t length, uint64_t offset);

// A log file, opened for appending (created when missing; emptied first when `replace`). -1
// with `error` set to errno when it cannot be opened.
int openLogFile(const std::string& path, bool replace, int* error);
// Writes all of `data` at the end of the file; false with `error` set to errno otherwise.
bool appendToFile(int fd, const char* data, size_t length, int* error);
// The system's text for an errno value.
std::string systemErrorText(int error);

// Creates (or replaces) `path` with `length` bytes. A file that could not be written whole is
// removed, so no cut block is ever mistaken for a saved one.
bool writeWholeFile(const std::string& path, const uint8_t* data, size_t length);
