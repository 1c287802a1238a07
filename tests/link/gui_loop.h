// Plays the GUI thread for link tests with several ports busy at once: a thread of its own
// that takes every command the logic posts, in order, and carries it out as the session
// windows do, answering each window's file dialogs from what the test set up for it.
#pragma once

#include "recording_window.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class GuiLoop {
public:
    GuiLoop(RecordingWindow& view, Window frame) : view_(view), frame_(frame) {}
    ~GuiLoop() { stop(); }

    // Set before start: the image chosen when the box of `w` announces a download (again and
    // again, or one per announcement when given several times), and where `w`'s received
    // blocks are saved.
    void imageFor(Window w, const std::string& path) { images_[w].push_back(path); }
    void savePathFor(Window w, const std::string& path) { savePaths_[w] = path; }

    // Forgets the images, save paths and counts (between the cases of a test). Stopped only.
    void forget();
    void start();
    void stop();
    // Runs `action` on the loop's thread, between two commands, and waits for it.
    void run(const std::function<void()>& action);

    // How many times `command` was handled for `w` (and with a nonzero parameter).
    int handled(Window w, int command) const;
    int handledWithParameter(Window w, int command) const;

private:
    void loop();
    void carryOut(const WindowCall& posted);

    RecordingWindow& view_;
    const Window frame_;
    std::map<Window, std::deque<std::string>> images_;
    std::map<Window, std::string> savePaths_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> actions_;
    std::map<std::pair<Window, int>, int> handled_;
    std::map<std::pair<Window, int>, int> handledWithParameter_;
};
