/*
 * Tests how the terminal view sizes its scroll bars against the 80 by 35 cell grid, how the bar's
 * actions move the session's scroll position, and which keys and wheel events reach the session as
 * typed bytes. Each test sizes the view through the fixture and reads back the session's scroll
 * maximum and position. settle() lets queued events run before the visible state is checked.
 */
#include "view_fixture.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

namespace {

using ViewScroll = ViewTest;

TEST_F(ViewScroll, AClientAreaOfExactlyTheGridShowsNoBars)
{
    // With a viewport of exactly 80 by 35 cells, nothing is hidden, so both maxima must stay 0.
    sizeView(80 * cellWidth(), 35 * cellHeight());
    EXPECT_EQ(view->viewport()->size(), QSize(80 * cellWidth(), 35 * cellHeight()));
    EXPECT_EQ(session().vScrollMax, 0);
    EXPECT_EQ(session().hScrollMax, 0);
    EXPECT_EQ(session().vScrollPos, 0);
    EXPECT_EQ(session().hScrollPos, 0);
    // The bars are checked only after showing, because a hidden view reports every child as
    // invisible.
    view->show();
    settle();
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

TEST_F(ViewScroll, ShrinkScrollToBottomAndGrowKeepsTheGridsEndAtTheEdge)
{
    // The pixel figures below assume 18-pixel rows: 35 rows make a grid 630 pixels high.
    ASSERT_EQ(cellHeight(), 18);
    view->show();
    // Wide enough that the vertical bar never brings a horizontal one.
    const int width = 80 * cellWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 10;
    QScrollBar* bar = view->verticalScrollBar();

    // A viewport of 630 matches the grid, so nothing scrolls.
    sizeView(width, 630);
    EXPECT_EQ(session().vScrollMax, 0);

    sizeView(width, 400);
    // With 400 pixels the grid is 230 too tall (630 - 400), and that is the scroll range.
    EXPECT_EQ(session().vScrollMax, 230);
    EXPECT_EQ(session().vScrollPos, 0);
    EXPECT_TRUE(bar->isVisible());

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    settle();
    EXPECT_EQ(session().vScrollPos, 230);

    // Growing to 500 cuts the range to 130, so the old position 230 is pulled back to 130. The
    // grid's last row then still ends at the viewport's bottom edge, since 630 - 130 = 500.
    sizeView(width, 500);
    EXPECT_EQ(session().vScrollMax, 130);
    EXPECT_EQ(session().vScrollPos, 130);
    EXPECT_EQ(bar->value(), 130);
    EXPECT_EQ(35 * cellHeight() - session().vScrollPos, view->viewport()->height());
}

TEST_F(ViewScroll, BarStepsClampAndTheThumbMovesTheViewOnlyWhenReleased)
{
    view->show();
    const int width = 80 * cellWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 10;
    sizeView(width, 400);
    QScrollBar* bar = view->verticalScrollBar();

    // A page step past the end clamps to the 230 maximum, and a line step there adds nothing.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);   // page down beyond the end
    EXPECT_EQ(session().vScrollPos, 230);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // line down at the bottom
    EXPECT_EQ(session().vScrollPos, 230);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // line up at the top
    EXPECT_EQ(session().vScrollPos, 0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One line step moves by one cell height, 18 pixels.
    EXPECT_EQ(session().vScrollPos, 18);

    // While the slider is held down, its position moves without committing a value. The session
    // keeps 18 until release, and then takes the 100.
    bar->setSliderDown(true);
    bar->setSliderPosition(100);   // dragging
    settle();
    EXPECT_EQ(session().vScrollPos, 18);
    bar->setSliderDown(false);     // released
    settle();
    EXPECT_EQ(session().vScrollPos, 100);
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(ViewScroll, KeysAndTheWheelNeverScrollTheView)
{
    view->show();
    const int width = 80 * cellWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 10;
    sizeView(width, 400);
    // Navigation keys bring no text, so none of them may emit a typed byte.
    QSignalSpy typed(view.get(), &TerminalView::typed);
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_Down, Qt::Key_End, Qt::Key_Right})
        QTest::keyClick(view.get(), key);
    QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    // The wheel goes to both the viewport and the bar, so neither path may scroll.
    QCoreApplication::sendEvent(view->verticalScrollBar(), &wheel);
    settle();
    EXPECT_EQ(session().vScrollPos, 0);
    EXPECT_EQ(typed.count(), 0);
}

TEST_F(ViewScroll, OnlyKeysThatMakeTextAreTypedAndAltLettersGoOnToTheMenus)
{
    QSignalSpy typed(view.get(), &TerminalView::typed);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::vector<int> bytes;
        bool accepted;
    };
    // Each case gives the bytes the session receives and whether the view accepts the key. A key
    // left unaccepted propagates to the parent, which is how Alt+F reaches the menus. A bare Shift
    // and Delete, even with text attached, send nothing.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", {'a'}, true},
        {Qt::Key_Return, Qt::NoModifier, "\r", {0x0D}, true},
        {Qt::Key_Tab, Qt::NoModifier, "\t", {0x09}, true},
        {Qt::Key_C, Qt::ControlModifier, "\x03", {0x03}, true},
        {Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)), {0xE9}, true},
        {Qt::Key_Shift, Qt::ShiftModifier, "", {}, false},
        {Qt::Key_F, Qt::AltModifier, "f", {}, false},
        {Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)), {}, false},
    };
    for (const Case& c : cases) {
        typed.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QCoreApplication::sendEvent(view.get(), &press);
        std::vector<int> got;
        for (const QList<QVariant>& args : typed)
            got.push_back(args.at(0).value<uint8_t>());
        EXPECT_EQ(got, c.bytes) << c.text.toStdString();
        EXPECT_EQ(press.isAccepted(), c.accepted) << c.text.toStdString();
    }
}

} // namespace
