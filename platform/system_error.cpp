#include "platform/serial_port.h"

#include <cerrno>

uint32_t systemErrorCode(int errnoValue)
{
    switch (errnoValue) {
    case ECANCELED: return 995;    // operation aborted
    case EIO: return 1117;         // I/O device error
    case ENXIO:
    case ENODEV: return 1167;      // device not connected
    case EBADF: return 6;          // invalid handle
    case ETIMEDOUT: return 1460;   // timeout
    default: return 31;            // device not functioning
    }
}
