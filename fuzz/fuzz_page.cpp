// Fuzzes the page text path: arbitrary settings and body in, the page written through the
// page file writer into memory, and checked line by line and character by character.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "ColorToHtmlHex.h"
#include "PageFile.h"
#include "PageTemplate.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

UConverter* Converter() {
  static UConverter* converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open("windows-31j", &status);
    ucnv_setFallback(c, false);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return c;
  }();
  return converter;
}

QString Decode(const QByteArray& bytes) {
  QString out(bytes.size() + 1, QChar());
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucnv_toUChars(Converter(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                    bytes.constData(), int32_t(bytes.size()), &status);
  Check(U_SUCCESS(status), "the page decodes as Windows-31J");
  out.resize(length);
  return out;
}

// Whether one character survives encoding and decoding unchanged, asked of ICU directly.
bool RoundTrips(const QString& character) {
  if (character == QLatin1String("\r") || character == QLatin1String("\n")) return false;
  char bytes[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_fromUChars(Converter(), bytes, sizeof bytes,
                                         reinterpret_cast<const UChar*>(character.utf16()),
                                         int32_t(character.size()), &status);
  return U_SUCCESS(status) && Decode(QByteArray(bytes, length)) == character;
}

// What the browser must see: the typed text, with each character that cannot travel as
// itself replaced by the reference that stands for it.
QString Expected(const QString& typed, bool css) {
  QString out;
  for (qsizetype i = 0; i < typed.size();) {
    const qsizetype n = typed[i].isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
    const QString character = typed.mid(i, n);
    i += n;
    if (RoundTrips(character)) {
      out += character;
      continue;
    }
    const QString hex = QString::number(character.toUcs4().front(), 16).toUpper();
    out += css ? QLatin1Char('\\') + hex + QLatin1Char(' ') : QStringLiteral("&#x") + hex + ';';
  }
  return out;
}

void CheckField(const QByteArray& line, const char* before, const char* after, const QString& typed,
                bool css) {
  Check(line.startsWith(before) && line.endsWith(after), "the field's line keeps its literals");
  const QByteArray inner =
      line.mid(qstrlen(before), line.size() - qstrlen(before) - qstrlen(after));
  Check(Decode(inner) == Expected(typed, css), "decoding gives back what was typed");
}

QString Text(FuzzedDataProvider& data) {
  return QString::fromUtf8(data.ConsumeRandomLengthString(64));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  PageSettings s;
  s.FontSize = data.ConsumeIntegral<int>();
  s.TextColour = {data.ConsumeIntegral<std::uint8_t>(), data.ConsumeIntegral<std::uint8_t>(),
                  data.ConsumeIntegral<std::uint8_t>()};
  s.BackgroundColour = {data.ConsumeIntegral<std::uint8_t>(), data.ConsumeIntegral<std::uint8_t>(),
                        data.ConsumeIntegral<std::uint8_t>()};
  s.Title = Text(data);
  s.Width = Text(data);
  s.FontName = Text(data);
  s.BackgroundImage = Text(data);
  while (data.remaining_bytes() > 0 && s.BodyLines.size() < 200) s.BodyLines << Text(data);

  // The writer works on a real descriptor, kept in memory.
  const int fd = memfd_create("page", 0);
  Check(fd >= 0, "memfd_create");
  {
    PageFile file;
    file.Open(QStringLiteral("/proc/self/fd/%1").arg(fd));
    PageTemplate page(file);
    page.WriteHead(s);
    for (const QString& line : s.BodyLines) page.WriteBodyLine(line);
    page.WriteFoot();
    file.Close();
  }
  const off_t length = lseek(fd, 0, SEEK_END);
  QByteArray written(length, Qt::Uninitialized);
  Check(pread(fd, written.data(), size_t(length), 0) == length, "read back");
  close(fd);

  Check(written.endsWith("\r\n"), "the last line is terminated");
  QList<QByteArray> lines = written.split('\n');
  lines.removeLast();
  Check(lines.size() == 36 + s.BodyLines.size(), "36 lines plus one per body line");
  for (QByteArray& line : lines) {
    Check(line.endsWith('\r'), "every line ends in CR LF");
    line.chop(1);
    Check(!line.contains('\r'), "no other CR inside a line");
  }
  CheckField(lines[4], "<title>", "</title>", s.Title, false);
  CheckField(lines[11], "line-height:160%;font-family:", ";", s.FontName, true);
  CheckField(lines[13], "background-image:url(\"", "\");", s.BackgroundImage, true);
  CheckField(lines[23], "#main{width:", ";text-align:left;", s.Width, true);
  for (qsizetype i = 0; i < s.BodyLines.size(); ++i)
    CheckField(lines[33 + i], "", "<br>", s.BodyLines[i], false);
  Check(lines[10] == "body{color:" + ColorToHtmlHex(s.TextColour).toLatin1() +
                         ";font-size:" + QByteArray::number(s.FontSize) + "pt;",
        "the body rule carries the font");
  return 0;
}
