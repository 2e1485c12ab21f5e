#include "LightFace.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace {

// A dark palette draws light text on a dark window.
bool IsDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() <
         palette.color(QPalette::WindowText).lightness();
}

QPalette LightPalette(const QStyle* style) {
  const QPalette standard = style->standardPalette();
  // Fusion's own palette is the platform's, which GTK's dark themes make dark.
  return IsDark(standard) ? QPalette(QColor(0xef, 0xef, 0xef)) : standard;
}

void Apply(QWidget* surface) {
  // An empty palette gives the surface back the one it inherits.
  surface->setPalette(IsDark(QGuiApplication::palette()) ? LightPalette(surface->style())
                                                         : QPalette());
}

class TLightFace : public QObject {
 public:
  explicit TLightFace(QWidget* surface) : QObject(surface), surface_(surface) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ApplicationPaletteChange) Apply(surface_);
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* surface_;
};

}  // namespace

void KeepLightFace(QWidget* surface) {
  // Qt tells only windows that the desktop's palette has changed.
  surface->window()->installEventFilter(new TLightFace(surface));
  Apply(surface);
}

QPalette LightFacePalette() {
  const QPalette desktop = QGuiApplication::palette();
  return IsDark(desktop) ? LightPalette(QApplication::style()) : desktop;
}
