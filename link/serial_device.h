// The device calls of the receive and transmit paths and of the senders' pacing, gathered so that unit tests can put a
// scripted device in place of a real one. The program always uses the real calls.
#pragma once

#include "platform/serial_port.h"

struct SerialDevice {
    SerialWriteResult (*write)(int fd, const uint8_t* data, size_t length, uint32_t timeoutMs);
    long (*read)(int fd, uint8_t* buffer, size_t length, int* error);
    uint32_t (*inputQueue)(int fd);
    uint32_t (*outputQueue)(int fd);
    uint32_t (*lineErrors)(int fd);
};

const SerialDevice& serialDevice();
// nullptr restores the real device. Tests only, and never while a port is open.
void setSerialDevice(const SerialDevice* device);
