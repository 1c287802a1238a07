// The frame: opening and closing ports from the menu, the orderly exit, menu states,
// start-up from the settings file and writing it at exit.
#include "shell_fixture.h"

#include "app/frame_window.h"
#include "app/qt_window_backend.h"
#include "app/release_notes_viewer.h"
#include "app/session_window.h"
#include "download/recent_files.h"
#include "link/status_line.h"
#include "platform/profile.h"
#include "platform/settings_location.h"
#include "session/session.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using FrameTest = ShellTest;

TEST_F(FrameTest, OpeningComTwoTwiceOpensThenClosesIt)
{
    start();
    SessionWindow* window = openPort(2);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Com2"));
    EXPECT_EQ(sessions[2].connected.load(), 1);
    EXPECT_EQ(frame->mdiArea()->currentSubWindow(), window);

    // Command 502 is the COM2 item again, so it closes the open window, frees the session and
    // disconnects it.
    frame->handleCommand(502, 0);
    EXPECT_EQ(frame->sessionWindowOfPort(2), nullptr);
    EXPECT_EQ(sessions[2].inUse.load(), 0);
    EXPECT_EQ(sessions[2].connected.load(), 0);
}

TEST_F(FrameTest, ARefusalDuringExitKeepsTheFrameAndTheWindowsClosedBeforeIt)
{
    start();
    SessionWindow* lower = openPort(1);
    SessionWindow* upper = openPort(2);
    ASSERT_TRUE(lower && upper);
    sessions[1].transferActive = 1;     // the second window asked is flashing

    BoxAnswerer answer(QMessageBox::No);
    // The exit command asks the windows in turn. COM2's window closes first; COM1's, with a
    // transfer running, brings up the question, and the No answer stops the exit there.
    frame->handleCommand(617, 0);
    ASSERT_TRUE(waitFor([&] { return answer.texts.size() == 1; }));
    EXPECT_EQ(answer.texts[0], QStringLiteral("Stop downloading and close program ?"));
    EXPECT_EQ(answer.captions[0],
              QStringLiteral("Warning:If you break downloading the STB may not revive !!!"));
    EXPECT_EQ(frame->sessionWindowOfPort(2), nullptr);
    EXPECT_EQ(frame->sessionWindowOfPort(1), lower);
    EXPECT_TRUE(frame->isVisible());
    // The transfer is left running.
    EXPECT_EQ(sessions[1].transferActive.load(), 1);
    EXPECT_EQ(settingsText().find("WinLeft0"), std::string::npos) << "nothing saved yet";
}

TEST_F(FrameTest, MenuStatesFollowTheActiveWindow)
{
    start();
    frame->refreshMenuState();
    // With no session window these commands are disabled, while 617 stays enabled.
    for (const int id : {601, 603, 608, 609, 610, 611, 612})
        EXPECT_FALSE(frame->action(id)->isEnabled()) << id;
    EXPECT_TRUE(frame->action(617)->isEnabled());

    openPort(3);
    frame->refreshMenuState();
    for (const int id : {601, 603, 604, 605, 606, 607, 609, 610, 611, 612})
        EXPECT_TRUE(frame->action(id)->isEnabled()) << id;
    // 608 stays disabled even with a connected window open.
    EXPECT_FALSE(frame->action(608)->isEnabled());
    // Only the open port's item, 503 here, is checked.
    EXPECT_TRUE(frame->action(503)->isChecked());
    EXPECT_FALSE(frame->action(501)->isChecked());
    // A check box only where the item is checked: no empty box beside the closed ports.
    EXPECT_TRUE(frame->action(503)->isCheckable());
    EXPECT_FALSE(frame->action(501)->isCheckable());
    // The Connect or Disconnect caption is padded with spaces before the key name.
    EXPECT_EQ(frame->action(603)->text(), QStringLiteral("Disconnect                Home"));

    frame->handleCommand(603, 0);     // forwarded: disconnects the active window
    frame->refreshMenuState();
    EXPECT_EQ(frame->action(603)->text(), QStringLiteral("Connect                    Home"));
    // 606 becomes disabled once the window is disconnected.
    EXPECT_FALSE(frame->action(606)->isEnabled());
}

