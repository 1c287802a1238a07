#include "views/terminal_view.h"

#include "screen/cell_span.h"
#include "views/korean_code_page.h"
#include "views/progress_panel.h"
#include "session/view_geometry.h"
#include "session/session.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyleHints>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QSet<TerminalView*>& liveViews()
{
    static QSet<TerminalView*> views;
    return views;
}

// Text colours are kept as 0x00BBGGRR.
QColor fromColorRef(uint32_t color)
{
    return QColor(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF));
}

int scrollCodeFor(int action, bool sliderDown)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return kScrollLineUp;
    case QAbstractSlider::SliderSingleStepAdd:
        return kScrollLineDown;
    case QAbstractSlider::SliderPageStepSub:
        return kScrollPageUp;
    case QAbstractSlider::SliderPageStepAdd:
        return kScrollPageDown;
    case QAbstractSlider::SliderToMinimum:
        return kScrollTop;
    case QAbstractSlider::SliderToMaximum:
        return kScrollBottom;
    case QAbstractSlider::SliderMove:
        return sliderDown ? kScrollThumbTrack : kScrollThumbPosition;
    default:
        return kScrollEnd;
    }
}

} // namespace

TerminalView::TerminalView(QWidget* parent) : QAbstractScrollArea(parent), codePage_(systemCodePage())
{
    liveViews().insert(this);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);   // chosen on every resize
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every pixel is painted here (cells, panel, the area outside the grid).
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);

    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        bar->setTracking(false);   // dragging the thumb moves the view only on release
        bar->installEventFilter(this);
        bar->setFocusPolicy(Qt::NoFocus);
    }
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { onScrollAction(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { onScrollAction(Qt::Horizontal, action); });

    connect(&caretBlink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        viewport()->update(caret_);
    });
}

TerminalView::~TerminalView() { liveViews().remove(this); }

TerminalView* TerminalView::fromHandle(Window window)
{
    auto* view = reinterpret_cast<TerminalView*>(window);
    return liveViews().contains(view) ? view : nullptr;
}

void TerminalView::setCodePage(CodePage page)
{
    codePage_ = page;
    viewport()->update();
}

// --- font -------------------------------------------------------------------------------

void TerminalView::setupScreenFont()
{
    Session* s = sessionOf(handle());
    if (!s)
        return;
    font_.build(s->logFont);
    s->charWidth = font_.charWidth();
    s->charHeight = font_.charHeight();
    s->font = reinterpret_cast<FontHandle>(&font_);
    // The ranges follow the new cell size at once; the caret keeps its size until the next
    // focus gain.
    applyClientSize();
}

void TerminalView::releaseScreenFont()
{
    if (Session* s = sessionOf(handle()))
        s->font = nullptr;
}

// --- caret ------------------------------------------------------------------------------

bool TerminalView::caretVisible()
{
    const Session* s = sessionOf(handle());
    return s && s->caretShown == 1 && s->connected != 0 && hasFocus();
}

void TerminalView::createScreenCaret()
{
    Session* s = sessionOf(handle());
    if (!s)
        return;
    if (s->connected != 0 && s->caretShown != 1) {
        caret_.setSize(QSize(font_.charWidth(), font_.charHeight()));
        s->caretShown = 1;
        caretOn_ = true;
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (flash > 0)
            caretBlink_.start(flash / 2);
        viewport()->update(caret_);
    }
    placeCaret();
}

void TerminalView::placeCaret()
{
    // A caret belongs to the GUI thread: from any other thread this does nothing, and the
    // paint that follows the output places it.
    if (QThread::currentThread() != thread())
        return;
    Session* s = sessionOf(handle());
    if (!s || s->connected == 0 || s->caretShown != 1)
        return;
    int row, column;
    {
        std::lock_guard lock(s->screenMutex);
        row = s->screen.row();
        column = s->screen.column();
    }
    moveCaretTo(QPoint(column * s->charWidth - s->hScrollPos, row * s->charHeight - s->vScrollPos));
}

void TerminalView::moveCaretTo(QPoint topLeft)
{
    if (caret_.topLeft() == topLeft)
        return;
    viewport()->update(caret_);
    caret_.moveTopLeft(topLeft);
    caretOn_ = true;   // a moved caret shows at once, then blinks
    if (caretBlink_.isActive())
        caretBlink_.start();
    viewport()->update(caret_);
}

void TerminalView::destroyScreenCaret()
{
    Session* s = sessionOf(handle());
    if (!s || s->caretShown == 0)
        return;
    caretBlink_.stop();
    viewport()->update(caret_);
    s->caretShown = 0;
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    createScreenCaret();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    destroyScreenCaret();
}

