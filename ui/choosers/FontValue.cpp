#include "FontValue.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Faces.h"

QFont TFontValue::ToQFont() const {
  QFont font(Name);
  if (Points > 0)
    font.setPointSize(Points);
  else
    font.setPixelSize(Height);
  font.setWeight(Bold ? QFont::Bold : QFont::Normal);
  font.setItalic(Italic);
  font.setUnderline(Underline);
  font.setStrikeOut(StrikeOut);
  return font;
}

int PixelsToPoints(int pixels, double dpi) { return int(std::lround(pixels * 72.0 / dpi)); }

int PointsToPixels(qint64 points, double dpi) {
  return int(std::min(std::llround(double(points) * dpi / 72.0),
                      (long long)std::numeric_limits<int>::max()));
}

int TFontValue::PointSize(double dpi) const {
  return Points > 0 ? Points : PixelsToPoints(Height, dpi);
}

void ApplyFont(QWidget& widget, const TFontValue& font) {
  // Drawn by the installed face that stands for it: Qt would search the system's fallback fonts
  // for a missing face in each script it draws, and draw the same.
  QFont shown = font.ToQFont();
  if (const QString face = DisplayFace(font.Name); face != font.Name) shown.setFamily(face);
  widget.setFont(shown);
  QPalette palette = widget.palette();
  const QColor color = font.Color.Resolve();
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::WindowText, color);
  widget.setPalette(palette);
}