// The status line names the active port and shows a download from its start to its end.
TEST_F(FrameTest, TheStatusLineFollowsADownload)
{
    start();
    // With no window, the session part of the status line is empty.
    frame->refreshStatusBar();
    EXPECT_EQ(frame->sessionStatus(), QString());
    SessionWindow* window = openPort(1);
    ASSERT_NE(window, nullptr);
    frame->refreshStatusBar();
    EXPECT_EQ(frame->sessionStatus().toStdString(),
              "Com1  " + ports[0].path + "  115200  connected");
    EXPECT_EQ(frame->portStatus(1), QString());

    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("firmware.img"));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 16384 bytes of one value, which the box then asks for in four sector requests.
        file.write(QByteArray(16384, '\x5a'));
    }
    sessions[1].pendingImageFile = image.toStdString();   // as a recent image chosen
    sessions[1].hasPendingImage = true;
    // The box's start line, ended by CR, begins the download of the pending image.
    ports[0].write("s:down_start 0004\r");
    ASSERT_TRUE(waitFor([&] {
        frame->refreshStatusBar();
        return frame->portStatus(1).startsWith(QStringLiteral("Com1: firmware.img  0 %  0:0"));
    })) << frame->portStatus(1).toStdString();
    for (const char* request : {"s:down_sector 0000\r", "s:down_sector 0001\r",
                                "s:down_sector 0002\r", "s:down_sector 0003\r"}) {
        ports[0].write(request);
        // Each sector request must be answered with 4100 bytes, read in full before the next
        // request is written.
        ASSERT_EQ(ports[0].read(4100).size(), 4100u);
    }
    ports[0].write("s:down_stop 0000\r");
    // After the stop line, the port's status reports all four sectors flashed.
    EXPECT_TRUE(waitFor([&] {
        frame->refreshStatusBar();
        return frame->portStatus(1).startsWith(
            QStringLiteral("Com1: firmware.img flashed, 4 of 4 sectors in 0:0"));
    })) << frame->portStatus(1).toStdString();
}

// The adapter behind COM1 (reached through a by-id link named on the command line) is
// pulled and plugged back: the status line says the port is lost, then connected again.
TEST_F(FrameTest, ALostPortIsShownAndReopenedWhenItsDeviceReturns)
{
    start();
    QTemporaryDir folder;
    const std::string link = folder.filePath(QStringLiteral("usb-Box-if00-port0")).toStdString();
    // COM1 is reached through this link, as it would be through a by-id path.
    ASSERT_EQ(::symlink(ports[0].path.c_str(), link.c_str()), 0);
    setDeviceOverride(1, link);
    SessionWindow* window = openPort(1);
    ASSERT_NE(window, nullptr);
    const auto statusIs = [&](const std::string& state) {
        return waitFor([&] {
            frame->refreshStatusBar();
            return frame->sessionStatus().toStdString() == "Com1  " + link + "  115200  " + state;
        });
    };
    EXPECT_TRUE(statusIs("connected")) << frame->sessionStatus().toStdString();

    ::unlink(link.c_str());
    // Removing the link and closing the pseudo-terminal's master end make the device disappear.
    ports[0].closeMaster();
    EXPECT_TRUE(statusIs("port lost, waiting for the device")) << frame->sessionStatus().toStdString();
    frame->refreshMenuState();
    // While the port is lost, the menu offers Connect.
    EXPECT_EQ(frame->action(603)->text(), QStringLiteral("Connect                    Home"));

    Pty replugged;
    // The link now points at a new pseudo-terminal, and the session reconnects through it.
    ASSERT_EQ(::symlink(replugged.path.c_str(), link.c_str()), 0);
    EXPECT_TRUE(statusIs("connected")) << frame->sessionStatus().toStdString();
    replugged.write("boot> ");
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(sessions[1].screenMutex);
        // The whole screen is copied under its mutex and searched for the box's prompt.
        const std::string cells(reinterpret_cast<const char*>(sessions[1].screen.cells()), kScreenCells);
        return cells.find("boot> ") != std::string::npos;
    }));
    window->close();
    // The override is cleared so that later tests use the usual device.
    setDeviceOverride(1, "");
}