// --- painting ---------------------------------------------------------------------------

void TerminalView::markDirty(const QRect& area, bool whole)
{
    if (whole)
        dirtyAll_ = true;
    else if (!dirtyAll_)
        dirty_ += area;
    // Text that arrives without a repaint request (an echo, a mark) still shows.
    updateNow();
}

void TerminalView::updateNow()
{
    // The caret's move joins the same paint as the cells the block changed.
    if (const Session* s = sessionOf(handle()); s && s->transferActive == 0)
        placeCaret();
    // One flush per burst and at most one per display frame: blocks that come meanwhile share
    // its paint, so a busy line costs a frame's paint, not one paint per 128 bytes.
    if (flushPosted_)
        return;
    flushPosted_ = true;
    constexpr qint64 kFrameMs = 16;
    const qint64 since = lastFlush_.isValid() ? lastFlush_.elapsed() : kFrameMs;
    if (since >= kFrameMs)
        QMetaObject::invokeMethod(this, &TerminalView::flushUpdates, Qt::QueuedConnection);
    else
        QTimer::singleShot(int(kFrameMs - since), this, &TerminalView::flushUpdates);
}

void TerminalView::flushUpdates()
{
    flushPosted_ = false;
    lastFlush_.start();
    if (dirtyAll_)
        viewport()->update();
    else if (!dirty_.isEmpty())
        viewport()->update(dirty_);
    dirty_ = QRegion();
    dirtyAll_ = false;
    // Paints the pending update region now, if there is one; nothing otherwise.
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    ++paints_;
    QPainter painter(viewport());
    Session* s = sessionOf(handle());
    if (!s) {
        painter.fillRect(event->rect(), outsideGridColor());
        return;
    }
    const int32_t cw = std::max<int32_t>(1, s->charWidth), ch = std::max<int32_t>(1, s->charHeight);
    const int32_t hPos = s->hScrollPos, vPos = s->vScrollPos;

    // The window's own background wherever the grid does not reach.
    const QRect grid(-hPos, -vPos, kScreenColumns * cw, kScreenRows * ch);
    for (const QRect& r : event->region().subtracted(grid))
        painter.fillRect(r, outsideGridColor());

    if (s->transferActive != 0)
        paintProgressPanel(painter, *s);

    const QRect area = event->region().boundingRect();
    CellSpan cells = cellsTouched(Rect{area.left(), area.top(), area.right() + 1, area.bottom() + 1},
                                  cw, ch, hPos, vPos);
    if (codePage_ == CodePage::Cp949) {
        // Whole rows, so a double-byte pair is never split by the region's edge.
        cells.firstColumn = 0;
        cells.lastColumn = kScreenColumns - 1;
    }
    lastCells_ = cells;
    const int count = cells.columns();
    if (cells.rows() > 0 && count > 0) {
        uint8_t bytes[kScreenCells];
        uint32_t moves = 0;
        {
            std::lock_guard lock(s->screenMutex);
            for (int row = cells.firstRow; row <= cells.lastRow; ++row)
                std::memcpy(bytes + row * kScreenColumns + cells.firstColumn,
                            s->screen.rowCells(row) + cells.firstColumn, size_t(count));
            moves = s->screen.textMoves();
        }
        dropStaleSelection(moves);
        const QColor background = palette().color(QPalette::Base);
        const QColor text = fromColorRef(s->textColor);
        painter.setPen(text);
        CellGlyph glyphs[kScreenColumns];
        const int x = cells.firstColumn * cw - hPos;
        for (int row = cells.firstRow; row <= cells.lastRow; ++row) {
            const int y = row * ch - vPos;
            painter.fillRect(QRect(x, y, cw * count, ch), background);
            rowGlyphs(bytes + row * kScreenColumns + cells.firstColumn, count, codePage_,
                      decodeCp949Pair, glyphs);
            font_.drawRow(painter, glyphs, count, x, y);
            // Selected cells again, in swapped colours. Under CP949 the row is whole, so a
            // pair at the selection's edge is found and taken whole.
            int from = 0, to = -1;
            if (!hasSelection_ || !selection_.columnsOf(row, from, to))
                continue;
            if (codePage_ == CodePage::Cp949)
                widenToWholeGlyphs(glyphs, from, to);
            from = std::max(from, cells.firstColumn);
            to = std::min(to, cells.lastColumn);
            if (from > to)
                continue;
            const int left = from * cw - hPos;
            painter.fillRect(QRect(left, y, cw * (to - from + 1), ch), text);
            painter.setPen(background);
            font_.drawRow(painter, glyphs + (from - cells.firstColumn), to - from + 1, left, y);
            painter.setPen(text);
        }
    }

    if (caretOn_ && caretVisible() && event->region().intersects(caret_)) {
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(caret_, Qt::black);
    }
    painter.end();

    if (s->transferActive == 0)
        placeCaret();
}

