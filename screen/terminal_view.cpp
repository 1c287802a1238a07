// A first, plain terminal view: text rows in a fixed-pitch font. The full view (code page
// glyphs, caret, scrolling rules, progress panel) replaces it.
#include "screen/terminal_view.h"

#include "session/session.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSet>

namespace {
// Lists the views that exist now, so that fromHandle can tell a live view's address from a stale
// or foreign handle; it is a function-local static, so it exists before the first view registers.
QSet<TerminalView*>& liveViews()
{
    static QSet<TerminalView*> views;
    return views;
}
} // namespace

TerminalView::TerminalView(QWidget* parent) : QAbstractScrollArea(parent)
{
    liveViews().insert(this);
    // StrongFocus lets a click or Tab give the view the focus, so key presses reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(15);
    viewport()->setFont(font);
}

// Leaves the registry in the destructor, so that fromHandle never hands back a destroyed view.
TerminalView::~TerminalView() { liveViews().remove(this); }

TerminalView* TerminalView::fromHandle(Window window)
{
    // The handle is only the view's address; the cast checks nothing, so the set lookup alone
    // decides whether the view is live.
    auto* view = reinterpret_cast<TerminalView*>(window);
    return liveViews().contains(view) ? view : nullptr;
}

void TerminalView::setupScreenFont()
{
    Session* s = sessionOf(handle());
    // While the window has no session, charWidth and charHeight are left as they were.
    if (!s)
        return;
    const QFontMetrics metrics(viewport()->font());
    // std::max keeps both sizes at least 1 even when the font reports 0.
    s->charWidth = std::max(1, metrics.averageCharWidth());
    s->charHeight = std::max(1, metrics.height() + metrics.leading());
}

void TerminalView::releaseScreenFont() {}
void TerminalView::createScreenCaret() {}
void TerminalView::placeCaret() {}
void TerminalView::destroyScreenCaret() {}
void TerminalView::updateNow() { viewport()->repaint(); }

void TerminalView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    Session* s = sessionOf(handle());
    if (!s)
        return;
    const int w = s->charWidth, h = s->charHeight;
    // Takes screenMutex for the whole read of the cells, because the receive thread writes them
    // under the same lock.
    std::lock_guard lock(s->screenMutex);
    // Each row is kScreenColumns bytes of the screen, read as Latin-1 and drawn with its baseline
    // at row * h plus the font's ascent.
    for (int row = 0; row < kScreenRows; ++row) {
        const QByteArray text(reinterpret_cast<const char*>(s->screen) + row * kScreenColumns,
                              kScreenColumns);
        painter.drawText(0, row * h + painter.fontMetrics().ascent(), QString::fromLatin1(text));
    }
    (void)w;
}

void TerminalView::resizeEvent(QResizeEvent* event) { QAbstractScrollArea::resizeEvent(event); }
void TerminalView::scrollContentsBy(int, int) {}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    // Characters outside Latin-1 become '?'. Keys with no text, such as arrows or modifiers, go to
    // the base class, and every other byte is emitted as its own typed signal.
    const QByteArray bytes = event->text().toLatin1();
    if (bytes.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    for (const char byte : bytes)
        emit typed(uint8_t(byte));
}

void TerminalView::focusInEvent(QFocusEvent* event) { QAbstractScrollArea::focusInEvent(event); }
void TerminalView::focusOutEvent(QFocusEvent* event) { QAbstractScrollArea::focusOutEvent(event); }
// An ignored wheel event passes on to the parent widget.
void TerminalView::wheelEvent(QWheelEvent* event) { event->ignore(); }
