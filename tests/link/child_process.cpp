/*
 * Forks a child that keeps only its two pipe ends, runs setup, reports readiness with one byte,
 * then blocks reading until the parent closes the hold pipe. The destructor closes that pipe and
 * reaps the child.
 */
#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::ChildProcess(const std::string& name, const std::function<void()>& setup)
{
    int ready[2];
    int hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    // Flushing before fork keeps buffered output from being written by both processes.
    std::fflush(nullptr);   // nothing buffered is written twice
    pid_ = fork();
    if (pid_ == 0) {
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != ready[1] && fd != hold[0])
                close(fd);
        }
        (void)prctl(PR_SET_NAME, name.c_str());
        if (setup)
            setup();
        const char done = 1;
        (void)!write(ready[1], &done, 1);
        char ignored;
        // read returns 0 only once the parent closes hold[1], which ends this loop.
        while (read(hold[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    holdOpen_ = hold[1];
    char done = 0;
    EXPECT_EQ(read(ready[0], &done, 1), 1) << "the child did not get ready";
    close(ready[0]);
}

ChildProcess::~ChildProcess()
{
    if (holdOpen_ >= 0)
        close(holdOpen_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}

// Forks a child that exits at once and reaps it, then returns that child's PID.
int deadPid()
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::string lockText(int pid)
{
    char text[32];
    std::snprintf(text, sizeof text, "%10d\n", pid);
    return text;
}