// --- size and scrolling -----------------------------------------------------------------

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    applyClientSize();
}

void TerminalView::applyClientSize()
{
    Session* s = sessionOf(handle());
    if (!s)
        return;
    chooseScrollBars(*s);
    resizeScreen(*s, viewport()->height(), viewport()->width());
    syncScrollBars();
    viewport()->update();
    if (s->transferActive == 0)
        placeCaret();
}

void TerminalView::chooseScrollBars(const Session& s)
{
    // A bar shows exactly while the grid does not fit beside the bars that are needed, judged
    // from the whole area: a window as large as the grid never keeps bars that only make
    // room for each other.
    const QSize whole = contentsRect().size();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    const int gridWidth = kScreenColumns * std::max<int32_t>(1, s.charWidth);
    const int gridHeight = kScreenRows * std::max<int32_t>(1, s.charHeight);
    bool needH = gridWidth > whole.width();
    bool needV = gridHeight > whole.height();
    if (needV && !needH)
        needH = gridWidth > whole.width() - barWidth;
    if (needH && !needV)
        needV = gridHeight > whole.height() - barHeight;
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TerminalView::syncScrollBars()
{
    Session* s = sessionOf(handle());
    if (!s)
        return;
    ++syncingBars_;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, s->vScrollMax);
    v->setValue(s->vScrollPos);
    v->setSingleStep(s->charHeight);
    v->setPageStep(std::max<int32_t>(1, s->clientHeight));
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, s->hScrollMax);
    h->setValue(s->hScrollPos);
    h->setSingleStep(s->charWidth);
    h->setPageStep(std::max<int32_t>(1, s->clientWidth));
    --syncingBars_;
}

void TerminalView::onScrollAction(Qt::Orientation orientation, int action)
{
    Session* s = sessionOf(handle());
    if (!s)
        return;
    const bool vertical = orientation == Qt::Vertical;
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    const int code = scrollCodeFor(action, bar->isSliderDown());
    const std::optional<int32_t> d = vertical
                                         ? scrollScreenVertically(*s, code, bar->sliderPosition())
                                         : scrollScreenHorizontally(*s, code, bar->sliderPosition());
    if (!d)
        return;   // thumb tracking and the like: the view stays until the thumb is released
    const int dx = vertical ? 0 : -*d, dy = vertical ? -*d : 0;
    if (dx != 0 || dy != 0) {
        viewport()->scroll(dx, dy);
        // The caret's pixels moved with the rest; the next paint puts it back on its cell.
        viewport()->update(caret_.translated(dx, dy));
        viewport()->update(caret_);
    }
    ++syncingBars_;
    bar->setSliderPosition(vertical ? s->vScrollPos : s->hScrollPos);
    --syncingBars_;
}

void TerminalView::scrollContentsBy(int, int)
{
    // Bar values set by anything but the scroll actions (resize, code) still go through the
    // scroll rules, as a thumb released at that value.
    if (syncingBars_ > 0)
        return;
    Session* s = sessionOf(handle());
    if (!s)
        return;
    if (verticalScrollBar()->value() != s->vScrollPos)
        onScrollAction(Qt::Vertical, QAbstractSlider::SliderMove);
    if (horizontalScrollBar()->value() != s->hScrollPos)
        onScrollAction(Qt::Horizontal, QAbstractSlider::SliderMove);
}

void TerminalView::wheelEvent(QWheelEvent* event) { event->ignore(); }

