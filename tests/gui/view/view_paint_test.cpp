#include "view_fixture.h"

#include "views/korean_code_page.h"
#include "link/screen_output.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPalette>

#include <atomic>
#include <string>
#include <thread>

namespace {

using ViewPaint = ViewTest;

TEST_F(ViewPaint, TheCellIs18PixelsHighAndTheFaceHasEveryCodePage437Glyph)
{
    EXPECT_EQ(cellHeight(), 18);
    EXPECT_GE(cellWidth(), 1);
    EXPECT_EQ(view->screenFont().font().family(), QStringLiteral("DejaVu Sans Mono"));
    ScreenFont font = view->screenFont();
    for (int byte = 1; byte <= 0xFE; ++byte) {
        if (byte != ' ') {
            EXPECT_TRUE(font.hasGlyph(cp437Glyph(uint8_t(byte)))) << std::hex << byte;
        }
    }
}

TEST_F(ViewPaint, AFaceThatIsMissingFallsBackToAFixedPitchFaceWithTheSameRules)
{
    session().logFont.faceName = "No Such Face Anywhere";
    view->setupScreenFont();
    EXPECT_EQ(view->screenFont().font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(cellHeight(), 18);
    EXPECT_GE(cellWidth(), 1);
}

TEST_F(ViewPaint, CellsUseTheBaseColourAndTheTextColourAndTheRestTheWindowBlue)
{
    sizeView(80 * cellWidth() + 30, 35 * cellHeight() + 30);
    session().textColor = 0x0000FF;   // red, kept as 0x00BBGGRR
    poke(0, 0, "\xDB");               // the full block
    const QImage image = grab();
    const QRect block = cellRect(0, 0);
    EXPECT_EQ(image.pixelColor(block.center()), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(cellRect(0, 1).center()), view->palette().color(QPalette::Base));
    EXPECT_EQ(image.pixelColor(80 * cellWidth() + 5, 5), TerminalView::outsideGridColor());
    EXPECT_EQ(image.pixelColor(5, 35 * cellHeight() + 5), TerminalView::outsideGridColor());
}

TEST_F(ViewPaint, EveryByteIsOneCellAndNeverShiftsTheGrid)
{
    sizeView(80 * cellWidth(), 35 * cellHeight());
    const QColor base = view->palette().color(QPalette::Base);
    // Row 1: an X alone in column 79, the reference.
    poke(1, 79, "X");
    // Rows 2-5: all 256 byte values, 64 a row, then an X in column 79 again.
    for (int row = 0; row < 4; ++row) {
        std::string bytes;
        for (int i = 0; i < 64; ++i)
            bytes += char(row * 64 + i);
        poke(2 + row, 0, bytes);
        poke(2 + row, 79, "X");
    }
    const QImage image = grab();
    const QImage reference = image.copy(cellRect(1, 79));
    ASSERT_TRUE(hasInk(image, cellRect(1, 79), base));
    for (int row = 2; row < 6; ++row)
        EXPECT_EQ(image.copy(cellRect(row, 79)), reference) << "row " << row;
    // The box-drawing line runs from the left to the right edge of its cell.
    poke(7, 10, "\xC4\xC4");
    const QImage lines = grab();
    const QRect cell = cellRect(7, 10);
    bool joined = false;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        joined = joined || (lines.pixelColor(cell.left(), y) != base &&
                            lines.pixelColor(cell.right(), y) != base &&
                            lines.pixelColor(cell.right() + 1, y) != base);
    EXPECT_TRUE(joined);
}

TEST_F(ViewPaint, AOnePixelUpdateRepaintsExactlyTheCellItTouches)
{
    sizeView(80 * cellWidth(), 35 * cellHeight());
    view->show();
    settle();
    const QRect cell = cellRect(3, 5);
    view->viewport()->update(QRect(cell.center(), QSize(1, 1)));
    settle();
    const CellSpan painted = view->lastPaintedCells();
    EXPECT_EQ(painted.firstRow, 3);
    EXPECT_EQ(painted.lastRow, 3);
    EXPECT_EQ(painted.firstColumn, 5);
    EXPECT_EQ(painted.lastColumn, 5);
}

TEST_F(ViewPaint, WrittenTextReachesTheScreenThroughQueuedInvalidations)
{
    sizeView(80 * cellWidth(), 35 * cellHeight());
    view->show();
    settle();
    const QImage before = grab();
    writeFromWorker("hello");
    const QImage after = grab();
    EXPECT_NE(before.copy(cellRect(0, 0)), after.copy(cellRect(0, 0)));
    EXPECT_EQ(before.copy(cellRect(0, 5)), after.copy(cellRect(0, 5)));
}

TEST_F(ViewPaint, RepaintsCoalesceToAtMostOnePerBlockAndFewerWhenBlocksQueueUp)
{
    sizeView(80 * cellWidth(), 35 * cellHeight());
    view->show();
    settle();
    const Window window = view->handle();
    const std::string block(100, 'k');

    // Blocks that arrive one at a time: one paint each.
    for (int i = 0; i < 5; ++i) {
        const quint64 before = view->paintCount();
        writeFromWorker(block);
        EXPECT_EQ(view->paintCount() - before, 1u) << "block " << i;
    }

    // Twenty blocks queued while the GUI thread was busy: they share the paints.
    const quint64 before = view->paintCount();
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            screenWrite(window, block);
            windows().updateNow(window);
        }
    });
    worker.join();
    settle();
    const quint64 paints = view->paintCount() - before;
    EXPECT_GE(paints, 1u);
    EXPECT_LT(paints, 20u);
}

