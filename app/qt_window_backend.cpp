/*
 * Implements the window backend that session code calls with opaque Window handles, possibly from
 * worker threads. Each call runs at once on the GUI thread or is handed over to it. Repaint and
 * caret requests are merged per window in viewWork_ under viewWorkMutex_ and carried out by a
 * single queued pass. Other work goes through onGuiThread, and posted commands are always queued.
 * Handles are turned into views or session windows only when the work runs, so a window that is
 * already gone is skipped. Calls that need an answer return a default when made off the GUI
 * thread.
 */
#include "app/qt_window_backend.h"

#include "app/frame_window.h"
#include "app/session_window.h"
#include "views/terminal_view.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace {

// False while no application object exists.
bool onGuiThreadNow()
{
    return QCoreApplication::instance()
           && QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The texts keep their "\r\n" line ends; Qt would draw a glyph for the CR.
QString displayText(std::string_view text)
{
    QString shown = fromUtf8(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    // Exclamation and Warning share one Qt icon. None, and any value outside the enum, give
    // NoIcon.
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Exclamation:
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Stop:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The answer a worker gets without waiting: the box's safe choice.
MessageAnswer defaultAnswer(MessageButtons buttons)
{
    // YesNo gives No, OkCancel gives Cancel, and Ok gives Ok. This is also the answer when a modal
    // box ends with a code other than the four mapped ones.
    switch (buttons) {
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::OkCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::Ok:
        break;
    }
    return MessageAnswer::Ok;
}

// Rect uses edges, so right is exclusive. For example, left 10 and right 30 give width 20.
QRect qtRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

} // namespace

MessageAnswer showMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                             MessageIcon icon, MessageButtons buttons, bool modal)
{
    // The default button is Yes for YesNo and Ok otherwise, OkCancel included.
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    QMessageBox::StandardButton preferred = QMessageBox::Ok;
    if (buttons == MessageButtons::YesNo) {
        standard = QMessageBox::Yes | QMessageBox::No;
        preferred = QMessageBox::Yes;
    } else if (buttons == MessageButtons::OkCancel) {
        standard = QMessageBox::Ok | QMessageBox::Cancel;
    }
    // A non-modal box has no owner and deletes itself when closed. The caller gets defaultAnswer
    // at once and never sees the user's choice.
    if (!modal) {
        auto* box = new QMessageBox(qtIcon(icon), displayText(caption), displayText(text), standard);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setDefaultButton(preferred);
        box->show();
        return defaultAnswer(buttons);
    }
    QMessageBox box(qtIcon(icon), displayText(caption), displayText(text), standard, owner);
    box.setDefaultButton(preferred);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    default:
        return defaultAnswer(buttons);
    }
}

