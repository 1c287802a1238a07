// The file dialogs on real widgets: the received block's save dialog with its overwrite
// question, and the data file's dialog, which never proposes the session's image.
#include "shell_fixture.h"

#include "app/session_window.h"
#include "link/completion_notices.h"
#include "link/file_selection.h"
#include "session/session.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// What a file dialog showed when it came up.
struct DialogSeen {
    // Set by the first dialog taken, so that later dialogs are not recorded over it.
    bool shown = false;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QString filter;
    QString proposedName;
    QString folder;

    void take(QFileDialog* dialog)
    {
        shown = true;
        acceptMode = dialog->acceptMode();
        fileMode = dialog->fileMode();
        filter = dialog->selectedNameFilter();
        // The file name field is found by its object name and gives the name the dialog proposed.
        proposedName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        folder = dialog->directory().absolutePath();
    }
};

// Watches for the next file dialog: notes what it showed, then gives it `answer`.
void answerTheNextDialog(QTimer& driver, DialogSeen& seen,
                         const std::function<void(QFileDialog*)>& answer)
{
    // The timer fires every 10 ms and checks the active modal widget each time. `seen` is held by
    // reference and must outlive the timer, while `answer` is copied into the lambda.
    QObject::connect(&driver, &QTimer::timeout, [&seen, answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Ticks before the dialog is visible, or after it has been answered once, do nothing.
        if (!dialog || !dialog->isVisible() || seen.shown)
            return;
        seen.take(dialog);
        answer(dialog);
    });
    driver.start(10);
}

// Closes whatever modal widget is still open after ten seconds, so a stuck test fails instead
// of hanging.
void closeWhatIsLeftLater(QTimer& safety)
{
    safety.setSingleShot(true);
    // Closing one modal widget can leave another active, such as the dialog under a question, so
    // the loop repeats until none is left.
    QObject::connect(&safety, &QTimer::timeout, [] {
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    safety.start(10000);
}

QString fileText(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty string.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

using FileDialogTest = ShellTest;

TEST_F(FileDialogTest, TheBlockGoesThroughASaveDialogThatAsksBeforeReplacing)
{
    start();
    SessionWindow* window = openPort(1);
    sessions[1].filePath = "/images/firmware.img";
    QTemporaryDir folder;
    {
        QFile old(folder.filePath(QStringLiteral("old.bin")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The save dialog opens in this folder, which already holds old.bin.
    lastBlockFolder = folder.path().toStdString();

    DialogSeen seen;
    bool asked = false, defaultIsNo = false;
    int step = 0;
    QTimer driver;
    // The driver works in two steps. First it accepts an existing name, which raises the overwrite
    // question; that is answered No, and the dialog stays open. Once the question has been seen,
    // it accepts a new name.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* question = qobject_cast<QMessageBox*>(modal)) {
            asked = true;
            defaultIsNo = question->defaultButton() == question->button(QMessageBox::No);
            question->button(QMessageBox::No)->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || !dialog->isVisible())
            return;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (step == 0) {
            seen.take(dialog);
            step = 1;
            name->setText(QStringLiteral("old.bin"));   // an existing file: asks first
            // The accept is queued, so it and any question it raises run from the event loop after
            // this tick returns.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (step == 1 && asked) {
            step = 2;
            dialog->selectFile(QStringLiteral("new.bin"));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    driver.start(10);
    QTimer safety;
    closeWhatIsLeftLater(safety);
    // Returns true once the block has been saved to new.bin.
    EXPECT_TRUE(saveReceivedData(window->handle(), sessions[1]));
    driver.stop();

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.fileMode, QFileDialog::AnyFile);
    EXPECT_TRUE(seen.filter.startsWith(QStringLiteral("All files"))) << seen.filter.toStdString();
    // The proposed name is "block-", eight digits, a dash, six digits and ".bin".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^block-\\d{8}-\\d{6}\\.bin$"))
                    .match(seen.proposedName).hasMatch())
        << seen.proposedName.toStdString();
    EXPECT_EQ(seen.folder, QDir(folder.path()).absolutePath());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(defaultIsNo);
    // Answering No left old.bin holding its old text.
    EXPECT_EQ(fileText(folder.filePath(QStringLiteral("old.bin"))), QStringLiteral("old"));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("new.bin"))));
}

TEST_F(FileDialogTest, TheDataFileDialogNeverProposesTheImage)
{
    start();
    SessionWindow* window = openPort(1);
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("firmware.img"));
    QFile(image).open(QIODevice::WriteOnly);
    sessions[1].filePath = image.toStdString();
    // No data file is known, while the session's image exists in the folder.
    sessions[1].dataFilePath.clear();

    DialogSeen seen;
    QTimer driver;
    answerTheNextDialog(driver, seen, [](QFileDialog* dialog) { dialog->reject(); });
    QTimer safety;
    closeWhatIsLeftLater(safety);
    // Command 605 brings up the data file dialog, which the driver rejects.
    window->handleCommand(605, 0);
    driver.stop();

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
    // The name field stays empty rather than holding the image's name.
    EXPECT_EQ(seen.proposedName, QString());
    EXPECT_TRUE(seen.filter.startsWith(QStringLiteral("Data(*.dat)"))) << seen.filter.toStdString();
    // After the rejection, nothing is sent on the port within 100 ms.
    EXPECT_EQ(ports[0].read(1, std::chrono::milliseconds(100)), "");   // nothing offered
}

// "Log to File...": a save dialog proposing a fresh log name, then the item is checked and the
// box's lines go to the file; chosen again, the log ends and the check goes.
TEST_F(FileDialogTest, LogToFileAsksForAFileAndIsCheckedWhileItRuns)
{
    start();
    SessionWindow* window = openPort(1);
    QTemporaryDir folder;
    const QString logPath = folder.filePath(QStringLiteral("repair.log"));

    DialogSeen seen;
    QTimer driver;
    answerTheNextDialog(driver, seen, [&](QFileDialog* dialog) {
        dialog->selectFile(logPath);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QTimer safety;
    closeWhatIsLeftLater(safety);
    window->handleCommand(643, 0);
    driver.stop();

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptSave);
    EXPECT_TRUE(seen.filter.startsWith(QStringLiteral("Log files"))) << seen.filter.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Com1-\\d{8}-\\d{6}\\.log$"))
                    .match(seen.proposedName).hasMatch())
        << seen.proposedName.toStdString();

    const auto logItem = [&] {
        // Builds the window's popup menu, whose last action is the log item; the menu is deleted
        // when the pointer goes out of scope.
        std::unique_ptr<QMenu> popup(window->buildPopup(nullptr));
        QAction* last = popup->actions().last();
        return std::pair{last->text(), last->isChecked()};
    };
    EXPECT_EQ(logItem(), std::pair(QStringLiteral("Log to File..."), true));
    ports[0].write("hello from the box\r\n");
    // Once the first screen cell shows 'h', the line has been taken in, so it is logged before the
    // log ends.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(sessions[1].screenMutex);
        return sessions[1].screen.cells()[0] == 'h';
    }));
    window->handleCommand(643, 0);   // chosen again: the log ends
    EXPECT_EQ(logItem(), std::pair(QStringLiteral("Log to File..."), false));
    // The logged line ends in a bare newline and comes right after text closing with ']'.
    EXPECT_TRUE(fileText(logPath).contains(QStringLiteral("] hello from the box\n")))
        << fileText(logPath).toStdString();
}
