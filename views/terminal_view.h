// The session window's terminal view: paints the session's 80 x 35 screen, keeps the caret,
// scrolls, draws the transfer progress panel, turns key presses into typed bytes, selects
// cells with the left button, copies them and hands the clipboard's text on to be pasted.
// GUI thread only. Its address is the session's Window handle.
#pragma once

#include "platform/window.h"
#include "screen/cell_span.h"
#include "screen/code_page.h"
#include "screen/screen_selection.h"
#include "views/screen_font.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QRegion>
#include <QTimer>

#include <cstdint>

struct Session;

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
    // Cells that changed, in viewport pixels (`whole`: the whole view); repainted as updateNow
    // says.
    void markDirty(const QRect& area, bool whole);
    // Repaints what is out of date (the receive thread's "repaint at once", queued): at once
    // when the last such paint is a display frame ago, else when that frame is over, so a
    // fast console stream is painted at most once a frame instead of once a block.
    void updateNow();
    // True while a repaint asked for by updateNow has not happened yet.
    bool repaintPending() const { return flushPosted_; }

    // Pixels outside the 80 x 35 grid.
    static QColor outsideGridColor() { return QColor(0x40, 0x80, 0xC0); }
    // The code page the cells are drawn in and typed text is sent in; from the locale.
    CodePage codePage() const { return codePage_; }
    void setCodePage(CodePage page);
    // The caret's cell rectangle in the viewport, and whether it is showing at all (made, port
    // open, focus here); it blinks while it shows.
    QRect caretRect() const { return caret_; }
    bool caretVisible();
    // Paints so far (for measuring how repaints coalesce).
    quint64 paintCount() const { return paints_; }
    // The rows and columns the last paint drew.
    CellSpan lastPaintedCells() const { return lastCells_; }
    const ScreenFont& screenFont() const { return font_; }

    // The cells dragged over with the left button; none after a plain click, and none once
    // the screen scrolled or was cleared under them.
    bool hasSelection();
    ScreenSelection selection() const { return selection_; }
    void clearSelection();
    // The text of the selection as selectionText gives it; empty without one.
    QString selectedText();

signals:
    // A key press that stands for a byte to send to the box.
    void typed(uint8_t byte);
    // Ctrl+Shift+V: the clipboard's text in the view's code page, for the box.
    void pasted(const QByteArray& bytes);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyClientSize();
    void chooseScrollBars(const Session& s);
    void syncScrollBars();
    void onScrollAction(Qt::Orientation orientation, int action);
    void moveCaretTo(QPoint topLeft);
    void flushUpdates();
    CellPosition cellAt(QPointF point, const Session& s) const;
    // Drops the selection when the text moved since it was made; true when it did.
    bool dropStaleSelection(uint32_t textMoves);
    uint32_t textMoves(Session& s);
    void updateSelectionRows(int firstRow, int lastRow);
    void copySelection();
    void pasteClipboard();

    ScreenFont font_;
    CodePage codePage_;
    QRect caret_;
    bool caretOn_ = true;
    QTimer caretBlink_;
    int syncingBars_ = 0;
    bool flushPosted_ = false;
    QElapsedTimer lastFlush_;
    QRegion dirty_;
    bool dirtyAll_ = false;
    quint64 paints_ = 0;
    CellSpan lastCells_;
    ScreenSelection selection_;
    bool hasSelection_ = false;
    bool selecting_ = false;          // the left button is down for a drag
    uint32_t selectionMoves_ = 0;     // the screen's text moves when the drag began
};
