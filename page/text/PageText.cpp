#include "PageText.h"

#include "ShiftJisEncoder.h"

namespace {

// "&#x10FFFF;": whether a reference ends here is known from this many characters on.
constexpr qsizetype kLongestReference = 10;

int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters that the editor cannot hold inside a line.
bool SplitsALine(char32_t c) {
  return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

}  // namespace

bool PageTextReader::Append(QByteArrayView bytes) {
  const bool decoded = decoder_.Append(out_, bytes);
  // A reference that starts in the last characters may still be finishing.
  Resolve(out_.size() - (kLongestReference - 1));
  return decoded;
}

bool PageTextReader::Finish() {
  Resolve(out_.size());
  return decoder_.AtCharacterEnd();
}

// Turns the references that start before `stop` back into their characters, in place.
void PageTextReader::Resolve(qsizetype stop) {
  const bool css = kind_ == Kind::Css;
  const char16_t mark = css ? u'\\' : u'&';
  qsizetype read = out_.indexOf(QChar(mark), settled_);
  if (read < 0 || read >= stop) {
    // Only a mark can begin a reference: the text before it is as it stays.
    settled_ = read < 0 ? out_.size() : read;
    return;
  }
  static const ShiftJisEncoder encoder;
  char16_t* data = reinterpret_cast<char16_t*>(out_.data());
  const qsizetype end = out_.size();
  qsizetype write = read;
  while (read < stop) {
    if (data[read] == mark) {
      // The digits and the end: "&#x" ... ";", or "\" ... " ".
      const qsizetype digits = read + (css ? 1 : 3);
      const bool opened =
          css || (read + 2 < end && data[read + 1] == u'#' && data[read + 2] == u'x');
      char32_t code = 0;
      qsizetype at = digits;
      while (opened && at < end && at - digits < 7 && HexDigit(data[at]) >= 0)
        code = code * 16 + char32_t(HexDigit(data[at++]));
      const qsizetype length = at + 1 - read;
      if (opened && at > digits && at - digits <= 6 && data[digits] != u'0' && at < end &&
          data[at] == (css ? u' ' : u';') && code <= 0x10FFFF &&
          !(kind_ == Kind::Body && SplitsALine(code))) {
        char16_t units[2];
        const qsizetype count = QChar::requiresSurrogates(code) ? 2 : 1;
        if (count == 2) {
          units[0] = QChar::highSurrogate(code);
          units[1] = QChar::lowSurrogate(code);
        } else {
          units[0] = char16_t(code);
        }
        scratch_.resize(0);
        if (css)
          encoder.AppendCss(scratch_, QStringView(units, count));
        else
          encoder.AppendHtml(scratch_, QStringView(units, count));
        bool exact = scratch_.size() == length;
        for (qsizetype i = 0; exact && i < length; ++i)
          exact = char16_t(std::uint8_t(scratch_[i])) == data[read + i];
        if (exact) {
          for (qsizetype i = 0; i < count; ++i) data[write++] = units[i];
          read += length;
          continue;
        }
      }
    }
    data[write++] = data[read++];
  }
  // What follows the last reference taken moves up to close the gap it left.
  if (write < read) out_.remove(write, read - write);
  const qsizetype next = out_.indexOf(QChar(mark), write);
  settled_ = next < 0 ? out_.size() : next;
}
