#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "ShiftJisDecoder.h"

// A text of a page (a field of its head, or a body line) read back as it comes, in pieces of
// any size: Shift_JIS as browsers decode it, and each reference that is exactly what the encoder
// writes for a character ("&#xHEX;" in markup, "\HEX " in the style sheet, upper-case digits
// without leading zeros) turned back into that character. Anything else that looks like one was
// typed so and stays. The text is appended to a string that nothing else changes meanwhile.
class PageTextReader {
 public:
  enum class Kind {
    Html,  // the title
    Css,   // the style sheet's fields
    Body,  // a body line: a reference to a character that would split the editor's line (CR,
           // LF, U+2028, U+2029, and U+FDD0 and U+FDD1, which text documents take for frame
           // marks) stays as it is written, and as text it writes the same bytes
  };

  PageTextReader(QString& out, Kind kind) : out_(out), kind_(kind), settled_(out.size()) {}

  // Takes the next bytes; false at one that browsers decode as an error (U+FFFD): text that
  // holds one is none that this program wrote.
  bool Append(QByteArrayView bytes);
  // After the last bytes: every reference is resolved. False if they end inside a character.
  bool Finish();
  // Where the text that no later byte can change ends in `out`: a reference may still be
  // finishing after it.
  qsizetype Settled() const { return settled_; }
  // Whether the bytes so far end between two characters, not after a lead byte.
  bool AtCharacterEnd() const { return decoder_.AtCharacterEnd(); }

 private:
  void Resolve(qsizetype stop);

  QString& out_;
  Kind kind_;
  qsizetype settled_;
  ShiftJisDecoder decoder_;
  QByteArray scratch_;
};
