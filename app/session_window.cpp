/*
 * Runs the MDI child of one COM port around a session record that it finds through the view's
 * handle. The constructor connects the view's typed and pasted signals to the port and creates the
 * session. teardown destroys the session once, after an accepted close or in the destructor.
 * Commands from the menus, the pop-up and posted notices all enter through handleCommand, which
 * looks the session up each time and drops any command the busy state refuses. Right clicks on the
 * viewport are filtered here to show a pop-up built from the session's menu state, and moves and
 * resizes in the normal state keep the rectangle that normalRect reports.
 */
#include "app/session_window.h"

#include "app/artwork.h"
#include "app/command_ids.h"
#include "app/menu_rules.h"
#include "app/outside_window_notice.h"
#include "app/port_settings_dialog.h"
#include "app/qt_window_backend.h"
#include "link/completion_notices.h"
#include "link/file_selection.h"
#include "link/mode_command.h"
#include "download/recent_files.h"
#include "resources/menu_texts.h"
#include "resources/strings.h"
#include "views/terminal_view.h"
#include "link/port_control.h"
#include "link/open_advice.h"
#include "link/reconnect.h"
#include "link/session_logging.h"
#include "session/session.h"
#include "link/transmit.h"
#include "platform/settings_location.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace {

constexpr char kStopQuestion[] = "Stop downloading and close program ?";
constexpr char kStopCaption[] = "Warning:If you break downloading the STB may not revive !!!";
constexpr char kConnectionFailed[] = "Connection failed.";
constexpr char kSettingsFailed[] = "Settings failed!";
constexpr char kPasteRefused[] = "Paste refused: a transfer is running on this port.";
constexpr char kPasteRefusedKorean[] = "전송 중에는 붙여 넣을 수 없습니다.";

// The session windows' own background (the colour the client area shows before the screen).
const QColor kSessionBackground(0x40, 0x80, 0xC0);

// Any answer other than Yes keeps the transfer running.
bool userConfirmsStop(QWidget* owner)
{
    return showMessageBox(owner, kStopQuestion, kStopCaption, MessageIcon::Warning,
                          MessageButtons::YesNo)
           == MessageAnswer::Yes;
}

void warn(QWidget* owner, const std::string& text)
{
    showMessageBox(owner, text, productTitle(koreanUi), MessageIcon::Warning, MessageButtons::Ok);
}

// The mode sent for each update command. updateSoftware and any command not listed give 0, the
// same mode that a recent-file choice sends.
int modeOf(int command)
{
    switch (command) {
    case cmd::updateFirmware:
        return 1;
    case cmd::updateBootLoader:
        return 2;
    case cmd::updateCas:
        return 3;
    default:
        return 0;
    }
}

} // namespace

SessionWindow::SessionWindow(int portNumber, QWidget* parent)
    : QMdiSubWindow(parent), view_(new TerminalView), portNumber_(portNumber)
{
    // With this attribute every accepted close leads to the destructor, and so to teardown.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Com%1").arg(portNumber));
    setWindowIcon(applicationIcon());
    view_->setObjectName(QStringLiteral("IconChildClass"));
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Window, kSessionBackground);
    view_->setPalette(palette);
    setWidget(view_);
    // Filtered so that the viewport's right clicks pass through eventFilter before the view
    // receives them.
    view_->viewport()->installEventFilter(this);
    // The window binds no key of its own: every Ctrl+letter goes to the box (Ctrl+W as 0x17,
    // not a close), and its system menu keeps the window commands without Qt's extras.
    if (QMenu* menu = systemMenu()) {
        for (QAction* action : menu->actions()) {
            action->setShortcuts({});
            if (action->isCheckable())      // "Stay on Top"
                menu->removeAction(action);
        }
    }
    connect(view_, &TerminalView::typed, this,
            [this](uint8_t byte) { sendTypedChar(handle(), byte); });
    connect(view_, &TerminalView::pasted, this, [this](const QByteArray& bytes) {
        const auto* text = reinterpret_cast<const uint8_t*>(bytes.constData());
        // Only a refusal is reported, in the language of the UI; any other outcome is silent.
        if (sendPastedText(handle(), text, size_t(bytes.size())) == PasteOutcome::refused)
            warn(view_, localized(kPasteRefused, kPasteRefusedKorean));
    });
    // The session is created only after the widget and the signals are in place. If no record
    // exists, showDeviceOfPort does nothing.
    initSession(handle(), portNumber);
    showDeviceOfPort();
}

