// A running application shell for one test: private settings and runtime folders, COM1..COM4
// on pseudo-terminals, the Qt window backend and the frame.
#pragma once

#include "app/frame_window.h"
#include "app/qt_window_backend.h"
#include "pty_fixture.h"

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class SessionWindow;

// Answers every modal message box that appears while it lives with `button`, and keeps what
// the boxes said. Pop-ups and dialogs go to `other` when set.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button);
    std::function<bool(QWidget*)> other;   // true when it dealt with the widget
    QStringList texts;
    QStringList captions;

private:
    void poll();
    QMessageBox::StandardButton button_;
    QTimer timer_;
};

// Runs `work` the next time the event loop turns (for example inside a modal dialog's loop).
void whenIdle(std::function<void()> work);
// Processes events until `condition` holds, for at most five seconds.
bool waitFor(const std::function<bool()>& condition);

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes kestrel.ini: the given text, then the [Ports] section of the pseudo-terminals.
    void writeSettings(const std::string& text);
    // Reads the settings and opens the frame, as the program's start does.
    void start();
    // The same with no settings file at all (the ports then have no pseudo-terminals).
    void startWithoutSettingsFile();
    // Closes the frame the way E&xit does (every transfer stopped first).
    void exitProgram();
    std::string settingsText() const;
    SessionWindow* openPort(int portNumber);

    QTemporaryDir configFolder;
    QTemporaryDir runtimeFolder;
    std::string settingsPath;
    Pty ports[4];
    std::unique_ptr<QtWindowBackend> backend;
    std::unique_ptr<FrameWindow> frame;

private:
    bool settingsWritten_ = false;
};