// A line faster than the display: the blocks share paints, at most one per display frame, and
// the last block still shows.
TEST_F(ViewPaint, AFastStreamIsPaintedAtMostOnceAFrame)
{
    sizeView(80 * cellWidth(), 35 * cellHeight());
    view->show();
    settle();
    const Window window = view->handle();
    const quint64 before = view->paintCount();
    QElapsedTimer elapsed;
    elapsed.start();
    std::atomic<bool> done{false};
    std::thread line([&] {
        for (int i = 0; i < 60; ++i) {
            screenWrite(window, std::string(40, char('a' + i % 26)) + "\r\n");
            windows().updateNow(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));   // the line's pace
        }
        screenWrite(window, "last block");
        windows().updateNow(window);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    line.join();
    settle();
    const quint64 paints = view->paintCount() - before;
    EXPECT_LE(paints, quint64(elapsed.elapsed() / 16 + 2));
    EXPECT_GE(paints, 1u);
    EXPECT_NE(grab().copy(cellRect(34, 0)), grab().copy(cellRect(34, 20)));   // "last block"
}

TEST_F(ViewPaint, UnderCodePage949AValidPairDrawsOneGlyphOverTwoCells)
{
    ASSERT_EQ(decodeCp949Pair(0xB0, 0xA1), U'\uAC00');   // the syllable GA
    EXPECT_EQ(decodeCp949Pair(0xB0, 0x20), 0u);
    sizeView(80 * cellWidth(), 35 * cellHeight());
    poke(0, 0, "\xB0\xA1");
    poke(1, 0, "\xB0 ");
    const QImage cp437 = grab();
    view->setCodePage(CodePage::Cp949);
    const QImage cp949 = grab();
    const QRect pair = cellRect(0, 0).united(cellRect(0, 1));
    EXPECT_NE(cp437.copy(pair), cp949.copy(pair));
    // A lead byte without a valid trail keeps its code page 437 glyph.
    EXPECT_EQ(cp437.copy(cellRect(1, 0)), cp949.copy(cellRect(1, 0)));
}

// The syllable is drawn, not left blank, whatever language the font database names its face
// in: this test runs a second time under a Korean locale (see CMakeLists.txt).
TEST_F(ViewPaint, AHangulPairIsDrawnWithInk)
{
    sizeView(80 * cellWidth(), 35 * cellHeight());
    view->setCodePage(CodePage::Cp949);
    poke(0, 0, "\xB0\xA1");                     // GA
    EXPECT_TRUE(view->screenFont().font().family().size() > 0);
    const QImage image = grab();
    const QColor background = view->palette().color(QPalette::Base);
    EXPECT_TRUE(hasInk(image, cellRect(0, 0).united(cellRect(0, 1)), background));
}

TEST(ViewNoSession, AViewWithoutASessionPaintsTheWindowBackground)
{
    TerminalView view;
    view.resize(100, 100);
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(50, 50), TerminalView::outsideGridColor());
}

} // namespace
