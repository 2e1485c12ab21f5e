#pragma once

#include <QIcon>
#include <QList>

// The seven 16 x 16 toolbar pictures, in their fixed order: 0 letter A (font), 1 browser
// (preview), 2 coloured squares (background colour), 3 and 4 L, 5 C, 6 R (image tags).
QList<QIcon> ToolBarPictures();

// The 32 x 32 program icon.
QIcon ProgramIcon();
