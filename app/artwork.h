// The program's own pictures, drawn in code: the window icon and the About box's 64 x 64
// picture (a box with its serial lead, in a 16-colour palette).
#pragma once

#include <QIcon>
#include <QPixmap>

QPixmap aboutPicture();
QIcon applicationIcon();
