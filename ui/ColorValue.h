#pragma once

#include <QColor>
#include <QPalette>

#include "Colour.h"
#include "LightFace.h"

// A Qt colour as the page writes it: its red, green and blue components.
inline Colour ToColor(const QColor& color) {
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
  Colour ResolveColor() const { return ToColor(Resolve()); }

  friend bool operator==(const TColorValue& a, const TColorValue& b) {
    return a.isSystem_ == b.isSystem_ && (a.isSystem_ ? a.role_ == b.role_ : a.fixed_ == b.fixed_);
  }

 private:
  QColor fixed_{Qt::black};
  bool isSystem_ = false;
  QPalette::ColorRole role_ = QPalette::WindowText;
};
