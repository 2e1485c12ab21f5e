#include "ShiftJisEncoder.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "ShiftJisTable.h"

#if defined(__SANITIZE_ADDRESS__)
#define SHEETLOOM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHEETLOOM_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef SHEETLOOM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The room a line is written into through a raw pointer: the array's size, which the encoder
// sets. The array's allocation goes on past it (its terminating NUL, spare capacity, and what a
// page file reserves for its buffer), so a write past the room would land in memory that
// AddressSanitizer counts as the array's and go unseen. Under AddressSanitizer, the bytes just
// past the size are unaddressable while the encoder writes, and given back before Qt touches the
// array again; elsewhere this is only the array's resize.
class Room {
 public:
  explicit Room(QByteArray& out) : out_(out) {}
  ~Room() { Open(); }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  void Resize(qsizetype size) {
    Open();
    out_.resize(size);
    Close();
  }
  // The line's own size, once it is written.
  void Finish(qsizetype size) {
    Open();
    out_.resize(size);
  }

 private:
#ifdef SHEETLOOM_ADDRESS_SANITIZER
  // The encoder writes forward, so an overrun writes the first byte past the size; closing off
  // more than the longest single write costs time in every line for nothing.
  static constexpr std::size_t kClosed = 64;

  void Close() {
    if (out_.capacity() == 0) return;  // no allocation of its own
    char* begin = out_.data() + out_.size();
    // Up to the allocation's end, where AddressSanitizer's own marking begins.
    auto* end = static_cast<char*>(__asan_region_is_poisoned(begin, kClosed));
    closed_ = {begin, end ? end : begin + kClosed};
    ASAN_POISON_MEMORY_REGION(begin, size_t(closed_.second - begin));
  }
  void Open() {
    if (closed_.first)
      ASAN_UNPOISON_MEMORY_REGION(closed_.first, size_t(closed_.second - closed_.first));
    closed_ = {};
  }
  std::pair<char*, char*> closed_{};
#else
  void Close() {}
  void Open() {}
#endif
  QByteArray& out_;
};

// What one UTF-16 code unit becomes: a single byte (below 0x100), a lead and trail byte
// (lead 0x81 or more), kEscape (a reference to the character) or kReplace (a reference to
// U+FFFD). The lead byte 0xFF never occurs in Shift_JIS. The finished tables hold a pair in
// memory order (the lead in the low byte, the trail, 0x40 or more, in the high byte), so that
// a unit's bytes are stored in one go and an entry above 0xFF means two bytes.
using Table = std::array<std::uint16_t, 0x10000>;
constexpr std::uint16_t kReplace = 0xFFFE;
constexpr std::uint16_t kEscape = 0xFFFF;
constexpr char32_t kReplacement = 0xFFFD;

// The references &#x80; to &#x9F; that HTML reads as windows-1252 characters instead (&#x80; is
// the euro sign); only 81, 8D, 8F, 90 and 9D stand for themselves.
constexpr bool HtmlRemapsReference(char16_t c) {
  return c >= 0x80 && c <= 0x9F && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D;
}

struct Tables {
  Table html;
  Table css;
};

// Every byte sequence in the tables is one that the browsers' decoder turns back into the same
// character; everything else is written as a reference.
std::unique_ptr<Tables> MakeTables() {
  using namespace shift_jis;
  auto tables = std::make_unique<Tables>();
  Table& t = tables->html;
  t.fill(kEscape);
  for (char16_t c = 0; c <= 0x80; ++c) t[c] = c;
  for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) t[c] = std::uint16_t(c - 0xFF61 + 0xA1);
  for (int p = kUserDefinedFirst; p <= kUserDefinedLast; ++p)
    t[kUserDefinedBase + p - kUserDefinedFirst] = Bytes(p);
  // A character the table holds twice gets the first pointer outside the NEC-selected IBM
  // extensions (8272-8835), as browsers encode it; both decode to the same character.
  auto take = [&](int first, int last) {
    for (int p = first; p <= last; ++p)
      if (kJis0208[p] != 0 && t[kJis0208[p]] == kEscape) t[kJis0208[p]] = Bytes(p);
  };
  take(0, 8271);
  take(8836, kPointers - 1);
  take(8272, 8835);

  // A line break inside a field would split the page line; the HTML parser would read a raw
  // CR as LF anyway. NUL reaches no page: HTML drops or replaces it, &#0; and \0 are U+FFFD.
  t[u'\r'] = kEscape;
  t[u'\n'] = kEscape;
  t[0] = kReplace;

  tables->css = t;
  for (char16_t c = 0x81; c <= 0x9F; ++c)
    if (HtmlRemapsReference(c)) t[c] = kReplace;
  // The style sheet reads a raw form feed as a line feed; its escape keeps it.
  tables->css[u'\f'] = kEscape;
  for (Table* table : {&tables->html, &tables->css})
    for (std::uint16_t& entry : *table)
      if (entry > 0xFF && entry < kReplace) entry = std::uint16_t(entry >> 8 | entry << 8);
  return tables;
}

