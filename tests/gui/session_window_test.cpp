// The session window: connecting and disconnecting, the close question of its own session,
// commands refused during a transfer, the pop-up, typing, the outside notice.
#include "shell_fixture.h"

#include "app/frame_window.h"
#include "app/session_window.h"
#include "download/recent_files.h"
#include "platform/window.h"
#include "views/terminal_view.h"
#include "resources/strings.h"
#include "session/session.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMenu>
#include <QTest>

#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>

namespace {

// Flattens a menu into its action texts in order, with "-" for each separator, so a test can
// compare a whole popup layout, separators included, in one EXPECT_EQ.
QStringList textsOf(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Keeps only the enabled, non-separator actions, in menu order, so a test can assert which
// commands are greyed without restating the disabled ones.
QStringList enabledOf(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled())
            texts << action->text();
    }
    return texts;
}

// A program listening on the outside-window socket, as the port-sharing tool would.
class OutsideListener {
public:
    // Binds a Unix stream socket at the given path and listens on it, so the window side finds a
    // listener there; bind or listen failures are reported as non-fatal test failures and the
    // object is still built.
    explicit OutsideListener(const std::string& path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // At most sizeof sun_path - 1 bytes are copied; the address was value-initialised, so the
        // path always keeps its terminating zero.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    // Only the listening descriptor is closed here; each accepted connection is closed in
    // nextLine.
    ~OutsideListener() { close(fd_); }

    // The line of the next notice, or "" when none came within five seconds.
    std::string nextLine()
    {
        pollfd p{fd_, POLLIN, 0};
        // Each notice is expected on a connection of its own, so a pending connection within 5000
        // ms means a notice has arrived.
        if (poll(&p, 1, 5000) != 1)
            return {};
        const int connection = accept(fd_, nullptr, nullptr);
        std::string line;
        char ch;
        // Reads one byte at a time up to the newline or the end of the stream, leaving the newline
        // out, so "401\n" gives "401".
        while (read(connection, &ch, 1) == 1 && ch != '\n')
            line += ch;
        close(connection);
        return line;
    }

    bool quiet()
    {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }

private:
    int fd_ = -1;
};

} // namespace

using SessionWindowTest = ShellTest;

TEST_F(SessionWindowTest, TheCloseQuestionIsAboutTheWindowsOwnTransfer)
{
    start();
    SessionWindow* idle = openPort(1);
    SessionWindow* flashing = openPort(2);
    // ASSERT stops the test here, because the lines below dereference both windows.
    ASSERT_TRUE(idle && flashing);
    sessions[2].transferActive = 1;
    // The idle window painted last: it is the session looked up last on this thread.
    idle->view()->viewport()->repaint();
    // This lookup sets the "last looked up" session to the idle one, so if the window judged its
    // close question by that lookup it would see no transfer; the question asked below shows it
    // checks its own session.
    findSessionByWindow(idle->handle());

    // Every box shown while this object lives is answered No and its text is recorded.
    BoxAnswerer answer(QMessageBox::No);
    // One question, answered No: the window stays registered for port 2 and its transfer flag and
    // connection are left as they were.
    EXPECT_FALSE(flashing->close());
    EXPECT_EQ(answer.texts.size(), 1);
    EXPECT_EQ(frame->sessionWindowOfPort(2), flashing);
    EXPECT_EQ(sessions[2].transferActive.load(), 1);
    EXPECT_EQ(sessions[2].connected.load(), 1);

    // The reverse: the idle window closes without a question while the other transfers.
    findSessionByWindow(flashing->handle());
    // Now the last lookup points at the transferring session, yet the idle window closes at once;
    // the text count stays at 1.
    EXPECT_TRUE(idle->close());
    EXPECT_EQ(answer.texts.size(), 1);
    EXPECT_EQ(frame->sessionWindowOfPort(1), nullptr);
}

TEST_F(SessionWindowTest, DisconnectingDuringATransferAsksFirst)
{
    start();
    SessionWindow* window = openPort(1);
    sessions[1].transferActive = 1;
    {
        // Answered No, the command must leave port 2 connected.
        BoxAnswerer answer(QMessageBox::No);
        window->handleCommand(603, 0);
        EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Stop downloading and close program ?")});
        EXPECT_EQ(sessions[1].connected.load(), 1);
    }
    BoxAnswerer answer(QMessageBox::Yes);
    window->handleCommand(603, 0);
    EXPECT_EQ(sessions[1].connected.load(), 0);
    // The flag lives in the shared sessions table, so it is cleared before the test ends.
    sessions[1].transferActive = 0;
}

