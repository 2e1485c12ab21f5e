#include "ColorToHtmlHex.h"

QString ColorToHtmlHex(const Colour& colour) {
  return QString::asprintf("#%.2X%.2X%.2X", colour.Red, colour.Green, colour.Blue);
}
