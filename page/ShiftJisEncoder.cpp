#include "ShiftJisEncoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <stdexcept>

namespace {

UConverter* OpenConverter(const char* escapeStyle) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-31j", &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no windows-31j converter");
  // Without fallbacks every byte sequence written decodes back to the same character.
  ucnv_setFallback(converter, false);
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_ESCAPE, escapeStyle, nullptr, nullptr,
                        &status);
  if (U_FAILURE(status)) {
    ucnv_close(converter);
    throw std::runtime_error("cannot set the escape callback of the windows-31j converter");
  }
  return converter;
}

}  // namespace

ShiftJisEncoder::ShiftJisEncoder()
    : html_(OpenConverter(UCNV_ESCAPE_XML_HEX)), css_(OpenConverter(UCNV_ESCAPE_CSS2)) {}

ShiftJisEncoder::~ShiftJisEncoder() {
  ucnv_close(html_);
  ucnv_close(css_);
}

void ShiftJisEncoder::Append(UConverter* converter, QByteArray& out, QStringView text) {
  // CR and LF would split the page line; they get the same reference form as unmappable text.
  const bool css = converter == css_;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c != u'\r' && c != u'\n') continue;
    Convert(converter, out, text.mid(start, i - start));
    if (css)
      out.append(c == u'\r' ? "\\D " : "\\A ");
    else
      out.append(c == u'\r' ? "&#xD;" : "&#xA;");
    start = i + 1;
  }
  Convert(converter, out, text.mid(start));
}

void ShiftJisEncoder::Convert(UConverter* converter, QByteArray& out, QStringView text) {
  if (text.isEmpty()) return;
  const UChar* source = reinterpret_cast<const UChar*>(text.utf16());
  const UChar* const sourceLimit = source + text.size();
  qsizetype used = out.size();
  // Two bytes per UTF-16 unit covers all mapped text; escapes grow the buffer below.
  out.resize(used + 2 * text.size() + 16);
  for (;;) {
    char* target = out.data() + used;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, sourceLimit, nullptr,
                     true, &status);
    used = target - out.data();
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() + (sourceLimit - source) * 2 + 64);
      continue;
    }
    if (U_FAILURE(status)) {
      // An unpaired surrogate cannot even be escaped; this should not happen, but keep going.
      ucnv_reset(converter);
      throw std::runtime_error(u_errorName(status));
    }
    break;
  }
  out.resize(used);
}
