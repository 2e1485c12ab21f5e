#pragma once

#include <QString>
#include <QStringList>
#include "Colour.h"

// Everything one page is made of. Text goes into the page as typed: markup stays markup.
struct PageSettings {
  QString Title;
  QString Width;            // written verbatim, no unit added
  QString BackgroundImage;  // may be empty
  QString FontName;
  int FontSize = 12;  // whole points
  Colour TextColour;
  Colour BackgroundColour{255, 255, 255};
  QStringList BodyLines;  // for WritePage() and PageLines(), the tests' seams; the preview streams
};
