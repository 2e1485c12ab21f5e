#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

// Decodes Shift_JIS exactly as browsers do, errors included (U+FFFD; an ASCII byte after a lead
// byte is kept). The page is checked against it: what it gives back is what the reader sees.
QString DecodeShiftJis(QByteArrayView bytes);
// The same, appended to `out`.
void AppendShiftJis(QString& out, QByteArrayView bytes);

// The same decoder for text that comes in pieces, which stops at the first byte that browsers
// decode as an error: text that holds one was not written in Shift_JIS, and what it says is not
// what was typed.
class ShiftJisDecoder {
 public:
  // Appends the characters of `bytes` (a character may begin in one piece and end in the next);
  // false at an error, with the characters before it appended.
  bool Append(QString& out, QByteArrayView bytes);
  // Whether the bytes so far end between two characters, not after a lead byte.
  bool AtCharacterEnd() const { return lead_ == 0; }

 private:
  std::uint8_t lead_ = 0;
};
