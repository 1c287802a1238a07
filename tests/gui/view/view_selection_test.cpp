// Selecting with the left button: which cells a drag takes, how they are drawn, when the
// selection goes, and what Ctrl+Shift+C and the primary selection receive.
#include "view_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <string>

namespace {

// Fixture with the viewport at exactly the grid's size, so each cell's rectangle lands where the
// selection code expects. The clipboard is emptied first so text copied by an earlier test cannot
// pass a check.
class ViewSelection : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        sizeView(80 * cellWidth(), 35 * cellHeight());
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }

    QPoint centre(int row, int column) { return cellRect(row, column).center(); }

    // Builds the event by hand so a move can carry the held button, left or right, along with it.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), button,
                          held, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }

    // Press on one cell, move over the cells between, release on the other.
    void drag(CellPosition from, CellPosition to)
    {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre(from.row, from.column));
        // The midpoint is found by integer division. For a drag from (0,6) to (1,5) it is cell
        // (0,5).
        mouse(QEvent::MouseMove, centre((from.row + to.row) / 2, (from.column + to.column) / 2),
              Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, centre(to.row, to.column), Qt::NoButton, Qt::LeftButton);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre(to.row, to.column));
        settle();
    }

    void pressCopyKeys()
    {
        // As X11 delivers it: the letter with both modifiers, its text the control character.
        QTest::sendKeyEvent(QTest::Click, view.get(), Qt::Key_C, QStringLiteral("\x03"),
                            Qt::ControlModifier | Qt::ShiftModifier);
    }

    QString clipboardText() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

    QColor base() { return view->palette().color(QPalette::Base); }
    // Unpacks the session's 0x00BBGGRR colour: the low byte is red and the third byte is blue.
    QColor ink() { return QColor(int(session().textColor & 0xFF), int(session().textColor >> 8 & 0xFF),
                                 int(session().textColor >> 16 & 0xFF)); }
};

TEST_F(ViewSelection, ADragSelectsInReadingOrderAndCtrlShiftCCopiesItWithoutSendingAByte)
{
    // This gives text on rows 0 and 1, an empty row 2, and "last" on row 3.
    writeFromWorker("first line\rsecond line\r\rlast");   // newLine: each CR is a new row
    QSignalSpy typed(view.get(), &TerminalView::typed);
    const struct {
        const char* name;
        CellPosition from, to;
        QString text;
    } cases[] = {
        {"within a row", {0, 6}, {0, 9}, QStringLiteral("line\n")},
        {"across rows, trimmed", {0, 6}, {1, 5}, QStringLiteral("line\nsecond\n")},
        {"backwards", {1, 5}, {0, 6}, QStringLiteral("line\nsecond\n")},
        {"over an empty row, past the text's end", {1, 7}, {3, 60}, QStringLiteral("line\n\nlast\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drag(c.from, c.to);
        ASSERT_TRUE(view->hasSelection());
        // The anchor is always the pressed cell and the end the released one, even for a backwards
        // drag. The copied text still runs in reading order.
        EXPECT_EQ(view->selection().anchor, c.from);
        EXPECT_EQ(view->selection().end, c.to);
        pressCopyKeys();
        EXPECT_EQ(clipboardText(), c.text);
    }
    // The copy shortcut carries a control character, but it must not reach the session as typed
    // input.
    EXPECT_EQ(typed.count(), 0);
}

TEST_F(ViewSelection, ALineTheScreenWrappedIsCopiedAsOneLine)
{
    // 85 characters wrap after column 80 onto row 1, yet the copy joins them into one line.
    const std::string line(85, 'w');
    writeFromWorker(line + "\r");
    drag({0, 0}, {2, 79});
    pressCopyKeys();
    EXPECT_EQ(clipboardText(), QString::fromStdString(line + "\n"));
}

TEST_F(ViewSelection, SelectedCellsAreDrawnInSwappedColours)
{
    session().textColor = 0x0000FF;   // red, kept as 0x00BBGGRR
    poke(2, 3, "\xDB");               // a full block: all ink
    drag({2, 2}, {2, 5});
    const QImage image = grab();
    // Inside the selection the colours swap. The ink-filled block takes the background colour and
    // blank cells take the ink.
    EXPECT_EQ(image.pixelColor(centre(2, 3)), base()) << "the block in the background colour";
    for (const int column : {2, 4, 5})
        EXPECT_EQ(image.pixelColor(centre(2, column)), ink()) << "blank cell " << column;
    EXPECT_EQ(image.pixelColor(centre(2, 1)), base()) << "before the selection";
    EXPECT_EQ(image.pixelColor(centre(2, 6)), base()) << "after it";
    EXPECT_EQ(image.pixelColor(centre(3, 3)), base()) << "the row below";

    // A plain click clears it, highlight and all, and copies nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(10, 10));
    settle();
    EXPECT_FALSE(view->hasSelection());
    const QImage after = grab();
    EXPECT_EQ(after.pixelColor(centre(2, 3)), ink());
    EXPECT_EQ(after.pixelColor(centre(2, 4)), base());
    pressCopyKeys();
    EXPECT_EQ(clipboardText(), QString());
}

// Row 34 is the grid's last row. Text written there stays in place, but a line feed scrolls every
// row up and moves the selected text away.
TEST_F(ViewSelection, TheSelectionGoesWhenTheTextMovesAwayFromUnderIt)
{
    const struct {
        const char* name;
        std::string bytes;   // written in row 34
        bool kept;
    } cases[] = {
        {"text that keeps the rows where they are", "more", true},
        {"a line feed that scrolls", "\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        poke(5, 0, "hello");
        drag({5, 0}, {5, 4});
        ASSERT_TRUE(view->hasSelection());
        {
            // The screen is shared with the worker that writes to it, so the cursor is moved under
            // its mutex.
            std::lock_guard lock(session().screenMutex);
            session().screen.setCursor(34, 0);
        }
        writeFromWorker(c.bytes);
        EXPECT_EQ(grab().pixelColor(centre(5, 4)) == ink(), c.kept) << "the highlight";
        EXPECT_EQ(view->hasSelection(), c.kept);
    }

    // A cleared screen has nothing left to select either.
    poke(5, 0, "hello");
    drag({5, 0}, {5, 4});
    {
        std::lock_guard lock(session().screenMutex);
        session().screen.clear();
    }
    EXPECT_FALSE(view->hasSelection());
    pressCopyKeys();
    EXPECT_EQ(clipboardText(), QString());
}

TEST_F(ViewSelection, TheRightButtonSelectsNothing)
{
    poke(5, 0, "hello");
    mouse(QEvent::MouseButtonPress, centre(5, 0), Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, centre(5, 4), Qt::NoButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, centre(5, 4), Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(view->hasSelection());
}

TEST_F(ViewSelection, ADragPutsItsTextOnThePrimarySelection)
{
    // On platforms without a primary selection the check cannot run, so the test is skipped rather
    // than failed.
    if (!QGuiApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "this platform has no primary selection";
    writeFromWorker("primary text");
    drag({0, 0}, {0, 6});
    // Columns 0 to 6 of "primary text" give "primary", ended with a line break as other copies
    // are.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("primary\n"));
}

} // namespace
