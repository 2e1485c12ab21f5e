#include "PageReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "PageTemplate.h"
#include "ShiftJisDecoder.h"
#include "ShiftJisEncoder.h"

namespace {

class ListSink : public LineSink {
 public:
  void WriteLine(QByteArrayView line) override { lines.append(line.toByteArray()); }
  QList<QByteArray> lines;
};

constexpr qsizetype kHeadLines = 33;
// The editor counts its characters in an int; a page that holds more is none it wrote.
constexpr qsizetype kMostCharacters = INT_MAX;
constexpr qsizetype kPiece = 64 * 1024;

// The head's lines that hold a setting, from 0; every other head line is fixed.
enum HeadLine : qsizetype {
  kTitle = 4,
  kBodyColorAndSize = 10,
  kBodyFace = 11,
  kBackgroundColor = 12,
  kBackgroundImage = 13,
  kScrollbarFace = 18,
  kTableColorAndSize = 21,
  kTableFace = 22,
  kWidth = 23,
  kMainColorAndSize = 24,
  kMainFace = 25,
};

bool IsFixed(qsizetype line) {
  switch (line) {
    case kTitle:
    case kBodyColorAndSize:
    case kBodyFace:
    case kBackgroundColor:
    case kBackgroundImage:
    case kScrollbarFace:
    case kTableColorAndSize:
    case kTableFace:
    case kWidth:
    case kMainColorAndSize:
    case kMainFace:
      return false;
    default:
      return true;
  }
}

// What a head line that differs from the template should have held.
QString Expected(qsizetype line) {
  switch (line) {
    case kTitle:
      return QStringLiteral("is not the title as this program writes it");
    case kBodyColorAndSize:
      return QStringLiteral("is not the body rule's colour and size as this program writes them");
    case kBodyFace:
      return QStringLiteral("is not the font face as this program writes it");
    case kBackgroundImage:
      return QStringLiteral("is not the background picture as this program writes it");
    case kWidth:
      return QStringLiteral("is not the width as this program writes it");
    case kBackgroundColor:
      return QStringLiteral("is not the background colour as this program writes it");
    case kScrollbarFace:
      return QStringLiteral("does not repeat the background colour of line 13");
    case kTableColorAndSize:
    case kMainColorAndSize:
      return QStringLiteral("does not repeat the colour and size of line 11");
    case kTableFace:
    case kMainFace:
      return QStringLiteral("does not repeat the font face of line 12");
    default:
      return QStringLiteral("is not this program's");
  }
}

// The text between a line's fixed beginning and end, if it has both.
bool Between(QByteArrayView line, const char* before, const char* after, QByteArrayView& inner) {
  const qsizetype b = qsizetype(std::strlen(before));
  const qsizetype a = qsizetype(std::strlen(after));
  if (line.size() < b + a || !line.startsWith(before) || !line.endsWith(after)) return false;
  inner = line.sliced(b, line.size() - b - a);
  return true;
}

int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseColor(QByteArrayView text, Colour& color) {
  if (text.size() != 7 || text[0] != '#') return false;
  int value[6];
  for (int i = 0; i < 6; ++i)
    if ((value[i] = HexDigit(char16_t(text[i + 1]))) < 0) return false;
  color = {std::uint8_t(value[0] * 16 + value[1]), std::uint8_t(value[2] * 16 + value[3]),
           std::uint8_t(value[4] * 16 + value[5])};
  return true;
}

// "#RRGGBB;font-size:Npt;" after a rule's beginning.
bool ParseColorAndSize(QByteArrayView text, Colour& color, int& size) {
  QByteArrayView number;
  if (text.size() < 7 || !ParseColor(text.first(7), color) ||
      !Between(text.sliced(7), ";font-size:", "pt;", number) || number.isEmpty())
    return false;
  const char* end = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), end, size);
  return error == std::errc() && stop == end;
}

// Characters that the editor cannot hold inside a line.
bool SplitsALine(char32_t c) {
  return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Turns the references in text[from...] back into their characters, in place, where each is
// exactly what the encoder writes for that character: "&#xHEX;" in markup, "\HEX " in the style
// sheet, upper-case digits without leading zeros. Anything else that looks like one was typed so
// and stays.
void ResolveReferences(QString& text, qsizetype from, bool css, bool keepLineBreaks,
                       QByteArray& scratch) {
  const char16_t mark = css ? u'\\' : u'&';
  qsizetype read = text.indexOf(QChar(mark), from);
  if (read < 0) return;
  static const ShiftJisEncoder encoder;
  char16_t* data = reinterpret_cast<char16_t*>(text.data());
  const qsizetype end = text.size();
  qsizetype write = read;
  while (read < end) {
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
          !(keepLineBreaks && SplitsALine(code))) {
        char16_t units[2];
        const qsizetype count = QChar::requiresSurrogates(code) ? 2 : 1;
        if (count == 2) {
          units[0] = QChar::highSurrogate(code);
          units[1] = QChar::lowSurrogate(code);
        } else {
          units[0] = char16_t(code);
        }
        scratch.resize(0);
        if (css)
          encoder.AppendCss(scratch, QStringView(units, count));
        else
          encoder.AppendHtml(scratch, QStringView(units, count));
        bool exact = scratch.size() == length;
        for (qsizetype i = 0; exact && i < length; ++i)
          exact = char16_t(std::uint8_t(scratch[i])) == data[read + i];
        if (exact) {
          for (qsizetype i = 0; i < count; ++i) data[write++] = units[i];
          read += length;
          continue;
        }
      }
    }
    data[write++] = data[read++];
  }
  text.truncate(write);
}