const Tables& ShiftJis() {
  static const std::unique_ptr<Tables> tables = MakeTables();
  return *tables;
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

// Writes the bytes of the units from `unit` on, up to the end or the first unit that needs a
// reference, and returns where it stopped. Kept apart so that the loop is only this.
inline const char16_t* AppendMapped(const Table& table, const char16_t* unit, const char16_t* end,
                                    char*& out) {
  char* p = out;
  while (unit < end) {
    const std::uint16_t mapped = table[*unit];
    if (mapped >= kReplace) break;
    // The byte, or the lead then the trail; a single byte's second is written over next.
    p[0] = char(mapped & 0xFF);
    p[1] = char(mapped >> 8);
    p += 1 + int(mapped > 0xFF);
    ++unit;
    if (mapped >= 0x80) continue;
    // A run of ASCII goes on four units at a time while each is printable (every table maps
    // those to themselves): below 0x80, and 0x20 or above, where adding 0x60 carries into bit 7.
    while (end - unit >= 4) {
      std::uint64_t four;
      std::memcpy(&four, unit, sizeof four);
      if ((four & 0xFF80FF80FF80FF80) != 0 ||
          ((four + 0x0060006000600060) & 0x0080008000800080) != 0x0080008000800080)
        break;
      if constexpr (std::endian::native == std::endian::little) {
        const auto bytes = std::uint32_t((four & 0xFF) | (four >> 8 & 0xFF00) |
                                         (four >> 16 & 0xFF0000) | (four >> 24 & 0xFF000000));
        std::memcpy(p, &bytes, sizeof bytes);
      } else {
        for (int i = 0; i < 4; ++i) p[i] = char(unit[i]);
      }
      p += 4;
      unit += 4;
    }
  }
  out = p;
  return unit;
}

}  // namespace

void ShiftJisEncoder::Append(QByteArray& out, QStringView text, bool css,
                             QByteArrayView after) const {
  const Table& table = css ? ShiftJis().css : ShiftJis().html;
  constexpr qsizetype kLongestEscape = 10;  // &#x10FFFF;
  const qsizetype start = out.size();
  Room room(out);
  // Two bytes cover any mapped unit; room for escapes is made as they come.
  room.Resize(start + 2 * text.size() + kLongestEscape + after.size());
  char* p = out.data() + start;
  const char16_t* unit = text.utf16();
  const char16_t* const end = unit + text.size();
  while (unit < end) {
    unit = AppendMapped(table, unit, end, p);
    if (unit == end) break;
    // The unit needs a reference.
    const char16_t c = *unit++;
    char32_t codePoint = c;
    if (table[c] == kReplace) {
      codePoint = kReplacement;
    } else if (QChar::isHighSurrogate(c) && unit < end && QChar::isLowSurrogate(*unit)) {
      codePoint = QChar::surrogateToUcs4(c, *unit++);
    } else if (QChar::isSurrogate(c)) {
      codePoint = kReplacement;  // a lone half stands for no character
    }
    const qsizetype used = p - out.data();
    if (out.size() - used < 2 * (end - unit) + 2 * kLongestEscape + after.size()) {
      room.Resize(used + 2 * (end - unit) + 4 * kLongestEscape + after.size());
    }
    p = AppendEscape(out.data() + used, codePoint, css);
  }
  if (!after.isEmpty()) std::memcpy(p, after.data(), size_t(after.size()));
  room.Finish(p + after.size() - out.data());
}
