// Kestrel Tester: reads its settings, opens the frame window and runs until the frame closes.
#include "app/frame_window.h"
#include "app/qt_window_backend.h"
#include "app/startup.h"
#include "platform/settings_location.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    installQtTranslations(app);
    const std::string settingsFile = settingsFilePath();
    loadStartupSettings(settingsFile);

    QtWindowBackend backend;
    FrameWindow frame(settingsFile);
    backend.setFrame(&frame);
    QObject::connect(&frame, &FrameWindow::finished, &app, &QCoreApplication::quit);
    frame.show();
    return app.exec();
}
