/*
 * Paints a session's transfer progress panel: the bar is split at barRight's point for the current
 * percent, three texts share one baseline, and a one-pixel frame goes around it. Painter state is
 * saved and restored for the caller.
 */
#include "views/progress_panel.h"

#include "platform/tick.h"
#include "screen/panel_layout.h"
#include "session/session.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {

const QColor kDone(255, 0, 0);
const QColor kRest(127, 127, 127);
const QColor kFrame(0, 0, 0);
const QColor kText(255, 255, 255);

} // namespace

void paintProgressPanel(QPainter& painter, const Session& s)
{
    const PanelRect panel{s.panelLeft, s.panelTop, s.panelWidth, s.panelHeight};
    const int32_t percent = s.progressPercent;
    const int32_t doneRight = barRight(panel, percent);
    const int32_t right = panel.left + panel.width;
    const int32_t bottom = panel.top + panel.height;

    painter.save();
    // Each part is skipped when its width would be zero or less; QRect's two-point form is
    // inclusive, hence right and bottom minus one.
    if (doneRight > panel.left)
        painter.fillRect(QRect(QPoint(panel.left, panel.top), QPoint(doneRight - 1, bottom - 1)),
                         kDone);
    if (right > doneRight)
        painter.fillRect(QRect(QPoint(doneRight, panel.top), QPoint(right - 1, bottom - 1)), kRest);

    // Texts stand on the panel's top + 4 with their cell's top, over the bar without background.
    const QFont font = QApplication::font();
    painter.setFont(font);
    painter.setPen(kText);
    // kPanelTextY is the text cell's top; adding the ascent gives the baseline drawText needs.
    const int baseline = panel.top + kPanelTextY + QFontMetrics(font).ascent();
    painter.drawText(QPoint(panel.left + kElapsedTextX, baseline),
                     QString::fromStdString(elapsedText(ticksSince(s.startTick))));
    painter.drawText(QPoint(panel.left + kStatusTextX, baseline),
                     QString::fromStdString(s.statusText));
    painter.drawText(QPoint(right - kPercentTextFromRight, baseline),
                     QString::fromStdString(percentText(percent)));

    // The frame: one pixel outside the panel on every side.
    const QRect outer(QPoint(panel.left - 1, panel.top - 1), QPoint(right, bottom));
    // outer spans right and bottom inclusively, so each horizontal side is panel.width + 2 pixels
    // long.
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), kFrame);
    painter.fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), kFrame);
    painter.fillRect(QRect(outer.left(), outer.top(), 1, outer.height()), kFrame);
    painter.fillRect(QRect(outer.right(), outer.top(), 1, outer.height()), kFrame);
    painter.restore();
}