bool TerminalView::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel never scrolls the session view, not even over its scroll bars.
    if (event->type() == QEvent::Wheel &&
        (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        event->ignore();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// --- keys -------------------------------------------------------------------------------

bool TerminalView::focusNextPrevChild(bool)
{
    return false;   // Tab is a character for the box, not a focus move
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    // Only keys that produce text are typed: arrows, PgUp/PgDn and the like do nothing here
    // (they never scroll the view), Shift alone is ignored, and Alt+letter goes on to the
    // menu bar. Delete produces no character, as on the box's usual terminals. Ctrl+Shift+C
    // and Ctrl+Shift+V copy and paste: they send nothing themselves.
    const Qt::KeyboardModifiers held = event->modifiers()
        & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == (Qt::ControlModifier | Qt::ShiftModifier)
        && (event->key() == Qt::Key_C || event->key() == Qt::Key_V)) {
        if (event->key() == Qt::Key_C)
            copySelection();
        else
            pasteClipboard();
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool alt = (event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier);
    if (text.isEmpty() || alt || event->key() == Qt::Key_Delete) {
        event->ignore();
        return;
    }
    for (const char32_t ch : text.toUcs4()) {
        uint8_t bytes[2];
        const int n = typedBytes(ch, codePage_, encodeCp949, bytes);
        for (int i = 0; i < n; ++i)
            emit typed(bytes[i]);
    }
    event->accept();
}

// --- selection, copy and paste ------------------------------------------------------------

CellPosition TerminalView::cellAt(QPointF point, const Session& s) const
{
    const int32_t cw = std::max<int32_t>(1, s.charWidth), ch = std::max<int32_t>(1, s.charHeight);
    const double column = std::floor((point.x() + s.hScrollPos) / cw);
    const double row = std::floor((point.y() + s.vScrollPos) / ch);
    return CellPosition{int(std::clamp(row, 0.0, double(kScreenRows - 1))),
                        int(std::clamp(column, 0.0, double(kScreenColumns - 1)))};
}

uint32_t TerminalView::textMoves(Session& s)
{
    std::lock_guard lock(s.screenMutex);
    return s.screen.textMoves();
}

bool TerminalView::dropStaleSelection(uint32_t textMoves)
{
    if ((!hasSelection_ && !selecting_) || textMoves == selectionMoves_)
        return false;
    // The text under the highlight is gone or elsewhere: the highlight would lie.
    selecting_ = false;
    if (hasSelection_)
        clearSelection();
    return true;
}

bool TerminalView::hasSelection()
{
    if (Session* s = sessionOf(handle()); s && hasSelection_)
        dropStaleSelection(textMoves(*s));
    return hasSelection_;
}

void TerminalView::clearSelection()
{
    if (!hasSelection_)
        return;
    hasSelection_ = false;
    updateSelectionRows(selection_.first().row, selection_.last().row);
}

void TerminalView::updateSelectionRows(int firstRow, int lastRow)
{
    const Session* s = sessionOf(handle());
    if (!s || lastRow < firstRow)
        return;
    const int32_t ch = std::max<int32_t>(1, s->charHeight);
    viewport()->update(QRect(0, firstRow * ch - s->vScrollPos, viewport()->width(),
                             (lastRow - firstRow + 1) * ch));
}

QString TerminalView::selectedText()
{
    Session* s = sessionOf(handle());
    if (!s || !hasSelection_)
        return {};
    ScreenCells screen;
    {
        std::lock_guard lock(s->screenMutex);
        screen = s->screen;
    }
    if (dropStaleSelection(screen.textMoves()))
        return {};
    return QString::fromStdString(selectionText(screen, selection_, codePage_, decodeCp949Pair));
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    Session* s = sessionOf(handle());
    if (event->button() != Qt::LeftButton || !s) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A press starts afresh: a click without a drag leaves nothing selected.
    clearSelection();
    selecting_ = true;
    selectionMoves_ = textMoves(*s);
    selection_.anchor = selection_.end = cellAt(event->position(), *s);
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    Session* s = sessionOf(handle());
    if (!selecting_ || !s || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if (dropStaleSelection(textMoves(*s)))
        return;
    const CellPosition at = cellAt(event->position(), *s);
    if (at == selection_.end && hasSelection_)
        return;
    if (!hasSelection_ && at == selection_.anchor)
        return;   // still inside the pressed cell: a click so far
    const CellPosition before = selection_.end;
    selection_.end = at;
    hasSelection_ = true;
    const int firstRow = std::min({before.row, at.row, selection_.anchor.row});
    const int lastRow = std::max({before.row, at.row, selection_.anchor.row});
    updateSelectionRows(firstRow, lastRow);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !selecting_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    selecting_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!hasSelection_ || !clipboard->supportsSelection())
        return;
    const QString text = selectedText();
    if (!text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

void TerminalView::copySelection()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void TerminalView::pasteClipboard()
{
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t ch : text.toUcs4()) {
        uint8_t encoded[2];
        const int n = typedBytes(ch, codePage_, encodeCp949, encoded);
        bytes.append(reinterpret_cast<const char*>(encoded), n);
    }
    if (!bytes.isEmpty())
        emit pasted(bytes);
}
