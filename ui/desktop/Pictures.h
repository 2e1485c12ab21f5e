#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>

// The seven 16 x 16 toolbar pictures, in their fixed order: 0 letter A (font), 1 browser
// (preview), 2 coloured squares (background colour), 3 and 4 L, 5 C, 6 R (image tags).
// They stay sharp at any screen scale (see ScalePicture).
QList<QIcon> ToolBarPictures();

// The 32 x 32 program icon, offered to the window system in the usual icon sizes.
QIcon ProgramIcon();

// The icon sizes a desktop looks for (the hicolor theme's fixed sizes).
QList<int> ProgramIconSizes();

// A picture drawn pixel by pixel, made `size` big: enlarged by repeating pixels, so that its
// edges stay sharp at every scale (a smooth enlargement blurs them); reduced smoothly, so that
// no thin detail is dropped.
QImage ScalePicture(const QImage& picture, QSize size);
