#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QString>

#include "ColorValue.h"

class QWidget;

// A height in pixels as whole points at the given logical dots per inch, rounded.
int PixelsToPoints(int pixels, double dpi);
// A size in points as whole pixels, rounded; it stays within an int however large the size is.
int PointsToPixels(qint64 points, double dpi);

// A font as the windows keep it: face, height in pixels, style, script and a colour that may be
// a reference to the system's window-text colour.
struct TFontValue {
  QString Name;
  int Height = 16;
  // Above 0: the size in points, which Height then only approximates. A page read back keeps
  // its size so, on any screen.
  int Points = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  // The character set; Qt draws every character with whichever installed font has it, so the
  // script is kept with the font but does not change how the text is drawn.
  QFontDatabase::WritingSystem Script = QFontDatabase::Any;
  TColorValue Color;

  // Face, size and style.
  QFont ToQFont() const;
  // Whole points at the given logical dots per inch.
  int PointSize(double dpi) const;

  friend bool operator==(const TFontValue&, const TFontValue&) = default;
};

// Gives the widget the font, named by the installed face that draws it, and draws its text in
// the font's colour as it is now on the windows' light face.
void ApplyFont(QWidget& widget, const TFontValue& font);
