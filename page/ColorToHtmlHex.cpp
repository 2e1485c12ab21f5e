/*
 * Formats each component as two padded digits: 255, 128, 0 gives #FF8000.
 */
#include "ColorToHtmlHex.h"

QString ColorToHtmlHex(const Colour& color) {
  return QString::asprintf("#%.2X%.2X%.2X", color.Red, color.Green, color.Blue);
}
