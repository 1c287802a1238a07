// The main window: the MDI frame that holds one session window per open COM port, its menu
// bar, the routing of the menu commands, the orderly exit that asks every session window
// first and saves the settings.
#pragma once

#include "platform/window.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <array>
#include <cstdint>
#include <string>

class QAction;
class QMdiArea;
class QMenu;
class ReleaseNotesViewer;
class SessionWindow;

class FrameWindow final : public QMainWindow {
    Q_OBJECT
public:
    // Placed at the rectangle of session slot 0 (moved to the default when no screen would
    // show it); the settings are written to `settingsFile` when the frame closes.
    explicit FrameWindow(std::string settingsFile, QWidget* parent = nullptr);
    ~FrameWindow() override;

    // The handle the logic posts the frame's notices to.
    Window handle() const;

    void handleCommand(int command, intptr_t param);
    // The menu's marks and enabled states, as they are set before a menu opens.
    void refreshMenuState();

    QMdiArea* mdiArea() const { return mdi_; }
    QAction* action(int command) const { return actions_.value(command); }
    QMenu* windowMenu() const { return windowMenu_; }
    SessionWindow* sessionWindowOfPort(int portNumber) const;
    SessionWindow* activeSessionWindow() const;
    // 1 when every session window accepted its close request; 0 at the first refusal.
    int closeAllSessions();

    // Where the release notes are looked for (the program's folder unless told otherwise).
    void setReleaseNotesFolder(const QString& folder) { notesFolder_ = folder; }
    ReleaseNotesViewer* releaseNotesViewer() const;
    void setAlwaysOnTop(bool on);
    // The status line along the bottom: the active session's port, then each port's running
    // transfer or how its last one ended. Refreshed four times a second.
    void refreshStatusBar();
    // The whole texts (the line itself may show them shortened); "" where nothing is shown.
    QString sessionStatus() const;
    QString portStatus(int portNumber) const;

signals:
    // The frame has closed and saved the settings: the program ends.
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void rebuildWindowList();
    void openOrClosePort(int portNumber);
    void teardown();

    std::string settingsFile_;
    QMdiArea* mdi_;
    QMap<int, QAction*> actions_;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> windowListActions_;
    QPointer<ReleaseNotesViewer> notes_;
    class QLabel* sessionStatus_ = nullptr;
    QList<class QLabel*> portStatus_;
    std::array<QString, 5> statusTexts_;       // the active session's, then COM1..COM4's
    class QTimer* statusTimer_ = nullptr;
    QString notesFolder_;
    bool tornDown_ = false;
};
