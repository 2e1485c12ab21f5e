#pragma once

#include <QByteArray>
#include <QStringView>

// Turns page text into Windows-31J (the Shift_JIS that browsers decode) so that the browser
// shows exactly what was typed. A character with no exact Shift_JIS form becomes a reference
// that works where it stands: &#xHEX; in markup, a CSS escape "\HEX " in the style sheet.
// Line breaks inside a field are written the same way, so every page line stays one line.
class ShiftJisEncoder {
 public:
  // Appends text that stands in the title or the body.
  void AppendHtml(QByteArray& out, QStringView text) const { Append(out, text, false); }
  // Appends text that stands inside the style sheet.
  void AppendCss(QByteArray& out, QStringView text) const { Append(out, text, true); }

 private:
  void Append(QByteArray& out, QStringView text, bool css) const;
};
