// The window of one COM port: an MDI child whose widget is the session's terminal view (the
// view's address is the session's Window handle). It ties the window's life to the session
// record, answers the session commands from the menus and the pop-up, sends typed characters
// and pasted text to the port and guards closing while a transfer runs.
#pragma once

#include "platform/window.h"

#include <QMdiSubWindow>

#include <cstdint>

class TerminalView;

class SessionWindow final : public QMdiSubWindow {
    Q_OBJECT
public:
    // Makes the session of `portNumber` live for this window, titled "Com<n>".
    SessionWindow(int portNumber, QWidget* parent = nullptr);
    ~SessionWindow() override;

    // The session window of a Window handle, or nullptr when it is gone.
    static SessionWindow* fromHandle(Window window);

    Window handle() const;
    TerminalView* view() const { return view_; }
    int portNumber() const { return portNumber_; }
    // False once the window has accepted its close request.
    bool isOpen() const { return open_; }

    // A command from a menu, the pop-up or a posted notice.
    void handleCommand(int command, intptr_t param);

    // The rectangle of the window in its normal state (never the minimised or maximised
    // one), in the frame's client coordinates.
    Rect normalRect() const;

    // The pop-up of the session's commands, built for the session's present state; nullptr
    // without a session. The caller owns it.
    class QMenu* buildPopup(QWidget* parent);
    // Shows the pop-up at a point of the view and carries out the chosen command.
    void showPopup(const QPoint& viewPoint);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectOrDisconnect();
    void runPortSettings();
    // The status line names the device the port opens next (the port settings may change it).
    void showDeviceOfPort();
    void rememberNormalGeometry();
    void teardown();

    TerminalView* view_;
    int portNumber_;
    bool open_ = true;
    bool rightButtonDown_ = false;
    QRect normalGeometry_;
};
