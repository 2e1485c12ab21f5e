// Fuzzes the page text path: arbitrary settings and body in, the page written through the
// page file writer into memory, and checked line by line and character by character; then read
// back and written again, which must give the same bytes.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "BrowserText.h"
#include "ColorToHtmlHex.h"
#include "PageFile.h"
#include "PageReader.h"
#include "PageTemplate.h"
#include "ShiftJisDecoder.h"

namespace {

// Aborts, so that the fuzzer keeps the input that led here, whether or not asserts are compiled
// in.
void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// Cuts the literals off a line and compares what is left, decoded from Shift_JIS, with the typed
// text by the rules of `field`.
void CheckField(const QByteArray& line, const char* before, const char* after, const QString& typed,
                browser_text::Field field) {
  Check(line.startsWith(before) && line.endsWith(after), "the field's line keeps its literals");
  const QByteArray inner =
      line.mid(qstrlen(before), line.size() - qstrlen(before) - qstrlen(after));
  const QString mismatch = browser_text::Mismatch(typed, DecodeShiftJis(inner), field);
  if (!mismatch.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(mismatch));
  Check(mismatch.isEmpty(), "the browser shows what was typed");
}

// UTF-8 mostly; raw UTF-16 units now and then, for lone and misordered surrogates.
QString Text(FuzzedDataProvider& data) {
  // 32 of the 256 byte values, so one text in eight when bytes are spread evenly.
  const bool units = data.ConsumeIntegral<std::uint8_t>() < 32;
  const std::string bytes = data.ConsumeRandomLengthString(64);
  if (!units) return QString::fromUtf8(bytes);
  QString text;
  // Low byte first: 0x00 0xD8 gives the unit D800, a high surrogate with no partner unless a low
  // one follows. An odd last byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += QChar(char16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  PageSettings s;
  // The whole int range, negative sizes and zero included.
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
    // The block ends the writer's life before the length is taken below.
    PageFile file;
    // Through this path the writer can open the memory file by name, while `fd` stays here for
    // reading back.
    file.Write(QStringLiteral("/proc/self/fd/%1").arg(fd),
               [&](LineSink& sink) { WritePage(sink, s); });
  }
  const off_t length = lseek(fd, 0, SEEK_END);
  QByteArray written(length, Qt::Uninitialized);
  Check(pread(fd, written.data(), size_t(length), 0) == length, "read back");
  close(fd);

  Check(written.endsWith("\r\n"), "the last line is terminated");
  // The text ends in a newline, so the split leaves an empty last piece, which is removed.
  QList<QByteArray> lines = written.split('\n');
  lines.removeLast();
  // Also shows that no typed text can add a line: two body lines must give exactly 38, at indexes
  // 33 and 34, with three fixed lines after them.
  Check(lines.size() == 36 + s.BodyLines.size(), "36 lines plus one per body line");
  for (QByteArray& line : lines) {
    Check(line.endsWith('\r'), "every line ends in CR LF");
    line.chop(1);
    // With its own CR cut off, a line may hold no other, so a CR typed into a field must not reach
    // the page as it is.
    Check(!line.contains('\r'), "no other CR inside a line");
  }
  CheckField(lines[4], "<title>", "</title>", s.Title, browser_text::Field::Html);
  CheckField(lines[11], "line-height:160%;font-family:", ";", s.FontName, browser_text::Field::Css);
  CheckField(lines[13], "background-image:url(\"", "\");", s.BackgroundImage,
             browser_text::Field::Css);
  CheckField(lines[23], "#main{width:", ";text-align:left;", s.Width, browser_text::Field::Css);
  for (qsizetype i = 0; i < s.BodyLines.size(); ++i)
    CheckField(lines[33 + i], "", "<br>", s.BodyLines[i], browser_text::Field::Html);
  Check(lines[10] == "body{color:" + ColorToHtmlHex(s.TextColour).toLatin1() +
                         ";font-size:" + QByteArray::number(s.FontSize) + "pt;",
        "the body rule carries the font");

  const OpenedPage read = ReadPage(written);
  if (!read.IsRead()) std::fprintf(stderr, "%s\n", qPrintable(read.Refusal));
  Check(read.IsRead(), "the page reads back");
  // The reader gives the body apart from the settings, so its lines are put back before writing
  // again.
  PageSettings again = read.Settings;
  again.BodyLines = BodyLines(read.Body);
  Check(again.BodyLines.size() == s.BodyLines.size(), "as many body lines read as written");
  QByteArray rewritten;
  // PageLines gives the lines without their ends, so CR LF is added here to match the file.
  for (const QByteArray& line : PageLines(again)) rewritten += line + "\r\n";
  Check(rewritten == written, "written again, the same bytes");
  return 0;
}
