// The serial device, over POSIX termios. A port is an int descriptor (-1 = none); the layer
// keeps, per open descriptor, the device path, the termios settings found at open (restored
// at close) and the line-error counters last seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Line settings as the session record holds them.
struct LineSettings {
    uint32_t baudRate = 115200;     // 38400, 57600, 115200, 230400 (and higher standard rates)
    uint8_t byteSize = 8;           // 5..8
    uint8_t parity = 0;             // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits = 0;           // 0 one, 1 one and a half (as two), 2 two
    uint8_t flowControl = 0;        // bit 0 DTR/DSR, bit 1 RTS/CTS, bit 2 XON/XOFF
};

// Opens `path` for exclusive use (O_NOCTTY, non-blocking, close-on-exec; a UUCP lock file;
// flock; TIOCEXCL; and no other descriptor of this process holds the same device) and asks a
// USB adapter for low latency. Returns the descriptor, or -1 with `reason` set to
// "<path>: <system error text>" and `error` to its errno (for a device held here, or locked by
// another program: "<path>: Device or resource busy", EBUSY).
int serialOpen(const std::string& path, std::string* reason, int* error = nullptr);
// Restores the termios and latency settings found at open, releases the locks and closes.
// -1, and any descriptor serialOpen did not hand out (or that was closed already), is left
// alone: its number may belong to another file by now.
void serialClose(int fd);
// Raw mode plus the given settings; reads them back and returns false when the device did not
// take every one of them (speed, size, parity, stop bits, flow control). A pseudo-terminal
// always reports eight bits without parity, so there size and parity enable are not checked.
// Invalid settings leave the device untouched. DTR and RTS are dropped unless their handshake
// is chosen; their failure on a pseudo-terminal is no error.
bool serialApply(int fd, const LineSettings& settings);
// Bytes waiting to be read (FIONREAD) and bytes not yet sent (TIOCOUTQ); 0 when unknown.
uint32_t serialInputQueue(int fd);
uint32_t serialOutputQueue(int fd);
// Line errors since the previous call, in the classic bit values: 1 receive overflow,
// 2 overrun, 4 parity, 8 framing, 16 break. 0 where the driver keeps no counters (ptys).
uint32_t serialLineErrors(int fd);
// Discards what waits in both directions.
void serialPurge(int fd);

// Reads at most `length` bytes that are already waiting; never blocks. Returns the count
// (0 when nothing waits) or -1 with `error` set to errno.
long serialRead(int fd, uint8_t* buffer, size_t length, int* error);

// Waits until input is waiting on `fd` or the wake-up descriptor is signalled.
enum class SerialWait { Input, Woken, Failed };
// Failed: the device hung up or reports an error (unplugged adapter, closed pty peer);
// `error` then holds an errno value (ENXIO for a hang-up).
SerialWait serialWaitInput(int fd, int wakeFd, int* error);

// Writes every byte, waiting for the device to take more, until done, an error or
// `timeoutMs` has passed. A short write is never reported as a finished one.
struct SerialWriteResult {
    size_t written = 0;
    int error = 0;          // errno of a failed write, 0 otherwise
    bool timedOut = false;
};
SerialWriteResult serialWrite(int fd, const uint8_t* data, size_t length, uint32_t timeoutMs);

// A wake-up descriptor (eventfd) that ends serialWaitInput from another thread.
int wakeupCreate();                  // -1 on failure
void wakeupSignal(int wakeFd);
void wakeupClear(int wakeFd);        // takes back a signal that nobody consumed
void wakeupClose(int wakeFd);
// Sleeps until the wake-up descriptor is signalled or `timeoutMs` has passed; the signal stays.
void waitForWakeup(int wakeFd, int timeoutMs);

// errno mapped to the classic system error codes the line-error marks show:
// ECANCELED 995, EIO 1117, ENXIO/ENODEV 1167, EBADF 6, ETIMEDOUT 1460, anything else 31.
uint32_t systemErrorCode(int errnoValue);
