#pragma once

#include <QFont>
#include <QString>

// The faces the windows name, as Qt draws them.

// The installed face that Qt draws the given one with: the face itself where the font database
// knows it, else its first substitute that is installed, else the face itself (Qt then asks the
// system). Found once per face.
QString DisplayFace(const QString& face);

// A font of the given face at a height in pixels, as the windows' layouts give them, named by
// its display face: a face the system lacks costs Qt a search for fallback fonts, for the
// missing name and for its substitute, in every script it draws, and draws nothing else.
inline QFont PixelFont(const QString& family, int pixels) {
  QFont font(DisplayFace(family));
  font.setPixelSize(pixels);
  return font;
}
