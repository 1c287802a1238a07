/*
 * Scripted serial device behind the link layer's device table. Every function here reads and
 * updates the one FakeSerialDevice that `active` points to. The constructor sets that pointer and
 * installs `fakeOps`, and the destructor removes both, so these functions may only be called while
 * a fake exists. Writes take a scripted number of bytes and report the scripted failure. Reads
 * drain `input`. Queue and line-error queries answer from the fake's fields. connectToFake and
 * disconnectFromFake only change the session's fields.
 */
#include "fake_serial_device.h"

#include "session/session.h"

#include <algorithm>
#include <cstring>

namespace {

FakeSerialDevice* active = nullptr;

SerialWriteResult fakeWrite(int, const uint8_t* data, size_t length, uint32_t)
{
    FakeSerialDevice& d = *active;
    if (d.onWrite)
        d.onWrite();
    SerialWriteResult r;
    // With writeTakes 3 and a 10-byte write, 3 bytes are appended and reported. Because 3 < 10,
    // the result carries the timeout or the error, and a timeout forces the error to 0.
    const size_t takes = d.writeTakes < 0 ? length : std::min(length, size_t(d.writeTakes));
    d.written.append(reinterpret_cast<const char*>(data), takes);
    if (d.recordEvents)
        d.events += "W" + std::to_string(takes) + " ";
    r.written = takes;
    if (takes < length) {
        r.timedOut = d.writeTimesOut;
        r.error = d.writeTimesOut ? 0 : d.writeError;
    }
    return r;
}

long fakeRead(int, uint8_t* buffer, size_t length, int* error)
{
    FakeSerialDevice& d = *active;
    d.reads++;
    // Line errors pile up over successive reads until fakeLineErrors returns them and clears them.
    d.pendingLineErrors |= d.readLineErrors;
    // A failing read takes nothing from `input`, so the same bytes are still there once readError
    // is cleared.
    if (d.readError != 0) {
        *error = d.readError;
        return -1;
    }
    const size_t n = std::min(length, d.input.size());
    std::memcpy(buffer, d.input.data(), n);
    d.input.erase(0, n);
    return long(n);
}

uint32_t fakeInputQueue(int) { return uint32_t(active->input.size()); }

uint32_t fakeOutputQueue(int)
{
    FakeSerialDevice& d = *active;
    uint32_t queued = 0;
    // Once the script runs out, every look answers 0.
    if (!d.outputQueueScript.empty()) {
        queued = d.outputQueueScript.front();
        d.outputQueueScript.pop_front();
    }
    if (d.recordEvents)
        d.events += "Q" + std::to_string(queued) + " ";
    return queued;
}

uint32_t fakeLineErrors(int)
{
    const uint32_t e = active->pendingLineErrors;
    active->pendingLineErrors = 0;
    return e;
}

const SerialDevice fakeOps{fakeWrite, fakeRead, fakeInputQueue, fakeOutputQueue, fakeLineErrors};

} // namespace

FakeSerialDevice::FakeSerialDevice()
{
    active = this;
    setSerialDevice(&fakeOps);
}

FakeSerialDevice::~FakeSerialDevice()
{
    setSerialDevice(nullptr);
    active = nullptr;
}

FakeSerialDevice& fakeDevice() { return *active; }

void connectToFake(Session& s)
{
    s.portHandle = 1000;
    s.connected = 1;
}

void disconnectFromFake(Session& s)
{
    s.connected = 0;
    s.portHandle = -1;
}
