// The transfer progress panel along the bottom of a session window: red done part, grey rest,
// elapsed time, status text, percentage, and a black frame one pixel outside. GUI thread only.
#pragma once

class QPainter;
struct Session;

// Draws the panel of `s` at the session's own panel rectangle, in the program's default
// font. The elapsed time is taken now: it advances only when the window is painted.
void paintProgressPanel(QPainter& painter, const Session& s);