TEST_F(SessionWindowTest, AFailedConnectionSaysWhyAndLeavesTheWindowOpen)
{
    // Com3 is pointed at a device path that does not exist, so opening port 3 is bound to fail.
    writeSettings("[Ports]\nCom3=/nonexistent/tty-for-kestrel\n");
    start();
    BoxAnswerer answer(QMessageBox::Ok);
    SessionWindow* window = openPort(3);
    // openPort still returns a window: a failed connection leaves the window open, disconnected.
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(answer.texts[0].startsWith(QStringLiteral("Connection failed.")));
    EXPECT_TRUE(answer.texts[0].contains(QStringLiteral("/nonexistent/tty-for-kestrel")));
    // Where to choose another device, and the devices there are (none in this folder).
    EXPECT_TRUE(answer.texts[0].contains(QStringLiteral("under \"Settings...\" in the window's")));
    EXPECT_EQ(answer.captions[0], QStringLiteral("Kestrel Tester"));
    EXPECT_EQ(sessions[3].connected.load(), 0);
}

// Under the reason, what to do about it: in the interface's language, with the facts of this
// machine (here: the program holding the port is this test itself).
TEST_F(SessionWindowTest, AFailedConnectionSaysWhatToDo)
{
    writeSettings("");
    start();
    // The test process itself takes an exclusive, non-blocking lock on port 2's device, so
    // connecting to port 2 fails as busy and the message names this process as the holder.
    ASSERT_EQ(flock(ports[1].slave, LOCK_EX | LOCK_NB), 0);
    // The holder is shown as "(PID n)", with n this test's own process ID.
    const QString holder = QStringLiteral("(PID %1)").arg(getpid());
    struct Case {
        bool korean;
        int port;
        QStringList lines;
    };
    // The English case checks every line of the advice; the Korean case checks only the translated
    // holder heading and the PID line.
    const Case cases[] = {
        {false, 2, {"Connection failed.", ": Device or resource busy", "The port is held by:", holder,
                    "Close it and connect again."}},
        {true, 2, {"이 포트를 사용 중인 프로그램:", holder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.korean ? "korean" : "english");
        // Set before openPort, so the failure message is built in the chosen language.
        koreanUi = c.korean;
        BoxAnswerer answer(QMessageBox::Ok);
        SessionWindow* window = openPort(c.port);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(answer.texts.size(), 1);
        for (const QString& line : c.lines)
            EXPECT_TRUE(answer.texts[0].contains(line)) << answer.texts[0].toStdString();
        window->close();
        // The next case opens port 2 again, so the frame must have dropped this window first.
        ASSERT_TRUE(waitFor([&] { return frame->sessionWindowOfPort(c.port) == nullptr; }));
    }
    // Language and lock are put back so later tests see an English interface and a free port.
    koreanUi = false;
    flock(ports[1].slave, LOCK_UN);
}

TEST_F(SessionWindowTest, TheDisconnectedPopupOffersConnectSettingsAndClose)
{
    start();
    SessionWindow* window = openPort(1);
    // The command leaves the session disconnected here, so the popup offers Connect instead of
    // Disconnect.
    window->handleCommand(603, 0);
    std::unique_ptr<QMenu> popup(window->buildPopup(nullptr));
    // The padding spaces are part of each text and line the shortcut names up in columns; the
    // layout is compared exactly.
    EXPECT_EQ(textsOf(popup.get()),
              (QStringList{QStringLiteral("Connect                    Home"),
                           QStringLiteral("Settings..."), QStringLiteral("-"),
                           QStringLiteral("Close                        Alt+F4"), QStringLiteral("-"),
                           QStringLiteral("Log to File...")}));
}

TEST_F(SessionWindowTest, WhileArmedOnlyUploadIsOfferedAmongTheDownloads)
{
    writeSettings("[Settings]\nRecentFile1=/images/one.img\nRecentFile2=/images/t&o.img\n"
                  "RecentFile3=/images/three.img\n");
    start();
    SessionWindow* window = openPort(2);
    sessions[2].downloadArmed = 1;
    std::unique_ptr<QMenu> popup(window->buildPopup(nullptr));
    const QStringList texts = textsOf(popup.get());
    // An "&" in a file name is doubled so the menu shows it literally; " &2 " is the entry's own
    // mnemonic prefix.
    EXPECT_TRUE(texts.contains(QStringLiteral(" &2 /images/t&&o.img")));
    // With a download armed, Upload is the only transfer command enabled; Disconnect, the
    // recent-list cleanup, Close and logging stay available.
    EXPECT_EQ(enabledOf(popup.get()),
              (QStringList{QStringLiteral("Disconnect                Home"),
                           QStringLiteral("Clean Recent Files List"),
                           QStringLiteral("Upload...                    PgUp"),
                           QStringLiteral("Close                        Alt+F4"),
                           QStringLiteral("Log to File...")}));
    sessions[2].downloadArmed = 0;
}

// A transfer greys the update commands of its own window only: the other ports may start
// theirs at the same time.
TEST_F(SessionWindowTest, AnotherPortsTransferLeavesThisWindowsCommandsAlone)
{
    start();
    SessionWindow* receiving = openPort(1);
    SessionWindow* flashing = openPort(2);
    SessionWindow* idle = openPort(3);
    // Port 1 counts as busy through its receive conversation alone, without transferActive; port 2
    // through transferActive alone.
    sessions[1].transfer.mode = TransferMode::receive;
    sessions[1].transfer.conversationStep = int32_t(ReceiveStep::data);
    sessions[2].transferActive = 1;
    const QString software = QStringLiteral("Update Software (Safe)    F3");
    const QString channelData = QStringLiteral("Update Channel Data       F2");
    for (SessionWindow* busy : {receiving, flashing}) {
        std::unique_ptr<QMenu> popup(busy->buildPopup(nullptr));
        EXPECT_FALSE(enabledOf(popup.get()).contains(software)) << busy->portNumber();
        EXPECT_FALSE(enabledOf(popup.get()).contains(channelData)) << busy->portNumber();
    }
    std::unique_ptr<QMenu> popup(idle->buildPopup(nullptr));
    EXPECT_TRUE(enabledOf(popup.get()).contains(software));
    EXPECT_TRUE(enabledOf(popup.get()).contains(channelData));

    // The frame's menu actions follow the active sub-window, so each change of sub-window needs a
    // refresh before the actions are checked.
    frame->mdiArea()->setActiveSubWindow(idle);
    frame->refreshMenuState();
    EXPECT_TRUE(frame->action(606)->isEnabled());
    EXPECT_TRUE(frame->action(605)->isEnabled());
    frame->mdiArea()->setActiveSubWindow(receiving);
    frame->refreshMenuState();
    EXPECT_FALSE(frame->action(606)->isEnabled());

    // And the idle window's command goes out on its own port while the others are busy.
    idle->handleCommand(606, 0);
    // Twelve bytes on ports[2], which is port 3's device (ports are indexed from zero), so the
    // command goes only to the idle window's own port.
    EXPECT_EQ(ports[2].read(12), "\rm:software\r");
    sessions[1].transfer.mode = TransferMode::idle;
    sessions[1].transfer.conversationStep = 0;
    sessions[2].transferActive = 0;
}

TEST_F(SessionWindowTest, ARightClickShowsThePopupWhereTheButtonWentUp)
{
    start();
    SessionWindow* window = openPort(1);
    QStringList shown;
    BoxAnswerer answer(QMessageBox::Ok);
    // The hook catches the popup when it is shown, records its texts and closes it, returning true
    // so that widget counts as handled and the test can go on.
    answer.other = [&](QWidget* widget) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            shown = textsOf(menu);
            menu->close();
            return true;
        }
        return false;
    };
    QWidget* viewport = window->view()->viewport();
    // Press and release at the same point; the popup is expected once the button goes up.
    QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(40, 30));
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(40, 30));
    ASSERT_FALSE(shown.isEmpty());
    // The session is connected, so the popup begins with Disconnect.
    EXPECT_EQ(shown.first(), QStringLiteral("Disconnect                Home"));
    EXPECT_EQ(shown.last(), QStringLiteral("Log to File..."));
}

