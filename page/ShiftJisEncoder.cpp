#include "ShiftJisEncoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// What one UTF-16 code unit becomes: a single byte (below 0x100), a lead and trail byte
// (lead 0x81 or more), or kEscape.
using Table = std::array<std::uint16_t, 0x10000>;
constexpr std::uint16_t kEscape = 0xFFFF;  // 0xFF is never a Shift_JIS lead byte

// The table is ICU's windows-31j converter with fallbacks off, read once for every code unit,
// so every byte sequence written decodes back to the same character. Looking it up per
// character is much faster than a converter call per page line.
std::unique_ptr<Table> ReadConverter() {
  auto table = std::make_unique<Table>();
  table->fill(kEscape);

  std::vector<UChar> units;
  for (char32_t c = 0; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) units.push_back(UChar(c));

  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-31j", &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no windows-31j converter");
  ucnv_setFallback(converter, false);
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
  std::vector<char> bytes(units.size() * 2);
  std::vector<int32_t> offsets(bytes.size());
  char* target = bytes.data();
  const UChar* source = units.data();
  ucnv_fromUnicode(converter, &target, bytes.data() + bytes.size(), &source,
                   units.data() + units.size(), offsets.data(), true, &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));

  // Each byte names the unit it came from; a unit's second byte follows its first.
  const std::size_t count = std::size_t(target - bytes.data());
  for (std::size_t i = 0; i < count; ++i) {
    const UChar unit = units[std::size_t(offsets[i])];
    const auto byte = std::uint8_t(bytes[i]);
    std::uint16_t& entry = (*table)[unit];
    entry = (entry == kEscape) ? byte : std::uint16_t(entry << 8 | byte);
  }
  // A line break inside a field would split the page line.
  (*table)[u'\r'] = kEscape;
  (*table)[u'\n'] = kEscape;
  return table;
}

const Table& Windows31J() {
  static const std::unique_ptr<Table> table = ReadConverter();
  return *table;
}

char* AppendEscape(char* out, char32_t codePoint, bool css) {
  char hex[8];
  int length = 0;
  do {
    hex[length++] = "0123456789ABCDEF"[codePoint & 0xF];
    codePoint >>= 4;
  } while (codePoint != 0);
  if (css) {
    *out++ = '\\';
  } else {
    *out++ = '&';
    *out++ = '#';
    *out++ = 'x';
  }
  while (length > 0) *out++ = hex[--length];
  // The blank ends a CSS escape, so a real blank after it survives.
  *out++ = css ? ' ' : ';';
  return out;
}

}  // namespace

void ShiftJisEncoder::Append(QByteArray& out, QStringView text, bool css) const {
  const Table& table = Windows31J();
  constexpr qsizetype kLongestEscape = 10;  // &#x10FFFF;
  const qsizetype start = out.size();
  // Two bytes cover any mapped unit; room for escapes is made as they come.
  out.resize(start + 2 * text.size() + kLongestEscape);
  char* p = out.data() + start;
  const char16_t* unit = text.utf16();
  const char16_t* const end = unit + text.size();
  while (unit < end) {
    const char16_t c = *unit++;
    const std::uint16_t mapped = table[c];
    if (mapped < 0x100) {
      *p++ = char(mapped);
    } else if (mapped != kEscape) {
      *p++ = char(mapped >> 8);
      *p++ = char(mapped & 0xFF);
    } else {
      char32_t codePoint = c;
      if (QChar::isHighSurrogate(c) && unit < end && QChar::isLowSurrogate(*unit))
        codePoint = QChar::surrogateToUcs4(c, *unit++);
      const qsizetype used = p - out.data();
      if (out.size() - used < 2 * (end - unit) + 2 * kLongestEscape) {
        out.resize(used + 2 * (end - unit) + 4 * kLongestEscape);
      }
      p = AppendEscape(out.data() + used, codePoint, css);
    }
  }
  out.resize(p - out.data());
}
