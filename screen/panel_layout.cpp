/*
 * Computes the progress panel's geometry and formats its two numeric texts with snprintf into
 * fixed buffers.
 */
#include "screen/panel_layout.h"

#include <cstdio>

PanelRect panelFor(int32_t clientHeight, int32_t clientWidth)
{
    return PanelRect{0, clientHeight - kPanelHeight, clientWidth, kPanelHeight};
}

int32_t barRight(const PanelRect& panel, int32_t percent)
{
    // The product is taken in 64 bits, so a wide panel cannot overflow: width 1000 at 45 % gives
    // 450.
    return panel.left + int32_t(int64_t(panel.width) * percent / 100);
}

std::string elapsedText(uint32_t elapsedMs)
{
    const uint32_t seconds = elapsedMs / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%2u:%02u sec", seconds / 60, seconds % 60);
    return text;
}

std::string percentText(int32_t percent)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d %%", percent);
    return text;
}