void SessionWindow::showDeviceOfPort()
{
    Session* s = sessionOf(handle());
    // The path is read again from the settings file only while the port is closed and no reconnect
    // wait is running.
    if (s && s->connected.load() == 0 && !s->reconnectWaiting.load())
        s->devicePath = serialDevicePath(s->portNumber, settingsFilePath());
}

SessionWindow::~SessionWindow() { teardown(); }

SessionWindow* SessionWindow::fromHandle(Window window)
{
    TerminalView* view = TerminalView::fromHandle(window);
    // The view's parent is the sub-window that took it with setWidget. qobject_cast gives nullptr
    // for any other parent.
    return view ? qobject_cast<SessionWindow*>(view->parentWidget()) : nullptr;
}

Window SessionWindow::handle() const { return view_->handle(); }

void SessionWindow::teardown()
{
    // Prevents a second destroySession: an accepted close tears down first, and the destructor
    // that follows must not repeat it.
    if (!open_)
        return;
    open_ = false;
    destroySession(handle());
}

Rect SessionWindow::normalRect() const
{
    // Example: a normal geometry at (10, 20) of size 300×200 gives {10, 20, 310, 220}. Until the
    // first move or resize in the normal state, the current geometry is used.
    const QRect r = normalGeometry_.isValid() ? normalGeometry_ : geometry();
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void SessionWindow::rememberNormalGeometry()
{
    // Minimised, maximised and shaded geometries are ignored, so normalGeometry_ keeps the last
    // normal one.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && !isShaded())
        normalGeometry_ = geometry();
}

void SessionWindow::moveEvent(QMoveEvent* event)
{
    QMdiSubWindow::moveEvent(event);
    rememberNormalGeometry();
}

void SessionWindow::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    rememberNormalGeometry();
}

void SessionWindow::closeEvent(QCloseEvent* event)
{
    // The question is about this window's own session, whichever session was looked up last.
    const Session* s = sessionOf(handle());
    // Without a transfer, or after a Yes, the close goes ahead. A No ignores the event and the
    // session stays open.
    if (s && s->transferActive.load() != 0 && !userConfirmsStop(view_)) {
        event->ignore();
        return;
    }
    teardown();
    QMdiSubWindow::closeEvent(event);
}

void SessionWindow::handleCommand(int command, intptr_t param)
{
    Session* s = sessionOf(handle());
    if (!s)
        return;
    // The busy check comes before the switch, so a refused command reaches no handler.
    if (menuViewOf(*s).busy && refusedWhileBusy(command, param))
        return;
    const Window window = handle();
    switch (command) {
    case cmd::close:
        // Queued, so the close and any stop question it asks run after this call and its caller
        // have returned, not inside them.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    case cmd::portSettings:
        runPortSettings();
        break;
    case cmd::connect:
        connectOrDisconnect();
        break;
    case cmd::updateChannelData:
        // A non-zero param starts the stream download; zero asks for a data file first.
        if (param != 0)
            startStreamDownload(window);
        else
            chooseDataFile(window);
        break;
    case cmd::updateSoftware:
    case cmd::updateFirmware:
    case cmd::updateBootLoader:
    case cmd::updateCas:
        // A direct update command clears any image chosen from the recent list before the mode is
        // sent.
        s->hasPendingImage = false;
        sendModeCommand(window, modeOf(command));
        break;
    case cmd::upload:
        handleUploadCommand(window);
        break;
    case cmd::cleanRecentFiles:
        recentFiles.clear();
        break;
    case cmd::dataBlockReceived:
    case cmd::dataBlockTransmitted:
        handleDataBlockNotice(frameWindow(), window, command, param);
        break;
    case cmd::portLost:
        if (handlePortLost(window) == 1)
            notifyExternalSessionWindow(1);
        break;
    case cmd::logToFile:
        chooseLogFile(window);
        break;
    case cmd::logFailed:
        handleLogFailed(window);
        break;
    case cmd::portReturned:
        // Acted on only while a reconnect wait is running and the port is closed. The second
        // notice is sent when handlePortReturned gives 0 and the wait has ended.
        if (s->reconnectWaiting.load() && s->connected.load() == 0) {
            notifyExternalSessionWindow(0);
            if (handlePortReturned(window) == 0 && !s->reconnectWaiting.load())
                notifyExternalSessionWindow(1);
        }
        break;
    default:
        // recentFile1..recentFile9 map to list indices 0..8. An index past the end of the list
        // does nothing; for example, recentFile3 with two entries is ignored.
        if (command >= cmd::recentFile1 && command <= cmd::recentFile9) {
            const std::size_t index = std::size_t(command - cmd::recentFile1);
            if (index < recentFiles.size()) {
                s->pendingImageFile = recentFiles[index];
                s->hasPendingImage = true;
                sendModeCommand(window, 0);
            }
        }
        break;
    }
}

