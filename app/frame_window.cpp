/*
 * Builds the menu bar from the frameMenus tables and sends every item's id through handleCommand,
 * where routeFrameCommand picks the target: open or close a port's session window, forward to the
 * active one, arrange the MDI children, or show a dialog. Just before a menu opens,
 * refreshMenuState sets its enabled states from the active session, and the Window menu rebuilds
 * its list of open windows. A timer rewrites the status bar from the sessions. Closing asks each
 * session window in turn. Then teardown, run once from either the close path or the destructor,
 * saves the frame rectangle into session slot 0 and writes the settings file.
 */
#include "app/frame_window.h"

#include "app/about_box.h"
#include "app/artwork.h"
#include "app/command_ids.h"
#include "app/mdi_arrangement.h"
#include "app/menu_rules.h"
#include "app/release_notes_viewer.h"
#include "app/session_window.h"
#include "app/settings_file.h"
#include "app/window_placement.h"
#include "link/status_line.h"
#include "platform/files.h"
#include "platform/tick.h"
#include "resources/menu_texts.h"
#include "resources/strings.h"
#include "session/session.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// Rect keeps exclusive right and bottom edges: QRect(10, 20, 100, 50) becomes Rect{10, 20, 110,
// 70}, and toQRect reverses that exactly.
Rect toRect(const QRect& r) { return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect toQRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// A check mark where the item is checked, and no empty box where it is not.
void markChecked(QAction* action, bool checked)
{
    action->setCheckable(checked);
    action->setChecked(checked);
}

std::vector<Rect> screenAreas()
{
    std::vector<Rect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(toRect(screen->geometry()));
    return areas;
}

} // namespace

FrameWindow::FrameWindow(std::string settingsFile, QWidget* parent)
    : QMainWindow(parent), settingsFile_(std::move(settingsFile)), mdi_(new QMdiArea(this)),
      notesFolder_(QCoreApplication::applicationDirPath())
{
    setObjectName(QStringLiteral("TORVAWndClass"));
    setWindowTitle(QString::fromUtf8(productTitle(koreanUi)));
    setWindowIcon(applicationIcon());
    // Applies the stored shared alwaysOnTop value, which setAlwaysOnTop also keeps up to date.
    if (alwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    buildMenus();
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        // Activation makes the window's session the current one.
        if (auto* session = qobject_cast<SessionWindow*>(window))
            findSessionByWindow(session->handle());
        refreshStatusBar();
    });
    sessionStatus_ = new QLabel(this);
    statusBar()->addWidget(sessionStatus_);
    // One label per COM port after the session label, in port order, matching statusTexts_[1..4].
    for (int port = 1; port <= 4; ++port) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Com%1Status").arg(port));
        statusBar()->addWidget(label);
        portStatus_ << label;
    }
    statusTimer_ = new QTimer(this);
    connect(statusTimer_, &QTimer::timeout, this, &FrameWindow::refreshStatusBar);
    statusTimer_->start(250);
    refreshStatusBar();
    setGeometry(toQRect(visibleFrameRect(sessions[0].windowRect, screenAreas(), kDefaultFrameRect)));
}

FrameWindow::~FrameWindow() { teardown(); }

Window FrameWindow::handle() const
{
    // The handle is this object's own address, so it names the frame only while the frame exists.
    return reinterpret_cast<Window>(const_cast<FrameWindow*>(this));
}

void FrameWindow::buildMenus()
{
    for (const FrameMenu& menuTable : frameMenus()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(menuTable.title));
        for (const FrameMenuItem& item : menuTable.items) {
            // An id of 0 in the tables marks a separator, not a command.
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.text));
            action->setData(item.id);
            // Keyed by command id, so refreshMenuState, action() and the connect label can find
            // each item.
            actions_.insert(item.id, action);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { handleCommand(id, 0); });
        }
        connect(menu, &QMenu::aboutToShow, this, &FrameWindow::refreshMenuState);
        // Only a menu whose title is exactly "Window" gets the window list. Both aboutToShow
        // handlers run before that menu opens.
        if (QString::fromUtf8(menuTable.title) == QStringLiteral("Window")) {
            windowMenu_ = menu;
            connect(menu, &QMenu::aboutToShow, this, &FrameWindow::rebuildWindowList);
        }
    }
}

