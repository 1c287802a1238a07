/*
 * Checks when the terminal view shows its caret: only while the session's port is connected and
 * the view has focus, left in place while a transfer paints, and removed on focus loss. The
 * fixture sizes the view to an 80 x 35 grid, shows it and waits until it is exposed; focus()
 * activates the window, waits up to five seconds for keyboard focus and then settles.
 */
#include "view_fixture.h"

#include <QApplication>
#include <QTest>

namespace {

class ViewCaret : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        sizeView(80 * cellWidth(), 35 * cellHeight());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void focus()
    {
        view->activateWindow();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));
        settle();
    }
};

TEST_F(ViewCaret, TheCaretShowsOnlyWhileThePortIsOpenAndTheViewHasTheFocus)
{
    focus();
    EXPECT_EQ(session().caretShown, 0);   // port closed: no caret on focus gain
    EXPECT_FALSE(view->caretVisible());

    session().connected = 1;              // the port opens
    view->createScreenCaret();
    EXPECT_EQ(session().caretShown, 1);
    EXPECT_TRUE(view->caretVisible());
    // cellRect(0, 0) is the top-left cell, shifted by the scroll positions.
    EXPECT_EQ(view->caretRect(), cellRect(0, 0));
    // A block over the cell, drawn inverted.
    const QImage image = grab();
    const QColor base = view->palette().color(QPalette::Base);
    // The expected colour is 255 minus each channel of the base colour.
    EXPECT_EQ(image.pixelColor(cellRect(0, 0).center()),
              QColor(255 - base.red(), 255 - base.green(), 255 - base.blue()));

    session().connected = 0;              // the port closes
    view->destroyScreenCaret();
    EXPECT_EQ(session().caretShown, 0);
    EXPECT_FALSE(view->caretVisible());
    view->clearFocus();
    focus();                              // focus again while closed: still none
    EXPECT_EQ(session().caretShown, 0);

    // Text written while the port is closed moves the cursor, and the caret created on reopening
    // follows it.
    writeFromWorker("ab\r\n");
    session().connected = 1;              // opened again: back on the cursor cell
    view->createScreenCaret();
    EXPECT_EQ(view->caretRect(), cellRect(2, 0));
}

TEST_F(ViewCaret, WhileATransferRunsPaintingDoesNotPlaceTheCaret)
{
    focus();
    session().connected = 1;
    view->createScreenCaret();
    ASSERT_EQ(view->caretRect(), cellRect(0, 0));

    // With a transfer marked active, writes still paint but the caret is not moved from where it
    // was placed.
    session().transferActive = 1;
    const quint64 paints = view->paintCount();
    writeFromWorker("abc");
    EXPECT_GT(view->paintCount(), paints);
    EXPECT_EQ(view->caretRect(), cellRect(0, 0));

    session().transferActive = 0;
    writeFromWorker("d");
    // Once the transfer ends, the next write places the caret after all four characters, at column
    // 4 of row 0.
    EXPECT_EQ(view->caretRect(), cellRect(0, 4));
}

TEST_F(ViewCaret, FocusLossRemovesTheCaret)
{
    focus();
    session().connected = 1;
    view->createScreenCaret();
    ASSERT_TRUE(view->caretVisible());
    // Giving focus to another top-level widget takes it from the view, which must bring caretShown
    // back to 0.
    QWidget other;
    other.show();
    other.activateWindow();
    other.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->hasFocus(); }, 5000));
    EXPECT_EQ(session().caretShown, 0);
}

} // namespace
