/*
 * Serves device calls through an atomic pointer that starts at the real serial calls;
 * setSerialDevice swaps it, and null restores them.
 */
#include "link/serial_device.h"

#include <atomic>

namespace {

const SerialDevice realDevice{serialWrite, serialRead, serialInputQueue, serialOutputQueue,
                              serialLineErrors};
std::atomic<const SerialDevice*> current{&realDevice};

} // namespace

const SerialDevice& serialDevice() { return *current.load(); }

void setSerialDevice(const SerialDevice* device) { current = device ? device : &realDevice; }
