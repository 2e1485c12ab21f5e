#pragma once

#include <QColor>
#include <QPalette>

#include "Colour.h"
#include "LightFace.h"

// The sixteen standard colours: the windows' fixed text colours and the font chooser's list.
namespace StandardColor {
inline const QColor Black(0, 0, 0), Maroon(128, 0, 0), Green(0, 128, 0), Olive(128, 128, 0),
    Navy(0, 0, 128), Purple(128, 0, 128), Teal(0, 128, 128), Grey(128, 128, 128),
    Silver(192, 192, 192), Red(255, 0, 0), Lime(0, 255, 0), Yellow(255, 255, 0), Blue(0, 0, 255),
    Fuchsia(255, 0, 255), Aqua(0, 255, 255), White(255, 255, 255);
}  // namespace StandardColor

// A Qt colour as the page writes it: its red, green and blue components.
inline Colour ToColour(const QColor& color) {
  const QColor rgb = color.toRgb();
  return {std::uint8_t(rgb.red()), std::uint8_t(rgb.green()), std::uint8_t(rgb.blue())};
}

// A colour as the windows hold it: either a fixed colour or a reference to a colour of the
// system palette (the window-text colour), which stands for whatever that colour is at the
// moment it is used. The editor and the page it makes stay light under a dark desktop, so the
// reference is read from the light face the windows keep, not from the desktop's palette.
class TColorValue {
 public:
  // Black.
  TColorValue() = default;
  explicit TColorValue(const QColor& fixed) : fixed_(fixed.toRgb()) {}
  static TColorValue System(QPalette::ColorRole role) {
    TColorValue value;
    value.isSystem_ = true;
    value.role_ = role;
    return value;
  }
  static TColorValue WindowText() { return System(QPalette::WindowText); }

  bool IsSystem() const { return isSystem_; }
  // For a reference: the palette role it stands for.
  QPalette::ColorRole Role() const { return role_; }

  // The colour this value stands for now, in the given palette.
  QColor Resolve(const QPalette& palette) const {
    return isSystem_ ? palette.color(QPalette::Active, role_) : fixed_;
  }
  // The colour this value stands for now, on the windows' light face.
  QColor Resolve() const { return Resolve(LightFacePalette()); }
  Colour ResolveColour() const { return ToColour(Resolve()); }

  friend bool operator==(const TColorValue& a, const TColorValue& b) {
    return a.isSystem_ == b.isSystem_ && (a.isSystem_ ? a.role_ == b.role_ : a.fixed_ == b.fixed_);
  }

 private:
  QColor fixed_{Qt::black};
  bool isSystem_ = false;
  QPalette::ColorRole role_ = QPalette::WindowText;
};
