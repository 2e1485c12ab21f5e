#pragma once

class QWidget;

// The windows' fixed text colours (olive, maroon, green) are made for a light button face.
// Under a dark desktop palette a surface they are drawn on takes the style's own light palette
// instead; under a light one it keeps the desktop's. It follows the desktop's palette as it
// changes. The surface must already be in its window.
void KeepLightFace(QWidget* surface);