QString DecodeField(QByteArrayView bytes, bool css, QByteArray& scratch) {
  QString text = DecodeShiftJis(bytes);
  ResolveReferences(text, 0, css, false, scratch);
  return text;
}

// A file name fit for a one-line message: control characters shown as "?".
QString Shown(const QString& fileName) {
  QString shown = fileName;
  for (QChar& c : shown)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'?';
  return u'\'' + shown + u'\'';
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

PageReader::PageReader() {
  PageSettings initial;
  ListSink sink;
  PageTemplate page(sink);
  page.WriteHead(initial);
  fixedHead_ = sink.lines;
  sink.lines.clear();
  page.WriteFoot();
  foot_ = sink.lines;
}

void PageReader::Refuse(const QString& reason) {
  if (refused_) return;
  refused_ = true;
  page_.Refusal = reason;
}

bool PageReader::Feed(QByteArrayView bytes) {
  qsizetype at = 0;
  while (!refused_ && at < bytes.size()) {
    const qsizetype end = bytes.indexOf('\n', at);
    if (end < 0) {
      pending_.append(bytes.sliced(at));
      CheckUnfinishedLine();
      break;
    }
    if (pending_.isEmpty()) {
      TakeLine(bytes.sliced(at, end - at));
    } else {
      pending_.append(bytes.sliced(at, end - at));
      TakeLine(pending_);
      pending_.clear();
    }
    at = end + 1;
  }
  return !refused_;
}

// A line that goes on past the piece: where it can only be a fixed line, it is refused as
// soon as it leaves that line, so that a binary file or an endless one is not read on.
void PageReader::CheckUnfinishedLine() {
  if (pending_.size() > kMostCharacters) return RefuseLine(QStringLiteral("is too long"));
  const QByteArray* expected = nullptr;
  if (part_ == Part::Head && IsFixed(line_)) expected = &fixedHead_[line_];
  if (part_ == Part::Foot) expected = &foot_[footLine_];
  if (part_ == Part::End) return Refuse(QStringLiteral("bytes follow the page's last line"));
  if (expected && !(*expected + '\r').startsWith(pending_))
    RefuseLine(part_ == Part::Foot ? QStringLiteral("is not this program's closing line")
                                   : Expected(line_));
}

void PageReader::TakeLine(QByteArrayView withCr) {
  const bool cr = withCr.endsWith('\r');
  const QByteArrayView line = cr ? withCr.chopped(1) : withCr;
  // Another file is told as such before its line ends are.
  if (part_ == Part::Head && IsFixed(line_) && line != fixedHead_[line_])
    return RefuseLine(Expected(line_));
  if (!cr) return RefuseLine(QStringLiteral("ends in a line feed without a carriage return"));
  if (line.contains('\r')) return RefuseLine(QStringLiteral("holds a carriage return of its own"));
  if (line.contains('\0')) return RefuseLine(QStringLiteral("holds a NUL byte: not a text file"));
  switch (part_) {
    case Part::Head:
      HeadLine(line);
      break;
    case Part::Body:
      BodyLine(line);
      break;
    case Part::Foot:
      if (line != foot_[footLine_])
        return RefuseLine(QStringLiteral("is not this program's closing line"));
      if (++footLine_ == foot_.size()) part_ = Part::End;
      break;
    case Part::End:
      return Refuse(QStringLiteral("lines follow the page's last line"));
  }
  ++line_;
}

// Fixed lines are checked as they come, in TakeLine.
void PageReader::HeadLine(QByteArrayView line) {
  head_.append(line.toByteArray());
  if (head_.size() == kHeadLines) ReadHead();
}

// The settings come from the lines that hold them; then the whole head must be what the
// template writes for them, which makes the repeated colours, sizes and faces agree.
void PageReader::ReadHead() {
  PageSettings& s = page_.Settings;
  QByteArrayView title, colorAndSize, face, background, image, width;
  const auto refuse = [this](qsizetype line) {
    line_ = line;
    RefuseLine(Expected(line));
  };
  if (!Between(head_[kTitle], "<title>", "</title>", title)) return refuse(kTitle);
  if (!Between(head_[kBodyColorAndSize], "body{color:", "", colorAndSize) ||
      !ParseColorAndSize(colorAndSize, s.TextColour, s.FontSize))
    return refuse(kBodyColorAndSize);
  if (!Between(head_[kBodyFace], "line-height:160%;font-family:", ";", face))
    return refuse(kBodyFace);
  if (!Between(head_[kBackgroundColor], "background-color:", ";", background) ||
      !ParseColor(background, s.BackgroundColour))
    return refuse(kBackgroundColor);
  if (!Between(head_[kBackgroundImage], "background-image:url(\"", "\");", image))
    return refuse(kBackgroundImage);
  if (!Between(head_[kWidth], "#main{width:", ";text-align:left;", width)) return refuse(kWidth);
  s.Title = DecodeField(title, false, scratch_);
  s.FontName = DecodeField(face, true, scratch_);
  s.BackgroundImage = DecodeField(image, true, scratch_);
  s.Width = DecodeField(width, true, scratch_);

  ListSink written;
  PageTemplate(written).WriteHead(s);
  for (qsizetype i = 0; i < kHeadLines; ++i)
    if (written.lines[i] != head_[i]) return refuse(i);
  head_.clear();
  part_ = Part::Body;
}

void PageReader::BodyLine(QByteArrayView line) {
  if (!line.endsWith("<br>")) {
    if (line != foot_[0])
      return RefuseLine(QStringLiteral("neither ends in <br> (a body line) nor closes the body"));
    part_ = foot_.size() > 1 ? Part::Foot : Part::End;
    footLine_ = 1;
    return;
  }
  QString& body = page_.Body;
  if (bodyLines_++ > 0) body += u'\n';
  const qsizetype start = body.size();
  AppendShiftJis(body, line.chopped(4));
  ResolveReferences(body, start, false, true, scratch_);
  lastLineEmpty_ = body.size() == start;
  if (body.size() > kMostCharacters - 1)
    return Refuse(QStringLiteral("the body is longer than the editor can hold"));
}

OpenedPage PageReader::Finish() {
  if (!refused_) {
    if (!pending_.isEmpty()) {
      RefuseLine(QStringLiteral("does not end in CR LF: the page is cut short"));
    } else if (part_ != Part::End) {
      Refuse(line_ == 0 ? QStringLiteral("the file is empty")
                        : QStringLiteral("the page ends after line %1, before its closing "
                                         "lines: it is cut short")
                              .arg(line_));
    } else if (bodyLines_ > 0 && lastLineEmpty_) {
      page_.Body += u'\n';
    }
  }
  OpenedPage page = std::move(page_);
  if (!page.IsRead()) {
    page.Settings = PageSettings();
    page.Body.clear();
  }
  return page;
}

OpenedPage ReadPage(QByteArrayView bytes) {
  PageReader reader;
  reader.Feed(bytes);
  return reader.Finish();
}

OpenedPage ReadPageFile(const QString& fileName) {
  const auto refused = [](QString reason) {
    OpenedPage page;
    page.Refusal = std::move(reason);
    return page;
  };
  // Non-blocking, so that a FIFO without a writer is refused rather than waited for.
  const int fd =
      ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return refused(QStringLiteral("cannot open %1: %2").arg(Shown(fileName), ErrnoText(error)));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    return refused(QStringLiteral("cannot read %1: %2").arg(Shown(fileName), ErrnoText(error)));
  }
  if (S_ISDIR(status.st_mode))
    return refused(QStringLiteral("%1 is a folder, not a page").arg(Shown(fileName)));
  if (!S_ISREG(status.st_mode))
    return refused(QStringLiteral("%1 is not a regular file").arg(Shown(fileName)));

  PageReader reader;
  QByteArray piece(kPiece, Qt::Uninitialized);
  for (;;) {
    const ssize_t got = ::read(fd, piece.data(), size_t(piece.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      return refused(QStringLiteral("cannot read %1: %2").arg(Shown(fileName), ErrnoText(error)));
    }
    if (got == 0 || !reader.Feed(QByteArrayView(piece.constData(), got))) break;
  }
  OpenedPage page = reader.Finish();
  if (!page.IsRead())
    page.Refusal = QStringLiteral("%1 is not a page written by Sheetloom: %2")
                       .arg(Shown(fileName), page.Refusal);
  return page;
}

QStringList BodyLines(QStringView body) {
  QStringList lines;
  if (body.isEmpty()) return lines;
  for (const QStringView line : body.tokenize(u'\n')) lines.append(line.toString());
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}