void FrameWindow::rebuildWindowList()
{
    // The previous list, separator included, is removed and deleted first, so entries do not pile
    // up across openings.
    for (QAction* action : windowListActions_) {
        windowMenu_->removeAction(action);
        delete action;
    }
    windowListActions_.clear();
    QList<SessionWindow*> open;
    for (QMdiSubWindow* window : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        auto* session = qobject_cast<SessionWindow*>(window);
        if (session && session->isOpen())
            open << session;
    }
    if (open.isEmpty())
        return;
    windowListActions_ << windowMenu_->addSeparator();
    QMdiSubWindow* current = mdi_->currentSubWindow();
    // At most nine entries, numbered &1 to &9 in creation order; the current window is checked.
    for (int i = 0; i < open.size() && i < 9; ++i) {
        SessionWindow* session = open[i];
        QAction* action =
            windowMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(session->windowTitle()));
        markChecked(action, session == current);
        // A QPointer, so choosing an entry whose window was destroyed after the menu was built
        // does nothing.
        QPointer<SessionWindow> target(session);
        connect(action, &QAction::triggered, this, [this, target] {
            if (target)
                mdi_->setActiveSubWindow(target);
        });
        windowListActions_ << action;
    }
}

void FrameWindow::refreshMenuState()
{
    // COM1 to COM4 are checked when a window is open on that port; for example, n = 3 gives action
    // 503.
    for (int n = 1; n <= 4; ++n)
        markChecked(actions_.value(cmd::openCom1 + n - 1), sessionWindowOfPort(n) != nullptr);
    // The active window's own session, never whichever session was looked up last.
    SessionWindow* active = activeSessionWindow();
    const Session* session = active ? sessionOf(active->handle()) : nullptr;
    // With no active session, the default view with every field at its default is used.
    const SessionMenuView view = session ? menuViewOf(*session) : SessionMenuView{};
    const bool hasActive = session != nullptr;
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
        const int id = it.key();
        // The port items are never disabled here; the loop leaves their enabled state untouched.
        if (id >= cmd::openCom1 && id <= cmd::openCom4)
            continue;
        it.value()->setEnabled(frameItemEnabled(id, hasActive, view));
    }
    actions_.value(cmd::connect)->setText(QString::fromUtf8(connectText(view.connected, koreanUi)));
}

SessionWindow* FrameWindow::sessionWindowOfPort(int portNumber) const
{
    // Windows that are closed but not yet destroyed (isOpen false) do not count as the port's
    // window.
    for (QMdiSubWindow* window : mdi_->subWindowList()) {
        auto* session = qobject_cast<SessionWindow*>(window);
        if (session && session->isOpen() && session->portNumber() == portNumber)
            return session;
    }
    return nullptr;
}

SessionWindow* FrameWindow::activeSessionWindow() const
{
    auto* session = qobject_cast<SessionWindow*>(mdi_->currentSubWindow());
    return session && session->isOpen() ? session : nullptr;
}

void FrameWindow::openOrClosePort(int portNumber)
{
    // Choosing a port that already has a window closes it, so each COM item toggles.
    if (SessionWindow* existing = sessionWindowOfPort(portNumber)) {
        existing->close();
        return;
    }
    auto* window = new SessionWindow(portNumber);
    mdi_->addSubWindow(window);
    // The saved rectangle of that port's session slot is used when visibleSessionRect accepts it
    // against the MDI viewport; otherwise the port's default rectangle is used.
    const Rect place = visibleSessionRect(sessions[portNumber].windowRect,
                                          toRect(mdi_->viewport()->rect()),
                                          defaultSessionRect(portNumber));
    window->setGeometry(toQRect(place));
    window->show();
    mdi_->setActiveSubWindow(window);
    // A new window starts connecting at once, as if Connect had been chosen.
    window->handleCommand(cmd::connect, 0);
}

void FrameWindow::handleCommand(int command, intptr_t param)
{
    switch (routeFrameCommand(command)) {
    case FrameRoute::openOrClosePort:
        // Command ids 501 to 504 map to ports 1 to 4; for example, 503 gives COM3.
        openOrClosePort(command - cmd::openCom1 + 1);
        break;
    case FrameRoute::closeActive:
        if (SessionWindow* active = activeSessionWindow())
            active->close();
        break;
    case FrameRoute::forwardToActive:
        if (SessionWindow* active = activeSessionWindow())
            active->handleCommand(command, 0);
        break;
    case FrameRoute::arrangeIcons:
        arrangeIcons(mdi_);
        break;
    case FrameRoute::cascade:
        mdi_->cascadeSubWindows();
        break;
    case FrameRoute::tileHorizontal:
        tileStacked(mdi_);
        break;
    case FrameRoute::tileVertical:
        tileSideBySide(mdi_);
        break;
    case FrameRoute::releaseNotes:
        showReleaseNotes(notes_, notesFolder_);
        break;
    case FrameRoute::about: {
        AboutBox about(this);
        about.exec();
        break;
    }
    case FrameRoute::toggleAlwaysOnTop:
        // Toggles: a stored 0 turns the flag on, and any other value turns it off.
        setAlwaysOnTop(alwaysOnTop == 0);
        break;
    case FrameRoute::exit:
        // Queued, so the close runs from the event loop after this command handler has returned,
        // rather than inside it.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    case FrameRoute::dataBlockNotice:
        // The notices go to the window of the session whose conversation it is; one that
        // reaches the frame belongs to the active session.
        if (SessionWindow* active = activeSessionWindow())
            active->handleCommand(command, param);
        break;
    case FrameRoute::none:
        break;
    }
}

