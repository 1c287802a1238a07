// Copy and paste in a session window over a pseudo-terminal: what the box receives from a
// paste, the echo, the refusal during a transfer, the keys that send no control code, and a drag
// in a window that was not the active one.
#include "shell_fixture.h"

#include "app/session_window.h"
#include "resources/strings.h"
#include "session/session.h"
#include "views/terminal_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QTest>

#include <chrono>
#include <string>

namespace {

class CopyPasteTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        start();
        window = openPort(1);
        ASSERT_TRUE(window);
        ASSERT_EQ(sessions[1].connected.load(), 1);
    }

    void TearDown() override
    {
        koreanUi = false;
        ShellTest::TearDown();
    }

    // As X11 delivers them: the letter with its modifiers, the text the control character.
    void press(Qt::Key key, const char* text, Qt::KeyboardModifiers modifiers)
    {
        QTest::sendKeyEvent(QTest::Click, window->view(), key, QString::fromLatin1(text), modifiers);
    }
    void paste() { press(Qt::Key_V, "\x16", Qt::ControlModifier | Qt::ShiftModifier); }
    void copy() { press(Qt::Key_C, "\x03", Qt::ControlModifier | Qt::ShiftModifier); }

    QPoint centre(int row, int column)
    {
        const Session& s = sessions[1];
        return QPoint(column * s.charWidth + s.charWidth / 2 - s.hScrollPos,
                      row * s.charHeight + s.charHeight / 2 - s.vScrollPos);
    }

    void drag(int fromRow, int fromColumn, int toRow, int toColumn)
    {
        QWidget* viewport = window->view()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, centre(fromRow, fromColumn));
        const QPoint to = centre(toRow, toColumn);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(viewport->mapToGlobal(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }

    std::string screenRow(int row)
    {
        std::lock_guard lock(sessions[1].screenMutex);
        const auto* cells = reinterpret_cast<const char*>(sessions[1].screen.rowCells(row));
        std::string text(cells, kScreenColumns);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    SessionWindow* window = nullptr;
};

TEST_F(CopyPasteTest, CtrlShiftVSendsTheClipboardWithCrLineEndsAndEchoesIt)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("echo one\r\necho two\nend"));
    paste();
    EXPECT_EQ(ports[0].read(21), "echo one\recho two\rend");
    // Local echo, as for typed keys: each CR is a new row under newLine.
    EXPECT_EQ(screenRow(0), "echo one");
    EXPECT_EQ(screenRow(1), "echo two");
    EXPECT_EQ(screenRow(2), "end");
}

TEST_F(CopyPasteTest, TheBoxsOutputCopiedAndPastedGoesBackAsItsLines)
{
    ports[0].write("ver 1.2\r\nok\r\n");
    ASSERT_TRUE(waitFor([&] { return screenRow(2) == "ok"; }));   // CR LF: two rows each
    drag(0, 0, 2, 40);
    copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ver 1.2\n\nok\n"));
    paste();
    EXPECT_EQ(ports[0].read(12), "ver 1.2\r\rok\r");
}

TEST_F(CopyPasteTest, APasteDuringATransferSendsNothingAndSaysWhy)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("reboot\n"));
    const struct {
        bool korean;
        QString warning;
    } cases[] = {
        {false, QStringLiteral("Paste refused: a transfer is running on this port.")},
        {true, QStringLiteral("전송 중에는 붙여 넣을 수 없습니다.")},
    };
    sessions[1].transferActive = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.korean ? "Korean" : "English");
        koreanUi = c.korean;
        BoxAnswerer answer(QMessageBox::Ok);
        paste();
        EXPECT_TRUE(waitFor([&] { return !answer.texts.isEmpty(); }));
        EXPECT_EQ(answer.texts, QStringList{c.warning});
        EXPECT_EQ(ports[0].read(1, std::chrono::milliseconds(200)), "");
        EXPECT_EQ(screenRow(0), "");
    }
    sessions[1].transferActive = 0;

    // Nothing was kept back for later: once the transfer is over, one paste sends it once.
    paste();
    EXPECT_EQ(ports[0].read(7), "reboot\r");
    EXPECT_EQ(ports[0].read(1, std::chrono::milliseconds(200)), "");
}

TEST_F(CopyPasteTest, TheCopyAndPasteKeysSendNoControlCodeAndCtrlCAndCtrlVStillDo)
{
    // Clipboard empty: Ctrl+Shift+V has nothing to send either.
    press(Qt::Key_C, "\x03", Qt::ControlModifier);
    copy();
    paste();
    press(Qt::Key_V, "\x16", Qt::ControlModifier);
    QTest::keyClick(window->view(), Qt::Key_Z);
    std::string got = ports[0].read(3);
    got += ports[0].read(1, std::chrono::milliseconds(200));   // anything sent besides
    EXPECT_EQ(got, "\x03\x16z");
}

// Selecting takes the left button's press, which still makes its window the active one.
TEST_F(CopyPasteTest, ADragInAnInactiveWindowActivatesItAndSelects)
{
    frame->show();
    SessionWindow* other = openPort(2);
    ASSERT_TRUE(other);
    QMdiArea* area = other->mdiArea();
    area->setActiveSubWindow(other);
    ASSERT_EQ(area->activeSubWindow(), other);
    drag(0, 0, 0, 5);
    EXPECT_TRUE(waitFor([&] { return area->activeSubWindow() == window; }));
    EXPECT_TRUE(window->view()->hasSelection());
    EXPECT_FALSE(other->view()->hasSelection());
}

} // namespace
