// Real pseudo-terminals standing in for serial ports: the test holds the box's end (the
// master) and points COMn of a private settings file at the slave.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>

struct Pty {
    int master = -1;
    int slave = -1;          // kept open so the master never sees a hang-up between opens
    std::string path;

    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    void closeMaster();
    // What the program sent, waiting up to `timeout` for at least `atLeast` bytes.
    std::string read(size_t atLeast, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void write(const std::string& bytes);
};

// A temporary settings folder (XDG_CONFIG_HOME) whose kestrel.ini maps COMn to given paths.
class SettingsFolder {
public:
    SettingsFolder();
    ~SettingsFolder();
    void mapPort(int portNumber, const std::string& devicePath);

private:
    std::string folder_;
    std::string previous_;
    bool hadPrevious_ = false;
    std::map<int, std::string> ports_;
};

// Waits for `condition` to hold, checking every millisecond, for at most `timeout`.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
