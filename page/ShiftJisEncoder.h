#pragma once

#include <QByteArray>
#include <QStringView>

struct UConverter;

// Turns page text into Windows-31J (the Shift_JIS that browsers decode) so that the browser
// shows exactly what was typed. A character with no exact Shift_JIS form becomes a reference
// that works where it stands: &#xHEX; in markup, a CSS escape "\HEX " in the style sheet.
// Line breaks inside a field are written the same way, so every page line stays one line.
class ShiftJisEncoder {
 public:
  ShiftJisEncoder();
  ~ShiftJisEncoder();
  ShiftJisEncoder(const ShiftJisEncoder&) = delete;
  ShiftJisEncoder& operator=(const ShiftJisEncoder&) = delete;

  // Appends text that stands in the title or the body.
  void AppendHtml(QByteArray& out, QStringView text) { Append(html_, out, text); }
  // Appends text that stands inside the style sheet.
  void AppendCss(QByteArray& out, QStringView text) { Append(css_, out, text); }

 private:
  void Append(UConverter* converter, QByteArray& out, QStringView text);
  void Convert(UConverter* converter, QByteArray& out, QStringView text);

  UConverter* html_ = nullptr;
  UConverter* css_ = nullptr;
};
