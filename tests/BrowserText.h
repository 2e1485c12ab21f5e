#pragma once

// What the reader of a page sees of a typed field: the field's decoded text read character by
// character as the HTML parser or the style sheet reads it. Shared by the page tests and the
// fuzz target.

#include <QString>
#include <QStringView>

namespace browser_text {

enum class Field { Html, Css };  // title and body lines; the style sheet

constexpr char32_t kReplacement = 0xFFFD;

// The character HTML gives the reference &#xN;: U+FFFD for no character, and the windows-1252
// character for most of 0x80-0x9F.
inline char32_t HtmlReference(char32_t n) {
  static constexpr char16_t kWindows1252[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return kReplacement;
  if (n >= 0x80 && n <= 0x9F) return kWindows1252[n - 0x80];
  return n;
}

// The character the style sheet gives the escape \N.
inline char32_t CssEscape(char32_t n) {
  return (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) ? kReplacement : n;
}

// What the reader must see for a typed character: itself, except what no page can carry (NUL,
// a lone surrogate, and in markup the C1 controls that have no byte and whose reference HTML
// reads as another character), which must show as U+FFFD and never as another character.
inline char32_t Shown(char32_t typed, Field field) {
  if (typed == 0 || (typed >= 0xD800 && typed <= 0xDFFF)) return kReplacement;
  if (field == Field::Html && typed >= 0x81 && typed <= 0x9F && HtmlReference(typed) != typed)
    return kReplacement;
  return typed;
}

// Whether the parser keeps a raw character as it is: HTML reads CR as LF and drops or replaces
// NUL, the style sheet also reads a form feed as LF; LF would end the page line.
inline bool KeptRaw(char32_t c, Field field) {
  return c != 0 && c != '\r' && c != '\n' && !(field == Field::Css && c == '\f');
}

namespace detail {
inline int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}
// Reads hex digits at `at` (at most `most`); the value, or -1 when there is none.
inline qint64 Hex(QStringView text, qsizetype& at, int most) {
  qint64 value = -1;
  for (int n = 0; n < most && at < text.size() && HexDigit(text[at]) >= 0; ++n, ++at)
    value = (value < 0 ? 0 : value * 16) + HexDigit(text[at]);
  return value;
}
}  // namespace detail

// Empty when `decoded` shows each typed character as Shown() says, either as the character
// itself (where the parser keeps it) or as a reference; otherwise where it does not. Markup
// typed into the field is text typed like any other: it stays as it is.
inline QString Mismatch(QStringView typed, QStringView decoded, Field field) {
  qsizetype at = 0;
  for (qsizetype i = 0; i < typed.size();) {
    char32_t c = typed[i].unicode();
    const qsizetype start = i++;
    if (QChar::isHighSurrogate(c) && i < typed.size() && typed[i].isLowSurrogate())
      c = QChar::surrogateToUcs4(char16_t(c), typed[i++].unicode());
    const char32_t want = Shown(c, field);
    auto fail = [&](const char* what) {
      return QStringLiteral("typed U+%1 at %2 (%3): decoded \"%4\"")
          .arg(qulonglong(c), 4, 16, QLatin1Char('0'))
          .arg(start)
          .arg(QLatin1String(what))
          .arg(decoded.mid(at, 12).toString());
    };
    if (at < decoded.size() && decoded[at].unicode() == c && KeptRaw(c, field)) {
      ++at;
      continue;
    }
    qint64 n = -1;
    if (field == Field::Html && decoded.mid(at, 3) == u"&#x") {
      at += 3;
      n = detail::Hex(decoded, at, 8);
      if (n < 0 || at >= decoded.size() || decoded[at] != u';') return fail("broken reference");
      ++at;
      n = HtmlReference(char32_t(n));
    } else if (field == Field::Css && at < decoded.size() && decoded[at] == u'\\') {
      ++at;
      n = detail::Hex(decoded, at, 6);
      if (n < 0) return fail("broken escape");
      if (at < decoded.size() && (decoded[at] == u' ' || decoded[at] == u'\t')) ++at;
      n = CssEscape(char32_t(n));
    } else {
      return fail("neither the character nor a reference");
    }
    if (char32_t(n) != want) return fail("reference to another character");
  }
  if (at != decoded.size())
    return QStringLiteral("decoded text left over: \"%1\"").arg(decoded.mid(at, 12));
  return {};
}

}  // namespace browser_text