// The right click's context-menu event is the view's own: the sub-window never answers it
// with its system menu.
TEST_F(SessionWindowTest, TheRightClicksContextMenuEventStaysWithTheView)
{
    start();
    SessionWindow* window = openPort(1);
    QWidget* viewport = window->view()->viewport();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(40, 30),
                            viewport->mapToGlobal(QPoint(40, 30)));
    // sendEvent returns true here only if the viewport accepts the event, and no popup may be left
    // open afterwards.
    EXPECT_TRUE(QCoreApplication::sendEvent(viewport, &click));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(SessionWindowTest, UpdateCommandsDuringAStreamSendNothing)
{
    writeSettings("[Settings]\nRecentFile1=/images/one.img\n");
    start();
    SessionWindow* window = openPort(1);
    sessions[1].transferActive = 1;     // a data stream is going out
    // Each of these five commands is refused while the stream runs: no byte reaches port 1 and no
    // image is queued.
    for (const int command : {606, 607, 621, 622, 1101})
        window->handleCommand(command, 0);
    // A single byte is awaited for 200 ms; an empty result means nothing was written.
    EXPECT_EQ(ports[0].read(1, std::chrono::milliseconds(200)), "");
    EXPECT_FALSE(sessions[1].hasPendingImage);
    sessions[1].transferActive = 0;

    // Once the stream has ended, the same command writes its twelve bytes.
    window->handleCommand(606, 0);
    EXPECT_EQ(ports[0].read(12), "\rm:software\r");
}

