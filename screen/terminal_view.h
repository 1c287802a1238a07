// The session window's terminal view: paints the session's 80 x 35 screen, keeps the caret,
// scrolls, draws the transfer progress panel, and turns key presses into typed bytes.
// GUI thread only. Its address is the session's Window handle.
#pragma once

#include "platform/window.h"

#include <QAbstractScrollArea>

#include <cstdint>

class TerminalView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TerminalView(QWidget* parent = nullptr);
    ~TerminalView() override;

    Window handle() { return reinterpret_cast<Window>(this); }
    // nullptr when `window` is not a live terminal view.
    static TerminalView* fromHandle(Window window);

    // The screen font from the session's logFont; fills charWidth and charHeight (>= 1).
    void setupScreenFont();
    void releaseScreenFont();
    // The block caret: made when the port opens or the view gets the focus, gone when the port
    // closes or the focus leaves; placed on the cursor cell.
    void createScreenCaret();
    void placeCaret();
    void destroyScreenCaret();
    // Repaints what is out of date now (the receive thread's "repaint at once", queued).
    void updateNow();

signals:
    // A key press that stands for a byte to send to the box.
    void typed(uint8_t byte);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