// Four ports with something to say, at the frame's default size: every text is shown, whole
// or shortened to its share of the line, and the whole of it is in the tooltip.
TEST_F(FrameTest, TheStatusLineStaysReadableWithFourSessions)
{
    start();
    frame->show();
    for (int port = 1; port <= 4; ++port) {
        ASSERT_NE(openPort(port), nullptr);
        TransferOutcome flashed;
        flashed.kind = TransferOutcome::Kind::flashed;
        // The names are long, so each text has to be shortened to fit its share of the line.
        flashed.file = "a-rather-long-firmware-image-name-" + std::to_string(port) + ".img";
        flashed.done = flashed.total = 256;
        // 92000 ms is 92 seconds, which the status line shows as 1:32.
        flashed.elapsedMs = 92000;
        recordOutcome(sessions[port], flashed);
    }
    frame->refreshStatusBar();
    // Lets the status bar lay out its labels before their widths are read.
    QCoreApplication::processEvents();
    QStatusBar* line = frame->statusBar();
    int used = 0;
    for (int port = 1; port <= 4; ++port) {
        auto* label = line->findChild<QLabel*>(QStringLiteral("Com%1Status").arg(port));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Com%1:").arg(port)));
        // The shown text, shortened or not, fits its label, while the tooltip holds the whole
        // text.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        EXPECT_TRUE(label->toolTip().endsWith(QStringLiteral("flashed, 256 of 256 sectors in 1:32")));
        EXPECT_EQ(frame->portStatus(port), label->toolTip());
        used += label->width();
    }
    // The four labels together fit within the status bar's width.
    EXPECT_LE(used, line->width());
    // The outcomes recorded above are cleared again.
    for (int port = 1; port <= 4; ++port)
        clearOutcome(sessions[port]);
}

TEST_F(FrameTest, TheWindowMenuListsTheSessionWindowsInCreationOrder)
{
    start();
    openPort(3);
    openPort(1);
    // The list is filled when the menu is about to show, so the signal is emitted by hand.
    emit frame->windowMenu()->aboutToShow();
    // The list entries are the actions that carry no command id.
    QStringList listed;
    QStringList checked;
    QAction* firstEntry = nullptr;
    for (QAction* action : frame->windowMenu()->actions()) {
        // Separators and command items, which carry an id in their data, are skipped.
        if (action->isSeparator() || !action->data().isNull())
            continue;
        listed << action->text();
        if (action->isChecked())
            checked << action->text();
        if (!firstEntry)
            firstEntry = action;
    }
    // The list is in creation order: COM3 comes first although COM1 was opened last and is active.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("&1 Com3"), QStringLiteral("&2 Com1")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("&2 Com1")});
    ASSERT_NE(firstEntry, nullptr);
    // Triggering the first entry makes COM3's window the active one.
    firstEntry->trigger();
    EXPECT_EQ(frame->activeSessionWindow(), frame->sessionWindowOfPort(3));
}

TEST_F(FrameTest, NoSettingsFileGivesTheDocumentedDefaults)
{
    startWithoutSettingsFile();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Kestrel Tester"));
    // The default place is 100,100 and the default size 720 by 490.
    EXPECT_EQ(frame->geometry(), QRect(100, 100, 720, 490));
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(recentFiles.empty());
    EXPECT_EQ(frame->objectName(), QStringLiteral("TORVAWndClass"));
}

TEST_F(FrameTest, CountryEightyTwoGivesTheKoreanTitle)
{
    writeSettings("[Settings]\niCountry=82\n");
    start();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("케스트럴 시험기"));
}

