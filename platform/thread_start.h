// Starting a worker thread, with a way for tests to make the start fail.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

// Tests: the next `count` thread starts fail as if the system had no threads left.
void injectThreadStartFailures(int count);
bool takeInjectedThreadStartFailure();

// Starts `thread` running `fn`; false when the system could not create it.
template <class Fn>
bool startThread(std::thread& thread, Fn&& fn)
{
    if (takeInjectedThreadStartFailure())
        return false;
    try {
        thread = std::thread(std::forward<Fn>(fn));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