// Patterns are split on ';', trimmed, and empty pieces dropped. "*.*" becomes "*" so that names
// without a dot match too. Example: "Hex files" with "*.hex; *.*" gives "Hex files (*.hex *)".
QString fileDialogFilter(const FileFilter& filter)
{
    QStringList patterns;
    for (const QString& pattern : fromUtf8(filter.patterns).split(u';', Qt::SkipEmptyParts))
        patterns << (pattern.trimmed() == QStringLiteral("*.*") ? QStringLiteral("*")
                                                                 : pattern.trimmed());
    return fromUtf8(filter.shown) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QtWindowBackend::QtWindowBackend() { installWindowBackend(this); }

QtWindowBackend::~QtWindowBackend()
{
    // Clears the notice handle and the installed backend, then pops every override cursor that
    // setBusyCursor pushed, so the application cursor is left as it was before.
    setFrameWindow(nullptr);
    installWindowBackend(nullptr);
    while (busyCursorDepth_ > 0) {
        QGuiApplication::restoreOverrideCursor();
        --busyCursorDepth_;
    }
}

void QtWindowBackend::setFrame(FrameWindow* frame)
{
    frame_ = frame;
    // The data-block conversation posts its notices to this handle.
    setFrameWindow(frame ? frame->handle() : nullptr);
}

// Runs the work inline on the GUI thread, otherwise queues it to this object. The work outlives
// the caller's frame, so its captures must own their data.
void QtWindowBackend::onGuiThread(std::function<void()> work)
{
    if (onGuiThreadNow()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// Uses the terminal view when the handle is one, otherwise the frame. That is null when no frame
// is set.
QWidget* QtWindowBackend::ownerWidget(Window owner) const
{
    if (TerminalView* view = TerminalView::fromHandle(owner))
        return view;
    return frame_.data();
}

// Only the call that creates a window's entry queues carryOutViewWork, so later requests made
// before that pass runs merge into the same entry. The add callback runs under the mutex.
void QtWindowBackend::queueViewWork(Window window, const std::function<void(ViewWork&)>& add)
{
    bool first;
    {
        std::lock_guard lock(viewWorkMutex_);
        const auto [entry, inserted] = viewWork_.try_emplace(window);
        add(entry->second);
        first = inserted;
    }
    if (first)
        QMetaObject::invokeMethod(this, [this, window] { carryOutViewWork(window); },
                                  Qt::QueuedConnection);
}

// Takes the entry out under the lock and then works without it. A worker may meanwhile start a
// fresh entry, which queues another pass. The order is dirty marking, then the caret, then the
// immediate update.
void QtWindowBackend::carryOutViewWork(Window window)
{
    ViewWork work;
    {
        std::lock_guard lock(viewWorkMutex_);
        const auto entry = viewWork_.find(window);
        if (entry == viewWork_.end())
            return;
        work = std::move(entry->second);
        viewWork_.erase(entry);
    }
    TerminalView* view = TerminalView::fromHandle(window);
    // A handle that is no longer a view drops the collected work.
    if (!view)
        return;
    if (work.whole || !work.dirty.isEmpty())
        view->markDirty(work.dirty, work.whole);
    if (work.caret)
        view->placeCaret();
    if (work.update)
        view->updateNow();
}

// A null rect means the whole view, and the third argument is ignored. Off-thread areas are
// united, so two small areas become their bounding rectangle. Once whole is set, it stays set
// until the pass runs.
void QtWindowBackend::invalidate(Window window, const Rect* rect, bool)
{
    const bool whole = rect == nullptr;
    const QRect area = whole ? QRect() : qtRect(*rect);
    if (onGuiThreadNow()) {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->markDirty(area, whole);
        return;
    }
    queueViewWork(window, [&](ViewWork& work) {
        if (whole)
            work.whole = true;
        else
            work.dirty |= area;
    });
}

void QtWindowBackend::updateNow(Window window)
{
    if (onGuiThreadNow()) {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->updateNow();
        return;
    }
    queueViewWork(window, [](ViewWork& work) { work.update = true; });
}

void QtWindowBackend::beep()
{
    onGuiThread([] { QApplication::beep(); });
}

void QtWindowBackend::createCaret(Window window)
{
    onGuiThread([window] {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->createScreenCaret();
    });
}

void QtWindowBackend::placeCaret(Window window)
{
    if (onGuiThreadNow()) {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->placeCaret();
        return;
    }
    queueViewWork(window, [](ViewWork& work) { work.caret = true; });
}

void QtWindowBackend::destroyCaret(Window window)
{
    onGuiThread([window] {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->destroyScreenCaret();
    });
}

void QtWindowBackend::postCommand(Window window, int command, intptr_t param)
{
    // Always queued, from any thread, through this one object: posted commands keep their
    // order, and the receiver is looked up only when the command is delivered.
    QMetaObject::invokeMethod(
        this,
        [this, window, command, param] {
            // The frame is checked first, then a session window. A handle that is neither drops
            // the command.
            if (frame_ && window == frame_->handle()) {
                frame_->handleCommand(command, param);
                return;
            }
            if (SessionWindow* session = SessionWindow::fromHandle(window))
                session->handleCommand(command, param);
        },
        Qt::QueuedConnection);
}

void QtWindowBackend::setTitle(Window window, std::string_view title)
{
    // Converted before queuing so the lambda owns its text rather than the caller's string_view.
    const QString text = fromUtf8(title);
    onGuiThread([window, text] {
        if (SessionWindow* session = SessionWindow::fromHandle(window))
            session->setWindowTitle(text);
    });
}

MessageAnswer QtWindowBackend::messageBox(Window owner, std::string_view text,
                                          std::string_view caption, MessageIcon icon,
                                          MessageButtons buttons)
{
    // On the GUI thread the box is modal with an owner and returns the real answer. From a worker,
    // a non-modal box is queued with copies of the texts and the worker gets defaultAnswer at
    // once.
    if (onGuiThreadNow())
        return showMessageBox(ownerWidget(owner), text, caption, icon, buttons);
    const std::string textCopy(text), captionCopy(caption);
    QMetaObject::invokeMethod(
        this,
        [textCopy, captionCopy, icon, buttons] {
            showMessageBox(nullptr, textCopy, captionCopy, icon, buttons, false);
        },
        Qt::QueuedConnection);
    return defaultAnswer(buttons);
}

std::string QtWindowBackend::askFileName(Window owner, const FileRequest& request)
{
    // No dialog off the GUI thread; the empty result is the same as a cancel.
    if (!onGuiThreadNow())
        return {};
    QFileDialog dialog(ownerWidget(owner), fromUtf8(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (request.forSaving) {
        // New names are taken; an existing file only after the overwrite question.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    QStringList filters;
    for (const FileFilter& filter : request.filters)
        filters << fileDialogFilter(filter);
    dialog.setNameFilters(filters);
    // An out-of-range selectedFilter leaves the first filter selected.
    if (request.selectedFilter < size_t(filters.size()))
        dialog.selectNameFilter(filters[qsizetype(request.selectedFilter)]);
    if (!request.initialFolder.empty())
        dialog.setDirectory(QFile::decodeName(request.initialFolder.c_str()));
    if (!request.proposedPath.empty())
        dialog.selectFile(QFile::decodeName(request.proposedPath.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

void QtWindowBackend::setupScreenFont(Window window)
{
    onGuiThread([window] {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->setupScreenFont();
    });
}

void QtWindowBackend::releaseScreenFont(Window window)
{
    onGuiThread([window] {
        if (TerminalView* view = TerminalView::fromHandle(window))
            view->releaseScreenFont();
    });
}

void QtWindowBackend::updateSessionMenu(Window)
{
    // A session window has no menu of its own; the frame's menu follows the active session
    // and is brought up to date each time it opens. Keep it current for a menu already open.
    onGuiThread([this] {
        if (frame_)
            frame_->refreshMenuState();
    });
}

Rect QtWindowBackend::frameRect(Window window)
{
    // Off the GUI thread, or for a handle that is not a session window, a default Rect comes back.
    if (!onGuiThreadNow())
        return {};
    if (SessionWindow* session = SessionWindow::fromHandle(window))
        return session->normalRect();
    return {};
}

void QtWindowBackend::setBusyCursor(bool busy)
{
    // Each busy call pushes one override cursor and each non-busy call pops one only if any were
    // pushed, so extra non-busy calls do nothing. The depth is touched only on the GUI thread.
    onGuiThread([this, busy] {
        if (busy) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            ++busyCursorDepth_;
        } else if (busyCursorDepth_ > 0) {
            QGuiApplication::restoreOverrideCursor();
            --busyCursorDepth_;
        }
    });
}

void QtWindowBackend::setWindowBusy(Window window, bool busy)
{
    // A per-view cursor on the viewport, separate from the application-wide override of
    // setBusyCursor.
    onGuiThread([window, busy] {
        if (TerminalView* view = TerminalView::fromHandle(window)) {
            if (busy)
                view->viewport()->setCursor(Qt::WaitCursor);
            else
                view->viewport()->unsetCursor();
        }
    });
}