TEST_F(FrameTest, SettingsSurviveARunUnchanged)
{
    writeSettings("; the technician's notes\n[Settings]\niCountry=1\nAlwaysOnTop=1\n"
                  "WinLeft0=150\nWinTop0=120\nWinRight0=950\nWinBottom0=720\n"
                  "WinLeft1=30\nWinTop1=40\nWinRight1=530\nWinBottom1=340\n"
                  "RecentFile1=/images/one.img\nRecentFile2=/images/two&three.bin\n"
                  "Unknown=kept\n");
    start();
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    // 800 by 600 comes from 950-150 and 720-120. The COM1 window's 500 by 300 comes from 530-30
    // and 340-40.
    EXPECT_EQ(frame->geometry(), QRect(150, 120, 800, 600));
    SessionWindow* window = openPort(1);
    EXPECT_EQ(window->geometry(), QRect(30, 40, 500, 300));
    exitProgram();

    const Profile saved = loadProfile(settingsPath);
    auto value = [&](const char* key) { return profileString(saved, "Settings", key, "-"); };
    EXPECT_EQ(value("AlwaysOnTop"), "1");
    EXPECT_EQ(value("iCountry"), "1");
    // Port and Baudrate are written even though the input had neither.
    EXPECT_EQ(value("Port"), "1");
    EXPECT_EQ(value("Baudrate"), "115200");
    EXPECT_EQ(value("WinLeft0"), "150");
    EXPECT_EQ(value("WinBottom0"), "720");
    EXPECT_EQ(value("WinLeft1"), "30");
    EXPECT_EQ(value("WinBottom1"), "340");
    EXPECT_EQ(value("RecentFile1"), "/images/one.img");
    EXPECT_EQ(value("RecentFile2"), "/images/two&three.bin");
    EXPECT_EQ(value("Unknown"), "kept");
    // The [Ports] section records COM1's device path.
    EXPECT_EQ(profileString(saved, "Ports", "Com1", ""), ports[0].path);
    // The comment line at the top of the file is kept.
    EXPECT_NE(settingsText().find("; the technician's notes"), std::string::npos);
}

TEST_F(FrameTest, TheNormalRectanglesAreSavedForMinimisedWindows)
{
    start();
    SessionWindow* window = openPort(2);
    // The normal rectangle runs from 20,30 to 420,280; minimising the window and maximising the
    // frame must not change what is saved.
    window->setGeometry(20, 30, 400, 250);
    window->showMinimized();
    frame->showMaximized();
    exitProgram();
    const Profile saved = loadProfile(settingsPath);
    EXPECT_EQ(profileInt(saved, "Settings", "WinLeft2", 0), 20);
    EXPECT_EQ(profileInt(saved, "Settings", "WinRight2", 0), 420);
    EXPECT_EQ(profileInt(saved, "Settings", "WinBottom2", 0), 280);
    EXPECT_EQ(profileInt(saved, "Settings", "WinLeft0", 0), 100);
    // The frame keeps its default rectangle, 100 to 820 across (100 plus 720), even while
    // maximised.
    EXPECT_EQ(profileInt(saved, "Settings", "WinRight0", 0), 820);
}

TEST_F(FrameTest, AnOffScreenFrameStartsAtTheDefaultPlace)
{
    // A rectangle far outside any screen, 160 wide and 31 high, at -32000.
    writeSettings("[Settings]\nWinLeft0=-32000\nWinTop0=-32000\nWinRight0=-31840\n"
                  "WinBottom0=-31969\n");
    start();
    EXPECT_EQ(frame->geometry(), QRect(100, 100, 720, 490));
}

