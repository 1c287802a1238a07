// Shows one terminal view in a window of its own, filled with console text ("console") or in
// the middle of a download with its progress panel ("download"), for screenshots of the docs.
// Run on a display: view_snapshot console|download [seconds]
#include "download/image_file.h"
#include "platform/tick.h"
#include "link/screen_output.h"
#include "views/terminal_view.h"
#include "link/port_control.h"
#include "session/session.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kConsole[] =
    "KBX-2400 boot loader 1.40 (build 0712)\r\n"
    "CPU 400 MHz, RAM 128 MB, flash 16 MB\r\n"
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
    "\xBA  Tuner   \xB3 signal \xB3 quality  \xBA\r\n"
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB6\r\n"
    "\xBA  A       \xB3  87 %  \xB3 \xDB\xDB\xDB\xDB\xDB\xDB\xB1\xB1 \xBA\r\n"
    "\xBA  B       \xB3  42 %  \xB3 \xDB\xDB\xDB\xB1\xB1\xB1\xB1\xB1 \xBA\r\n"
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
    "checking flash bank 0 ... ok\r\n"
    "checking flash bank 1 ... ok\r\n"
    "smart card: inserted, ATR 3B 9F 95 80 1F C7 80 31\r\n"
    "temperature 41\xF8" "C, fan 1800 rpm\r\n"
    "press \x11\xC4\xD9 to enter service mode, \x18/\x19 to choose\r\n"
    "box> ";

const char kDownload[] =
    "KBX-2400 boot loader 1.40 (build 0712)\r\n"
    "waiting for image ...\r\n"
    "s:down_start 0400\r\n"
    "sector 0000 ok\r\n"
    "sector 0001 ok\r\n"
    "sector 0002 ok\r\n";

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool download = argc > 1 && std::strcmp(argv[1], "download") == 0;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;

    TerminalView view;
    view.setWindowTitle(QStringLiteral("COM1"));
    if (initSession(view.handle(), 1) != 1)
        return 1;
    view.setupScreenFont();
    Session& s = sessions[1];
    screenWrite(view.handle(), download ? kDownload : kConsole);
    int height = 35 * s.charHeight;
    if (download) {
        s.transferActive = 1;
        s.progressPercent = 45;
        s.startTick = tickCount() - 125000;   // two minutes and five seconds in
        s.statusText = transferStatusText("/images/box_v140.img", 1057568703, 1048576);
        height += 30;   // taller than the grid: text rows would cover the panel
    }
    view.resize(80 * s.charWidth, height);
    view.show();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    const int result = app.exec();
    destroySession(view.handle());
    return result;
}
