// Kestrel Tester: reads its command line and settings, opens the frame window and runs until
// the frame closes.
#include "app/about_box.h"
#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/frame_window.h"
#include "app/qt_window_backend.h"
#include "app/startup.h"
#include "platform/profile.h"
#include "platform/settings_location.h"
#include "platform/uucp_lock.h"
#include "log/session_log.h"
#include "views/korean_code_page.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

namespace {

void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("kestrel"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersionNumber));
}

// --help and --version are answered before the window system is reached, so they work
// without a display; everything else is read after QApplication has taken its own options
// (-platform, -style, ...).
bool asksForHelpOrVersion(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            return false;
        for (const char* option : {"-h", "--help", "-help", "--help-all", "-?", "-v", "--version"})
            if (argument == option)
                return true;
    }
    return false;
}

int answerHelpOrVersion(int argc, char* argv[])
{
    QCoreApplication reader(argc, argv);
    nameTheProgram();
    const CommandLine line = parseCommandLine(QCoreApplication::arguments());
    if (line.showHelp)
        std::fputs(qPrintable(line.helpText), stdout);
    else
        std::printf("kestrel %s\n", kVersionNumber);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (asksForHelpOrVersion(argc, argv))
        return answerHelpOrVersion(argc, argv);

    QApplication app(argc, argv);
    nameTheProgram();
    const CommandLine line = parseCommandLine(QCoreApplication::arguments());
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "kestrel: %s\nTry 'kestrel --help'.\n", qPrintable(line.error));
        return 2;
    }
    installQtTranslations(app);
    // The session logs decode the box's text as the screen draws it.
    setLogDecoding({systemCodePage(), decodeCp949Pair});
    const std::string settingsFile = settingsFilePath();
    // Read once: the settings, then the devices whose stale locks go.
    const Profile settings = loadProfile(settingsFile);
    loadStartupSettings(settings);
    for (const auto& [port, device] : line.devices)
        setDeviceOverride(port, device);
    // A lock this program (or another) left behind when it crashed names nobody now.
    for (int port = 1; port <= 4; ++port)
        uucpLockClearStale(serialDevicePath(port, settings));

    QtWindowBackend backend;
    FrameWindow frame(settingsFile);
    backend.setFrame(&frame);
    QObject::connect(&frame, &FrameWindow::finished, &app, &QCoreApplication::quit);
    frame.show();
    // A port named on the command line opens at once, as if chosen from the File menu.
    for (const auto& [port, device] : line.devices)
        frame.handleCommand(cmd::openCom1 + port - 1, 0);
    return app.exec();
}
