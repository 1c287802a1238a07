/*
 * Lays out an MDI area's child windows. tile splits the area above the band of minimised windows
 * into equal strips, in creation order, and arrangeIcons lines the minimised windows up in rows
 * from the bottom-left. Hidden windows are skipped by both, and maximised windows are restored
 * before tiling.
 */
#include "app/mdi_arrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

QList<QMdiSubWindow*> visibleWindows(QMdiArea* area, bool minimised)
{
    QList<QMdiSubWindow*> found;
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::CreationOrder)) {
        if (window->isVisible() && window->isMinimized() == minimised)
            found << window;
    }
    return found;
}

// The height of the band at the bottom that minimised windows take (0 without any).
int iconBand(QMdiArea* area)
{
    int band = 0;
    for (QMdiSubWindow* window : visibleWindows(area, true))
        band = std::max(band, area->viewport()->height() - window->y());
    return std::max(0, band);
}

void tile(QMdiArea* area, bool stacked)
{
    const QList<QMdiSubWindow*> windows = visibleWindows(area, false);
    if (windows.isEmpty())
        return;
    // Tiled windows stop above the band, so they never cover the minimised ones.
    const QRect client = area->viewport()->rect().adjusted(0, 0, 0, -iconBand(area));
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = windows[i];
        if (window->isMaximized())
            window->showNormal();
        if (stacked) {
            // Edges come from integer proportions, so the strips cover the whole height with no
            // gaps. For example, a height of 100 shared by 3 windows gives 0..33, 33..66 and
            // 66..100.
            const int top = client.top() + client.height() * i / count;
            const int bottom = client.top() + client.height() * (i + 1) / count;
            window->setGeometry(client.left(), top, client.width(), bottom - top);
        } else {
            const int left = client.left() + client.width() * i / count;
            const int right = client.left() + client.width() * (i + 1) / count;
            window->setGeometry(left, client.top(), right - left, client.height());
        }
    }
}

} // namespace

void tileStacked(QMdiArea* area) { tile(area, true); }

void tileSideBySide(QMdiArea* area) { tile(area, false); }

void arrangeIcons(QMdiArea* area)
{
    const QList<QMdiSubWindow*> icons = visibleWindows(area, true);
    const QRect client = area->viewport()->rect();
    int x = 0;
    int rowBottom = client.bottom() + 1;
    for (QMdiSubWindow* icon : icons) {
        const QSize size = icon->size();
        // A row wraps when the next icon would pass the right edge. Because x > 0 is required, an
        // icon wider than the area still takes a row of its own. Each new row sits above the last
        // by the height of the icon that wrapped.
        if (x > 0 && x + size.width() > client.width()) {
            x = 0;
            rowBottom -= size.height();
        }
        icon->move(x, rowBottom - size.height());
        x += size.width();
    }
}
