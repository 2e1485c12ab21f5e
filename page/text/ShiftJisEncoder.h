#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// Turns page text into Shift_JIS so that the browser shows exactly what was typed. A character
// is written as bytes only where the browsers' decoder turns them back into that character;
// any other becomes a reference that works where it stands: &#xHEX; in markup, a CSS escape
// "\HEX " in the style sheet. Line breaks inside a field are written the same way, so every
// page line stays one line. What the page cannot carry at all (NUL, a lone surrogate, and in
// markup the C1 controls whose references HTML reads as windows-1252) becomes U+FFFD.
class ShiftJisEncoder {
 public:
  // Appends text that stands in the title or the body, then `after` as it is.
  void AppendHtml(QByteArray& out, QStringView text, QByteArrayView after = {}) const {
    Append(out, text, false, after);
  }
  // Appends text that stands inside the style sheet.
  void AppendCss(QByteArray& out, QStringView text) const { Append(out, text, true, {}); }

 private:
  void Append(QByteArray& out, QStringView text, bool css, QByteArrayView after) const;
};
