#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

// The windows' fixed text colours (olive, maroon, green) are made for a light button face.
// Under a dark desktop palette a surface they are drawn on takes a light palette instead (the
// style's own, or Qt's light grey face where the style's follows the desktop's); under a light
// one it keeps the desktop's. It follows the desktop's palette as it changes. The surface must
// already be in its window.
void KeepLightFace(QWidget* surface);

// The palette of those light surfaces now: the desktop's while it is light, else the light one
// they take. The editor is one of them.
QPalette LightFacePalette();

// The colour a control draws its text in, whatever kind of control it is.
inline void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, color);
  widget->setPalette(palette);
}
