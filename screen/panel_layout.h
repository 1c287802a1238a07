// Where the transfer progress panel of one session window goes and what its texts say.
// Every session window has its own panel, laid along its own bottom edge.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kPanelHeight = 20;

struct PanelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The panel of a client area `height` x `width` pixels: full width, 20 pixels, at the bottom.
PanelRect panelFor(int32_t clientHeight, int32_t clientWidth);

// Right edge of the red part: the done share of the width, truncated. Not limited to the
// panel: a share above 100 % (a sector asked for again counts again) runs past its edge.
int32_t barRight(const PanelRect& panel, int32_t percent);

// "%2d:%02d sec" of the whole seconds in `elapsedMs`: " 2:05 sec", "100:00 sec".
std::string elapsedText(uint32_t elapsedMs);
// "%d %%": "45 %".
std::string percentText(int32_t percent);

// Offsets of the three texts from the panel's top-left corner.
constexpr int32_t kElapsedTextX = 10;
constexpr int32_t kStatusTextX = 100;
constexpr int32_t kPercentTextFromRight = 50;
constexpr int32_t kPanelTextY = 4;