void SessionWindow::connectOrDisconnect()
{
    const Window window = handle();
    Session* s = sessionOf(window);
    if (!s)
        return;
    if (s->connected.load() == 1) {
        // Disconnecting during a transfer needs the same confirmation as closing the window.
        if (s->transferActive.load() != 0 && !userConfirmsStop(view_))
            return;
        view_->destroyScreenCaret();
        closePort(window);
        notifyExternalSessionWindow(1);
        return;
    }
    // Connecting by hand ends the wait for a lost device: this open decides.
    stopWatchingForDevice(*s);
    notifyExternalSessionWindow(0);
    // openPort gives 0 on failure. The message is then built from the fixed text, then a blank
    // line and the recorded reason if there is one, then a line of advice if there is any.
    if (openPort(window) == 0) {
        std::string text = kConnectionFailed;
        if (!s->openFailure.empty())
            text += "\n\n" + s->openFailure;
        // Under the reason, what the technician can do about it.
        const std::string advice =
            openFailureAdvice(gatherOpenFailureFacts(s->devicePath, s->openFailureError), koreanUi);
        if (!advice.empty())
            text += "\n" + advice;
        warn(view_, text);
    }
}

void SessionWindow::runPortSettings()
{
    const Window window = handle();
    Session* s = sessionOf(window);
    if (!s)
        return;
    // The dialog edits this session, whatever other windows look up while it is open.
    runPortSettingsDialog(view_, s);
    // open_ is false when teardown ran while the dialog was up; in that case nothing more is done.
    if (!open_)
        return;
    showDeviceOfPort();
    // Settings are applied to the port only while it is open.
    if (s->connected.load() != 1)
        return;
    if (applyPortSettings(window) == 0)
        warn(view_, kSettingsFailed);
}

QMenu* SessionWindow::buildPopup(QWidget* parent)
{
    const Session* s = sessionOf(handle());
    if (!s)
        return nullptr;
    auto* menu = new QMenu(parent);
    for (const PopupEntry& entry : sessionPopupEntries(menuViewOf(*s), recentFiles, koreanUi)) {
        // An id of 0 marks a separator.
        if (entry.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(entry.text));
        action->setData(entry.id);
        action->setEnabled(entry.enabled);
        // Only where it is checked: an empty check box beside an item reads as a setting.
        action->setCheckable(entry.checkable && entry.checked);
        action->setChecked(entry.checked);
    }
    return menu;
}

void SessionWindow::showPopup(const QPoint& viewPoint)
{
    // exec runs a nested event loop during which the window may be deleted. The guard keeps
    // handleCommand from running on a deleted window.
    QPointer<SessionWindow> self(this);
    QMenu* menu = buildPopup(nullptr);
    if (!menu)
        return;
    QAction* chosen = menu->exec(view_->viewport()->mapToGlobal(viewPoint));
    // When nothing is chosen, the id is 0, which is never carried out.
    const int id = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (self && id != 0)
        handleCommand(id, 0);
}

bool SessionWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The pop-up opens when the right button comes up where it went down, at that point.
    if (watched == view_->viewport()) {
        // The context-menu event of that click stays here: passed on, it reaches the
        // sub-window, which shows its system menu instead once that menu has been open.
        if (event->type() == QEvent::ContextMenu)
            return true;
        // The press is remembered, so a right release without a right press first seen on this
        // viewport opens nothing.
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton)
                rightButtonDown_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                const bool wasDown = rightButtonDown_;
                rightButtonDown_ = false;
                if (wasDown) {
                    // Returning true keeps the release away from the view.
                    showPopup(mouse->position().toPoint());
                    return true;
                }
            }
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}
