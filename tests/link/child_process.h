// Other programs, as far as locks see them: forked processes that live as long as needed.
#pragma once

#include <functional>
#include <string>

// A child that runs `setup` (say, opening and locking a device), then waits until the object
// goes away. It keeps none of the test's descriptors, so it holds only what `setup` opened.
class ChildProcess {
public:
    explicit ChildProcess(const std::string& name, const std::function<void()>& setup = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int holdOpen_ = -1;   // the child ends when it reads end-of-file here
};

// The PID of a process that has ended and been reaped.
int deadPid();

// "%10d\n", the lock file form of a PID.
std::string lockText(int pid);