// Null when no viewer is open or after it has been destroyed.
ReleaseNotesViewer* FrameWindow::releaseNotesViewer() const { return notes_.data(); }

void FrameWindow::refreshStatusBar()
{
    SessionWindow* active = activeSessionWindow();
    const Session* session = active ? sessionOf(active->handle()) : nullptr;
    statusTexts_[0] = session ? QString::fromStdString(sessionStatusText(*session)) : QString();
    // One tick reading for all four ports, so their transfer lines are measured against the same
    // moment.
    const uint32_t now = tickCount();
    for (int port = 1; port <= 4; ++port) {
        QString text;
        if (SessionWindow* window = sessionWindowOfPort(port)) {
            if (Session* s = sessionOf(window->handle()))
                text = QString::fromStdString(transferStatusLine(*s, now));
        }
        statusTexts_[port] = text;
    }

    // Each text that is there gets an equal share of the line, shortened with "..." to fit
    // it; the whole text stays in its tooltip. So four busy ports stay readable side by side.
    QList<QLabel*> labels{sessionStatus_};
    labels += portStatus_;
    const int shown = int(std::count_if(statusTexts_.begin(), statusTexts_.end(),
                                        [](const QString& t) { return !t.isEmpty(); }));
    // Each shown text gets the width left after 12 pixels per gap, split evenly, but never less
    // than 40. For example, an 800-pixel bar with 3 texts gives (800 - 48) / 3 = 250. With nothing
    // shown the share is 0, and every label is hidden below anyway.
    const int share = shown == 0 ? 0 : std::max(40, (statusBar()->width() - 12 * (shown + 1)) / shown);
    for (int i = 0; i < labels.size(); ++i) {
        QLabel* label = labels[i];
        const QString& full = statusTexts_[size_t(i)];
        const QString fitted = label->fontMetrics().elidedText(full, Qt::ElideRight, share);
        // Only changed values are set, so the quarter-second refresh leaves unchanged labels
        // alone.
        if (label->text() != fitted)
            label->setText(fitted);
        if (label->toolTip() != full)
            label->setToolTip(full);
        label->setVisible(!full.isEmpty());
    }
}

QString FrameWindow::sessionStatus() const { return statusTexts_[0]; }

QString FrameWindow::portStatus(int portNumber) const
{
    // Ports outside 1 to 4 give an empty text rather than indexing past the array.
    return portNumber >= 1 && portNumber <= 4 ? statusTexts_[size_t(portNumber)] : QString();
}

void FrameWindow::setAlwaysOnTop(bool on)
{
    // Changing the flag hides the window: put it back where it was, the same size.
    const QRect place = geometry();
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // A hidden frame only has its flag changed and stays hidden.
    if (shown) {
        setGeometry(place);
        show();
    }
    alwaysOnTop = on ? 1 : 0;
}

int FrameWindow::closeAllSessions()
{
    // From the top of the stacking order down; the windows closed before a refusal stay closed.
    const QList<QMdiSubWindow*> stack = mdi_->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        auto* session = qobject_cast<SessionWindow*>(*it);
        // close returns false when the window refuses, which stops the loop at once.
        if (session && session->isOpen() && !session->close())
            return 0;
    }
    return 1;
}

void FrameWindow::closeEvent(QCloseEvent* event)
{
    // Once torn down, the frame closes without asking the sessions again.
    if (tornDown_) {
        event->accept();
        return;
    }
    // The release notes viewer is closed first, and its result is not checked.
    if (notes_)
        notes_->close();
    if (closeAllSessions() == 0) {
        event->ignore();
        return;
    }
    teardown();
    event->accept();
    // main connects this signal to quit, so the program ends after the settings are saved.
    emit finished();
}

void FrameWindow::teardown()
{
    // The guard makes a close followed by the destructor save the settings only once.
    if (tornDown_)
        return;
    tornDown_ = true;
    // Windows still open (the frame destroyed without its close path) end their sessions
    // first, so their rectangles are saved and their threads joined.
    for (QMdiSubWindow* window : mdi_->subWindowList()) {
        if (auto* session = qobject_cast<SessionWindow*>(window))
            delete session;
    }
    // Every sender is joined by now; a data file still held belongs to nobody else.
    for (Session& s : sessions) {
        if (s.inUse.load() == 0)
            closeFile(s.fileHandle.exchange(-1));
    }
    // The normal rectangle: a minimised or maximised frame must come back as it was.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    sessions[0].windowRect = toRect(normal);
    saveSettingsFile(settingsFile_);
}
