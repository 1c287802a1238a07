#include "view_fixture.h"

#include "platform/tick.h"
#include "screen/panel_layout.h"

#include <QStyle>

namespace {

using ViewPanel = ViewTest;

const QColor kRed(255, 0, 0), kGrey(127, 127, 127), kBlack(0, 0, 0), kWhite(255, 255, 255);

// Client areas taller than the grid, so the panel is not covered by text cells.
TEST_F(ViewPanel, TheRedPartIsTheDoneShareOfTheWidth)
{
    const int height = 35 * cellHeight() + 60;
    const int width = 641;
    view->resize(width, height);
    settle();
    const int client = view->viewport()->width();
    const int top = session().panelTop;
    ASSERT_EQ(top, view->viewport()->height() - 20);
    ASSERT_EQ(session().panelWidth, client);
    session().transferActive = 1;
    session().startTick = tickCount();

    struct Case {
        int percent;
        int redEnd;   // first x that is not red
    };
    const Case cases[] = {{0, 0}, {33, client * 33 / 100}, {100, client}};
    for (const Case& c : cases) {
        session().progressPercent = c.percent;
        const QImage image = grab();
        if (c.redEnd > 0) {
            EXPECT_EQ(image.pixelColor(c.redEnd - 1, top + 1), kRed) << c.percent;
        }
        if (c.redEnd < client) {
            EXPECT_EQ(image.pixelColor(c.redEnd, top + 1), kGrey) << c.percent;
        }
        EXPECT_EQ(image.pixelColor(5, top - 1), kBlack) << "frame above the panel";
        EXPECT_NE(image.pixelColor(5, top - 2), kBlack);
        // The percentage is written in white near the right end.
        EXPECT_TRUE(hasInk(image, QRect(client - 50, top + 4, 40, 12), c.percent == 100 ? kRed : kGrey));
    }
}

TEST_F(ViewPanel, ThirtyThreePercentOf641PixelsEndsAt211)
{
    // The view is as wide as the panel asks; the grid is wider, so a bar may appear below.
    view->resize(641 + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent), 35 * cellHeight() + 60);
    settle();
    if (view->viewport()->width() != 641)
        view->resize(641, view->height());
    settle();
    ASSERT_EQ(view->viewport()->width(), 641);
    session().transferActive = 1;
    session().progressPercent = 33;
    const QImage image = grab();
    const int top = session().panelTop;
    EXPECT_EQ(image.pixelColor(210, top + 1), kRed);
    EXPECT_EQ(image.pixelColor(211, top + 1), kGrey);
}

TEST_F(ViewPanel, ThePanelIsDrawnOnlyWhileATransferRunsAndTextCellsCoverIt)
{
    // Shorter than the grid: the panel lies under text rows.
    view->resize(80 * cellWidth() + 40, 300);
    settle();
    const int top = session().panelTop;
    session().progressPercent = 50;
    EXPECT_NE(grab().pixelColor(2, top + 1), kRed);   // no transfer, no panel
    session().transferActive = 1;
    EXPECT_EQ(grab().pixelColor(2, top + 1), view->palette().color(QPalette::Base));
    // Beside the grid the panel shows.
    const int outside = 80 * cellWidth() + 5;
    EXPECT_EQ(grab().pixelColor(outside, top + 1), kGrey);
}

TEST_F(ViewPanel, EachSessionsPanelSitsOnItsOwnBottomEdge)
{
    auto other = makeView(2, 80 * cellWidth() + 40, 35 * cellHeight() + 100);
    ASSERT_TRUE(other);
    view->resize(80 * cellWidth() + 40, 35 * cellHeight() + 40);
    settle();
    for (int slot : {1, 2})
        sessions[slot].transferActive = 1;
    const int ownTop = view->viewport()->height() - 20;
    const int otherTop = other->viewport()->height() - 20;
    ASSERT_NE(ownTop, otherTop);
    EXPECT_EQ(grab().pixelColor(5, ownTop - 1), kBlack);
    EXPECT_EQ(other->viewport()->grab().toImage().pixelColor(5, otherTop - 1), kBlack);
    EXPECT_EQ(sessions[1].panelTop, ownTop);
    EXPECT_EQ(sessions[2].panelTop, otherTop);
}

uint32_t fakeNow = 0;
uint32_t fakeClock() { return fakeNow; }

TEST(ViewPanelText, ElapsedTimeAndPercentageTexts)
{
    const std::pair<uint32_t, const char*> times[] = {
        {0, " 0:00 sec"},        {59999, " 0:59 sec"},   {60000, " 1:00 sec"},
        {125000, " 2:05 sec"},   {6000000, "100:00 sec"},
    };
    for (const auto& [ms, text] : times)
        EXPECT_EQ(elapsedText(ms), text) << ms;
    EXPECT_EQ(percentText(45), "45 %");
    EXPECT_EQ(percentText(0), "0 %");
    EXPECT_EQ(percentText(101), "101 %");

    // Across the wrap of the tick counter the difference stays right.
    setTickSource(fakeClock);
    fakeNow = 0xFFFFFFFFu - 30000;
    const uint32_t start = tickCount();
    fakeNow = 60000 - 30001;   // 60 000 ms later, past the wrap
    EXPECT_EQ(elapsedText(ticksSince(start)), " 1:00 sec");
    setTickSource(nullptr);
}

TEST(ViewPanelText, AShareAboveAHundredRunsPastThePanel)
{
    const PanelRect panel = panelFor(500, 640);
    EXPECT_EQ(panel.top, 480);
    EXPECT_EQ(barRight(panel, 100), 640);
    EXPECT_EQ(barRight(PanelRect{0, 0, 641, 20}, 33), 211);
    EXPECT_EQ(barRight(panel, 110), 704);
}

} // namespace
