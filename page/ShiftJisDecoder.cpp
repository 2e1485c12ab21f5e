/*
 * Decodes bytes to UTF-16 in one pass, holding a pending lead byte from one iteration to the next.
 * A lead left at the end of the input becomes U+FFFD, so a character split across two calls is not
 * joined.
 */
#include "ShiftJisDecoder.h"

#include "ShiftJisTable.h"

QString DecodeShiftJis(QByteArrayView bytes) {
  QString out;
  out.reserve(bytes.size());
  AppendShiftJis(out, bytes);
  return out;
}

void AppendShiftJis(QString& out, QByteArrayView bytes) {
  using namespace shift_jis;
  constexpr char16_t kReplacement = 0xFFFD;
  std::uint8_t lead = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto byte = std::uint8_t(bytes[i]);
    if (lead != 0) {
      char16_t c = 0;
      if (IsTrail(byte)) {
        const int pointer = Pointer(lead, byte);
        c = pointer >= kUserDefinedFirst && pointer <= kUserDefinedLast
                ? char16_t(kUserDefinedBase + pointer - kUserDefinedFirst)
                : kJis0208[pointer];
      }
      // Cleared before the step back below, so that the ASCII byte is read afresh and not as a
      // trail again: 0x81 0x20 gives U+FFFD and a space.
      lead = 0;
      if (c == 0) {
        c = kReplacement;
        if (byte < 0x80) --i;  // an ASCII byte is read again on its own
      }
      out += QChar(c);
    } else if (byte <= 0x80) {
      out += QChar(char16_t(byte));
    } else if (byte >= 0xA1 && byte <= 0xDF) {
      // Half-width katakana, one byte each: 0xB1 becomes U+FF71.
      out += QChar(char16_t(0xFF61 - 0xA1 + byte));
    } else if (IsLead(byte)) {
      lead = byte;
    } else {
      out += QChar(kReplacement);
    }
  }
  if (lead != 0) out += QChar(kReplacement);
}
