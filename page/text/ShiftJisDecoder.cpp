#include "ShiftJisDecoder.h"

#include "ShiftJisTable.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The character of a lead byte and the byte after it; 0 where the pair is none.
char16_t Pair(std::uint8_t lead, std::uint8_t byte) {
  using namespace shift_jis;
  if (!IsTrail(byte)) return 0;
  const int pointer = Pointer(lead, byte);
  return pointer >= kUserDefinedFirst && pointer <= kUserDefinedLast
             ? char16_t(kUserDefinedBase + pointer - kUserDefinedFirst)
             : kJis0208[pointer];
}

// The character of a byte that stands alone; 0 for a lead byte and for bytes that are none.
char16_t Single(std::uint8_t byte) {
  if (byte <= 0x80) return byte;
  if (byte >= 0xA1 && byte <= 0xDF) return char16_t(0xFF61 - 0xA1 + byte);
  return 0;
}

}  // namespace

QString DecodeShiftJis(QByteArrayView bytes) {
  QString out;
  out.reserve(bytes.size());
  AppendShiftJis(out, bytes);
  return out;
}

void AppendShiftJis(QString& out, QByteArrayView bytes) {
  std::uint8_t lead = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto byte = std::uint8_t(bytes[i]);
    if (lead != 0) {
      char16_t c = Pair(lead, byte);
      lead = 0;
      if (c == 0) {
        c = kReplacement;
        if (byte < 0x80) --i;  // an ASCII byte is read again on its own
      }
      out += QChar(c);
    } else if (const char16_t c = Single(byte); c != 0 || byte == 0) {
      out += QChar(c);
    } else if (shift_jis::IsLead(byte)) {
      lead = byte;
    } else {
      out += QChar(kReplacement);
    }
  }
  if (lead != 0) out += QChar(kReplacement);
}

bool ShiftJisDecoder::Append(QString& out, QByteArrayView bytes) {
  // A byte gives a character at most: the one that ends a pair that began before.
  const qsizetype start = out.size();
  out.resize(start + bytes.size());
  char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
  char16_t* write = begin + start;
  bool decoded = true;
  for (const char b : bytes) {
    const auto byte = std::uint8_t(b);
    if (lead_ != 0) {
      const char16_t c = Pair(lead_, byte);
      lead_ = 0;
      if (c == 0) {
        decoded = false;
        break;
      }
      *write++ = c;
    } else if (const char16_t c = Single(byte); c != 0 || byte == 0) {
      *write++ = c;
    } else if (shift_jis::IsLead(byte)) {
      lead_ = byte;
    } else {
      decoded = false;
      break;
    }
  }
  out.truncate(write - begin);
  return decoded;
}
