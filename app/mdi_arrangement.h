// Arranging the session windows the way technicians know it: stacked (each the full width),
// side by side (each the full height), and the minimised ones in rows along the bottom.
#pragma once

class QMdiArea;

// Windows one above the other, each as wide as the client area. Minimised windows are left
// alone, and the row they occupy at the bottom stays free.
void tileStacked(QMdiArea* area);
// Windows side by side, each as tall as the client area (less the minimised row).
void tileSideBySide(QMdiArea* area);
// Minimised windows left to right along the bottom, a new row above when one is full.
void arrangeIcons(QMdiArea* area);
