// A scripted serial device for the receive and transmit paths: the bytes it holds for
// reading, what was written to it, and the failures it is told to produce.
#pragma once

#include "link/serial_device.h"

#include <cerrno>
#include <deque>
#include <functional>
#include <string>

struct FakeSerialDevice {
    std::string input;               // waiting to be read
    std::string written;
    // The next write takes this many bytes and then fails with writeError (-1: takes all).
    long writeTakes = -1;
    int writeError = 0;
    bool writeTimesOut = false;
    int readError = 0;               // nonzero: reads fail with this errno
    uint32_t pendingLineErrors = 0;  // returned (and cleared) by the next line-error query
    uint32_t readLineErrors = 0;     // line errors that each read runs into
    int reads = 0;
    std::function<void()> onWrite;   // runs inside each write, before the bytes are taken
    // Answers of the output-queue looks, in order; 0 once it runs out.
    std::deque<uint32_t> outputQueueScript;
    // With recordEvents, looks and writes in order: "Q<count> " for a look, "W<bytes> " for
    // a write. Off by default: long runs would pile them up.
    bool recordEvents = false;
    std::string events;

    FakeSerialDevice();
    ~FakeSerialDevice();
};

// The fake in force (one at a time).
FakeSerialDevice& fakeDevice();

struct Session;
// Makes `s` look connected to the fake, or not connected any more: the descriptor it gets is
// never used, since the fake answers every call.
void connectToFake(Session& s);
void disconnectFromFake(Session& s);
