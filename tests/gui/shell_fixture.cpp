/*
 * Drives a whole application shell for GUI tests. SetUp points the XDG config and runtime folders
 * at private temporary directories before the settings path is worked out. writeSettings fills the
 * settings file with the test's text plus a [Ports] section naming the four pseudo-terminals, and
 * start loads that file and shows the frame through a Qt window backend. BoxAnswerer polls every
 * 10 ms and answers whatever modal message box is up, so a test can drive code that waits inside a
 * dialog. TearDown stops transfers, closes the frame and flushes deferred deletions before the
 * backend goes.
 */
#include "shell_fixture.h"

#include "app/frame_window.h"
#include "app/qt_window_backend.h"
#include "app/session_window.h"
#include "app/startup.h"
#include "platform/settings_location.h"
#include "session/session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <fstream>
#include <sstream>

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton button) : button_(button)
{
    // Polling is used because a message box's exec runs its own event loop, and the timer keeps
    // firing inside that nested loop.
    connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::poll);
    timer_.start(10);
}

void BoxAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts << box->text();
        captions << box->windowTitle();
        // Clicks the requested button when the box has one; otherwise done(0) still ends the box,
        // so its loop cannot hold the test.
        if (QAbstractButton* chosen = box->button(button_))
            chosen->click();
        else
            box->done(0);
        // A message box is dealt with on its own, so the `other` hook is not called on the same
        // tick.
        return;
    }
    QWidget* popup = QApplication::activePopupWidget();
    // A pop-up takes precedence over a modal dialog; with neither, or with no `other` hook, the
    // tick does nothing, and the hook's result is ignored.
    QWidget* target = popup ? popup : modal;
    if (target && other)
        other(target);
}

// With qApp as context, the zero-delay shot runs `work` on the GUI thread as soon as any event
// loop turns, nested dialog loops included.
void whenIdle(std::function<void()> work) { QTimer::singleShot(0, qApp, std::move(work)); }

// Returns whether the condition held before the 5000 ms ran out.
bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

void ShellTest::SetUp()
{
    ASSERT_TRUE(configFolder.isValid());
    ASSERT_TRUE(runtimeFolder.isValid());
    // The last argument 1 overwrites any inherited value; both variables are set before
    // settingsFilePath is called below.
    setenv("XDG_CONFIG_HOME", configFolder.path().toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtimeFolder.path().toLocal8Bit().constData(), 1);
    settingsPath = settingsFilePath();
}

void ShellTest::TearDown()
{
    if (frame) {
        // Transfers are marked stopped before the close, the same order exitProgram uses.
        for (Session& s : sessions)
            s.transferActive = 0;
        frame->close();
        frame.reset();
    }
    // Deferred deletions caused by the close are flushed while the backend the frame was attached
    // to still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    backend.reset();
    // Dialogs or other top-level widgets left by the test are deleted and flushed here, so none
    // carry into the next test.
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ShellTest::writeSettings(const std::string& text)
{
    std::ofstream file(settingsPath, std::ios::binary);
    file << text;
    // A newline is added only when the text lacks one, so [Ports] starts on its own line; empty
    // text gives a file holding just [Ports].
    if (!text.empty() && text.back() != '\n')
        file << "\n";
    file << "[Ports]\n";
    // Com1..Com4 take the paths of ports[0]..ports[3].
    for (int n = 1; n <= 4; ++n)
        file << "Com" << n << "=" << ports[n - 1].path << "\n";
    settingsWritten_ = true;
}

void ShellTest::start()
{
    // With no prior writeSettings, the file holds only the [Ports] section.
    if (!settingsWritten_)
        writeSettings("");
    loadStartupSettings(settingsPath);
    backend = std::make_unique<QtWindowBackend>();
    frame = std::make_unique<FrameWindow>(settingsPath);
    backend->setFrame(frame.get());
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
}

void ShellTest::startWithoutSettingsFile()
{
    // Marking the file as written makes start skip writeSettings, so no file exists when the
    // settings are read.
    settingsWritten_ = true;
    start();
}

void ShellTest::exitProgram()
{
    for (Session& s : sessions)
        s.transferActive = 0;
    // The frame is only closed here; TearDown still resets it afterwards.
    frame->close();
}

std::string ShellTest::settingsText() const
{
    std::ifstream file(settingsPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

SessionWindow* ShellTest::openPort(int portNumber)
{
    // The command id is 500 plus the port number, so port 1 sends 501, which routeFrameCommand
    // maps to openOrClosePort.
    frame->handleCommand(500 + portNumber, 0);
    return frame->sessionWindowOfPort(portNumber);
}