TEST_F(FrameTest, AHostileSettingsFileStillShowsEveryWindow)
{
    // The length of 19 is given explicitly because the text starts with a NUL: three unprintable
    // bytes, a space, "junk", a newline, then an unclosed section header and its newline. After
    // that come out-of-range or negative rectangles, a negative country and flag, and a
    // 1000-character recent file.
    writeSettings(std::string("\x00\x01\xff junk\n[Settings\n", 19)
                  + "[Settings]\nWinLeft0=999999999\nWinTop0=999999999\nWinRight0=-5\n"
                    "WinBottom0=99999999999999\nWinLeft1=-4000\nWinTop1=-4000\n"
                    "WinRight1=-5000\nWinBottom1=-5000\nWinLeft2=5000\nWinTop2=5000\n"
                    "iCountry=-82\nAlwaysOnTop=-1\nRecentFile1=" + std::string(1000, 'q') + "\n");
    start();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Whatever the file says, the frame overlaps the primary screen.
    EXPECT_TRUE(screen.intersects(frame->geometry()));
    for (const int port : {1, 2}) {
        SessionWindow* window = openPort(port);
        ASSERT_NE(window, nullptr);
        // Each session window overlaps the MDI viewport and starts at or below its top.
        EXPECT_TRUE(frame->mdiArea()->viewport()->rect().intersects(window->geometry())) << port;
        EXPECT_GE(window->y(), 0) << port;
    }
    // The window menu is also filled once with these windows in place.
    emit frame->windowMenu()->aboutToShow();
}

TEST_F(FrameTest, CleaningTheRecentListDeletesEveryRecentKeyAtExit)
{
    writeSettings("[Settings]\nRecentFile1=/images/a.img\nRecentFile2=/images/b.img\n"
                  "RecentFile3=/images/c.img\n");
    start();
    ASSERT_EQ(recentFiles.size(), 3u);
    SessionWindow* window = openPort(1);
    // Command 1100, sent from a session window, cleans the recent list.
    window->handleCommand(1100, 0);
    exitProgram();
    const std::string text = settingsText();
    // No RecentFile key of any number is left in the file.
    EXPECT_EQ(text.find("RecentFile"), std::string::npos) << text;
}

TEST_F(FrameTest, AlwaysOnTopTogglesWithoutMovingTheFrame)
{
    start();
    const QRect before = frame->geometry();
    frame->handleCommand(616, 0);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), before);
    // The item has no check box.
    EXPECT_FALSE(frame->action(616)->isCheckable());
    frame->handleCommand(616, 0);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    exitProgram();
    // The default of -1 tells a missing key apart from a saved 0.
    EXPECT_EQ(profileInt(loadProfile(settingsPath), "Settings", "AlwaysOnTop", -1), 0);
}

TEST_F(FrameTest, ReleaseNotesOpenOnceAndComeBackWhenMinimised)
{
    QTemporaryDir folder;
    QFile notes(QDir(folder.path()).filePath(QStringLiteral("lq409.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // The notes file holds a version followed by non-ASCII bytes, which the viewer must show as
    // the text expected below.
    notes.write("1.40R \xeb\xa6\xb4\xeb\xa6\xac\xec\x8a\xa4\n");
    notes.close();
    start();
    frame->setReleaseNotesFolder(folder.path());
    frame->handleCommand(614, 0);
    // QPointer becomes null when the viewer is deleted, which the last check waits for.
    QPointer<ReleaseNotesViewer> viewer = frame->releaseNotesViewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->toPlainText(), QStringLiteral("1.40R 릴리스\n"));
    EXPECT_TRUE(viewer->isReadOnly());
    viewer->showMinimized();
    // Asked for again, the same viewer is reused and brought back from minimised.
    frame->handleCommand(614, 0);
    EXPECT_EQ(frame->releaseNotesViewer(), viewer.data());
    EXPECT_FALSE(viewer->isMinimized());
    exitProgram();
    // Exit deletes the viewer; the wait lets that deletion happen from the event loop.
    EXPECT_TRUE(waitFor([&] { return viewer.isNull(); }));
}

TEST_F(FrameTest, ReleaseNotesInTheKoreanCodePageAreDecoded)
{
    // Bytes outside ASCII are read in the Korean code page, while plain ASCII passes unchanged.
    EXPECT_EQ(decodeReleaseNotes(QByteArray("\xb8\xde\xb8\xf0")), QStringLiteral("메모"));
    EXPECT_EQ(decodeReleaseNotes(QByteArray("plain")), QStringLiteral("plain"));
}