// Ctrl+W is a character for the box like every Ctrl+letter; the window binds no key and its
// system menu carries no shortcut and no "Stay on Top".
TEST_F(SessionWindowTest, CtrlWGoesToTheBoxAndClosesNothing)
{
    start();
    SessionWindow* window = openPort(1);
    // The frame is shown so the view can actually take focus.
    frame->show();
    window->view()->setFocus();
    // As X11 delivers it: the key W with Ctrl, whose text is the control character.
    QTest::sendKeyEvent(QTest::Click, window->view(), Qt::Key_W, QStringLiteral("\x17"),
                        Qt::ControlModifier);
    // Ctrl+W arrives on the port as the single control byte 0x17, and the window stays registered
    // for port 1.
    EXPECT_EQ(ports[0].read(1), "\x17");
    EXPECT_EQ(frame->sessionWindowOfPort(1), window);
    ASSERT_NE(window->systemMenu(), nullptr);
    // No system-menu action may carry a shortcut that could take Ctrl+W, and none may be
    // checkable.
    for (QAction* action : window->systemMenu()->actions()) {
        EXPECT_TRUE(action->shortcuts().isEmpty()) << action->text().toStdString();
        EXPECT_FALSE(action->isCheckable()) << action->text().toStdString();
    }
}

TEST_F(SessionWindowTest, TypedCharactersGoToThePort)
{
    start();
    SessionWindow* window = openPort(4);
    QTest::keyClicks(window->view(), QStringLiteral("ls"));
    QTest::keyClick(window->view(), Qt::Key_Return);
    // Return is sent as a carriage return, so three bytes arrive.
    EXPECT_EQ(ports[3].read(3), "ls\r");
}

TEST_F(SessionWindowTest, ALostDeviceClosesThePort)
{
    start();
    SessionWindow* window = openPort(1);
    // The command is posted from another thread and acted on later on the GUI thread, so the test
    // waits for the disconnect instead of checking at once.
    std::thread worker([&] { windows().postCommand(window->handle(), 640, 0); });
    worker.join();
    EXPECT_TRUE(waitFor([] { return sessions[1].connected.load() == 0; }));
    // The lost device closes the port only; the window stays open.
    EXPECT_EQ(frame->sessionWindowOfPort(1), window);
}

TEST_F(SessionWindowTest, WorkerRequestsReachTheWindowOnTheGuiThread)
{
    start();
    SessionWindow* window = openPort(2);
    // The handle is taken on the GUI thread before the worker starts, and is used after the window
    // has gone.
    const Window handle = window->handle();
    std::thread worker([&] {
        windows().setTitle(handle, "Com2 sector 0A chk=1F");
        // A box asked for by a worker does not wait: the worker gets the safe answer.
        EXPECT_EQ(windows().messageBox(handle, "text", "TORVA Error!", MessageIcon::Stop,
                                       MessageButtons::YesNo),
                  MessageAnswer::No);
    });
    worker.join();
    EXPECT_TRUE(waitFor([&] { return window->windowTitle() == QStringLiteral("Com2 sector 0A chk=1F"); }));
    QWidget* shownBox = nullptr;
    // The box requested by the worker is still shown on the GUI thread; the test finds it among
    // the visible top-level message boxes and closes it.
    EXPECT_TRUE(waitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
                shownBox = widget;
        }
        return shownBox != nullptr;
    }));
    if (shownBox)
        shownBox->close();
    // A command posted to a window that has gone is dropped.
    window->close();
    windows().postCommand(handle, 603, 0);
    // Delivers the posted command; port 2's session must be out of use, so the command to the gone
    // window opened nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(sessions[2].inUse.load(), 0);
}

TEST_F(SessionWindowTest, TheOutsideProgramHearsAboutOpeningAndClosing)
{
    // Created before start so the socket is already listening when the first window announces
    // itself; it lives in the test's private runtime folder.
    OutsideListener listener(runtimeFolder.path().toStdString() + "/SESSION_WINDOW");
    start();
    SessionWindow* window = openPort(1);
    // Each change of state sends one line: 401 after a connection, 400 after command 603
    // disconnects, 401 again when the same command reconnects.
    EXPECT_EQ(listener.nextLine(), "401");
    window->handleCommand(603, 0);
    EXPECT_EQ(listener.nextLine(), "400");
    window->handleCommand(603, 0);
    EXPECT_EQ(listener.nextLine(), "401");
}

TEST_F(SessionWindowTest, WithoutAListenerConnectingStillWorks)
{
    start();
    // No listener exists here, yet the port still opens and connects.
    EXPECT_NE(openPort(1), nullptr);
    EXPECT_EQ(sessions[1].connected.load(), 1);
}
