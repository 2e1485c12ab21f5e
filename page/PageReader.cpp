#include "PageReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

#include "HardLineCutter.h"
#include "InOutError.h"
#include "PageHead.h"
#include "PageTemplate.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kHeadLines = kPageHeadLines;
// The editor counts its characters in an int; a page that holds more is none it wrote.
constexpr qsizetype kMostCharacters = INT_MAX;
constexpr qsizetype kPiece = 64 * 1024;

constexpr HeadLine::Kind KindOf(qsizetype line) { return kPageHead[line].kind; }

constexpr bool IsFixed(qsizetype line) { return KindOf(line) == HeadLine::Fixed; }

// The lines that repeat what lines before them set: once those are read, each can only be one.
constexpr bool Repeats(qsizetype line) {
  return !IsFixed(line) && FirstHeadLine(KindOf(line)) != line;
}

// Before it, every line that others repeat has been read.
constexpr qsizetype kFirstRepeat = [] {
  qsizetype line = 0;
  while (!Repeats(line)) ++line;
  return line;
}();

// What a head line that differs from the template should have held.
QString Expected(qsizetype line) {
  const HeadLine::Kind kind = KindOf(line);
  if (Repeats(line)) {
    const QString what = kind == HeadLine::ColourAndSize ? QStringLiteral("the colour and size")
                         : kind == HeadLine::Face        ? QStringLiteral("the font face")
                                                         : QStringLiteral("the background colour");
    return QStringLiteral("does not repeat %1 of line %2").arg(what).arg(FirstHeadLine(kind) + 1);
  }
  switch (kind) {
    case HeadLine::Title:
      return QStringLiteral("is not the title as this program writes it");
    case HeadLine::ColourAndSize:
      return QStringLiteral("is not the body rule's colour and size as this program writes them");
    case HeadLine::Face:
      return QStringLiteral("is not the font face as this program writes it");
    case HeadLine::BackgroundImage:
      return QStringLiteral("is not the background picture as this program writes it");
    case HeadLine::Width:
      return QStringLiteral("is not the width as this program writes it");
    case HeadLine::BackgroundColour:
      return QStringLiteral("is not the background colour as this program writes it");
    case HeadLine::Fixed:
      break;
  }
  return QStringLiteral("is not this program's");
}

// The reasons as the error box gives them, in the help page's words.
QString NotOurs() { return u"Sheetloom が書いたページではありません"_s; }
QString NotCrLf() { return u"改行が CR LF ではありません"_s; }
QString NotShiftJis() { return u"Shift_JIS として読めない文字があります"_s; }
QString NotText() { return u"テキストのファイルではありません"_s; }
QString CutShort() { return u"ページが途中で切れています"_s; }

// The text between a line's fixed beginning and end, if it has both.
bool Between(QByteArrayView line, const char* before, const char* after, QByteArrayView& inner) {
  const qsizetype b = qsizetype(std::strlen(before));
  const qsizetype a = qsizetype(std::strlen(after));
  if (line.size() < b + a || !line.startsWith(before) || !line.endsWith(after)) return false;
  inner = line.sliced(b, line.size() - b - a);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseColor(QByteArrayView text, Colour& color) {
  if (text.size() != 7 || text[0] != '#') return false;
  int value[6];
  for (int i = 0; i < 6; ++i)
    if ((value[i] = HexDigit(text[i + 1])) < 0) return false;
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

// A file name fit for a one-line message, quoted.
QString Shown(const QString& fileName) { return u'\'' + OneLineText(fileName) + u'\''; }

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString NotAFile() { return u"ふつうのファイルではありません"_s; }

// Why a file cannot be opened or read, as the error box says it: the page file's messages,
// but for what only reading meets.
QString ReadErrorMessage(int error) {
  if (error == ENOENT) return InOutErrorMessage(InOutCode::FileNotFound);
  if (error == ENXIO) return NotAFile();  // a socket, a device without its driver
  return EInOutError::FromErrno(error).Message();
}

// The head's settings that are text: their kind of text, where they go, and their names.
struct Field {
  HeadLine::Kind line;
  PageTextReader::Kind kind;
  QString PageSettings::*setting;
  const char* name;          // as the terminal's line names it
  const char16_t* japanese;  // as the window labels it
};

using Kind = PageTextReader::Kind;
constexpr Field kFields[] = {
    {HeadLine::Title, Kind::Html, &PageSettings::Title, "title", u"ページタイトル"},
    {HeadLine::Face, Kind::Css, &PageSettings::FontName, "font face", u"フォントの書体名"},
    {HeadLine::BackgroundImage, Kind::Css, &PageSettings::BackgroundImage,
     "background picture's name", u"背景画像のファイル名"},
    {HeadLine::Width, Kind::Css, &PageSettings::Width, "width", u"文字列の幅"},
};

// The text field that a line sets, or -1.
int FieldOf(qsizetype line) {
  if (Repeats(line)) return -1;
  for (int i = 0; i < int(std::size(kFields)); ++i)
    if (kFields[i].line == KindOf(line)) return i;
  return -1;
}

}  // namespace

QString OneLineText(QString text) {
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'?';
  return text;
}

PageReader::PageReader() {
  PageSettings initial;
  ListSink sink;
  PageTemplate page(sink);
  page.WriteHead(initial);
  fixedHead_ = sink.lines;
  sink.lines.clear();
  page.WriteFoot();
  foot_ = sink.lines;
  PageSettings widest;
  widest.FontSize = std::numeric_limits<int>::min();
  ListSink widestHead;
  PageTemplate(widestHead).WriteHead(widest);
  longestSetting_ = std::max(widestHead.lines[FirstHeadLine(HeadLine::ColourAndSize)].size(),
                             widestHead.lines[FirstHeadLine(HeadLine::BackgroundColour)].size());
  StartLine();
}

void PageReader::Refuse(const QString& reason, const QString& message) {
  if (refused_) return;
  refused_ = true;
  page_.Refusal = reason;
  page_.Message = message;
}

void PageReader::RefuseLine(const QString& reason, const QString& message) {
  Refuse(QStringLiteral("line %1 %2").arg(line_ + 1).arg(reason),
         u"%1 (%2 行目)"_s.arg(message).arg(line_ + 1));
}

// Bytes that browsers show as U+FFFD: a page saved in another encoding, or no text at all.
void PageReader::RefuseUndecodedLine() {
  RefuseLine(QStringLiteral("holds bytes that are not Shift_JIS text"), NotShiftJis());
}

// A field that the window's box could not hold.
void PageReader::RefuseLongField() {
  const Field& field = kFields[field_];
  RefuseLine(
      QStringLiteral("holds a %1 longer than its box holds (%2 characters)")
          .arg(QLatin1StringView(field.name))
          .arg(kMostBoxCharacters),
      u"%1が長すぎます (%2 文字まで)"_s.arg(QStringView(field.japanese)).arg(kMostBoxCharacters));
}

// A line that can only be one is another: another program's page, or one edited by hand.
void PageReader::RefuseFixedLine() {
  RefuseLine(
      part_ == Part::Foot ? QStringLiteral("is not this program's closing line") : Expected(line_),
      NotOurs());
}

bool PageReader::Feed(QByteArrayView bytes) {
  qsizetype at = 0;
  while (!refused_ && at < bytes.size()) {
    const qsizetype end = bytes.indexOf('\n', at);
    if (part_ == Part::End) {
      Refuse(end < 0 ? QStringLiteral("bytes follow the page's last line")
                     : QStringLiteral("lines follow the page's last line"),
             u"ページの終わりの後に続きがあります"_s);
      break;
    }
    Take(bytes.sliced(at, (end < 0 ? bytes.size() : end) - at));
    if (end < 0) break;
    if (!refused_) EndLine();
    at = end + 1;
  }
  return !refused_;
}

void PageReader::StartLine() {
  taken_ = 0;
  cr_ = false;
  fixed_ = false;
  field_ = -1;
  raw_.clear();
  text_.clear();
  textReader_.reset();
  switch (part_) {
    case Part::Head:
      if (IsFixed(line_) || Repeats(line_)) {
        fixed_ = true;
        want_ = (IsFixed(line_) ? fixedHead_ : repeated_)[line_] + '\r';
      } else if ((field_ = FieldOf(line_)) >= 0) {
        textReader_.emplace(text_, kFields[field_].kind);
      }
      break;
    case Part::Body:
      bodyMark_ = page_.Body.size();
      if (bodyLines_ > 0) page_.Body += u'\n';
      bodyLineStart_ = page_.Body.size();
      textReader_.emplace(page_.Body, Kind::Body);
      break;
    case Part::Foot:
      fixed_ = true;
      want_ = foot_[footLine_] + '\r';
      break;
    case Part::End:
      break;
  }
}

// The next bytes of the line being read, before its line feed.
void PageReader::Take(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  const qsizetype before = taken_;
  taken_ += bytes.size();
  if (fixed_) {
    if (taken_ > want_.size() || bytes != QByteArrayView(want_).sliced(before, bytes.size()))
      RefuseFixedLine();
    return;
  }
  if (cr_) return RefuseLine(QStringLiteral("holds a carriage return of its own"), NotCrLf());
  // The bytes before a NUL or CR are taken first: the first fault is the one told.
  const auto special = std::find_if(bytes.begin(), bytes.end(),
                                    [](char byte) { return byte == '\0' || byte == '\r'; });
  TakeText(bytes.first(special - bytes.begin()));
  if (refused_ || special == bytes.end()) return;
  if (*special == '\0')
    return RefuseLine(QStringLiteral("holds a NUL byte: not a text file"), NotText());
  if (special + 1 != bytes.end())
    return RefuseLine(QStringLiteral("holds a carriage return of its own"), NotCrLf());
  // A CR ends no character that a lead byte began.
  if (textReader_ && !textReader_->AtCharacterEnd()) return RefuseUndecodedLine();
  cr_ = true;
}

// Bytes of a line that holds text or a setting, without NUL or CR.
void PageReader::TakeText(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  if (part_ == Part::Body) {
    if (!textReader_->Append(bytes)) return RefuseUndecodedLine();
    if (textReader_->Settled() > kMostCharacters - 1)
      Refuse(QStringLiteral("the body is longer than the editor can hold"),
             u"本文が長すぎて入力欄に入りません"_s);
    return;
  }
  const qsizetype start = raw_.size();
  raw_.append(bytes);
  if (field_ < 0) {
    if (raw_.size() > longestSetting_) RefuseFixedLine();
    return;
  }
  const HeadLine& head = kPageHead[line_];
  const QByteArrayView before(head.before);
  if (start < before.size()) {
    const qsizetype fixed = std::min(raw_.size(), before.size());
    if (QByteArrayView(raw_).first(fixed) != before.first(fixed)) return RefuseFixedLine();
    bytes = QByteArrayView(raw_).sliced(fixed);
  }
  if (!textReader_->Append(bytes)) return RefuseUndecodedLine();
  // The text ends with the field's fixed end, which has no reference in it.
  if (textReader_->Settled() > kMostBoxCharacters + qsizetype(std::strlen(head.after)))
    RefuseLongField();
}

void PageReader::EndLine() {
  if (fixed_) {
    // Only its CR missing: the line itself is right.
    if (taken_ == want_.size() - 1)
      return RefuseLine(QStringLiteral("ends in a line feed without a carriage return"), NotCrLf());
    if (taken_ != want_.size()) return RefuseFixedLine();
  } else if (!cr_) {
    return RefuseLine(QStringLiteral("ends in a line feed without a carriage return"), NotCrLf());
  }
  switch (part_) {
    case Part::Head:
      EndHeadLine();
      break;
    case Part::Body:
      EndBodyLine();
      break;
    case Part::Foot:
      if (++footLine_ == foot_.size()) part_ = Part::End;
      break;
    case Part::End:
      break;
  }
  if (refused_) return;
  ++line_;
  StartLine();
}

void PageReader::EndHeadLine() {
  PageSettings& s = page_.Settings;
  if (fixed_) {
    head_.append(want_.chopped(1));
  } else if (field_ >= 0) {
    const Field& field = kFields[field_];
    QByteArrayView inner;
    if (!textReader_->Finish()) return RefuseUndecodedLine();
    const HeadLine& head = kPageHead[line_];
    if (!Between(raw_, head.before, head.after, inner)) return RefuseFixedLine();
    // Its fixed end is ASCII, which only ASCII bytes decode to, and no reference ends in it.
    text_.chop(qsizetype(std::strlen(head.after)));
    if (text_.size() > kMostBoxCharacters) return RefuseLongField();
    s.*field.setting = std::move(text_);
    head_.append(raw_);
  } else {
    const HeadLine& head = kPageHead[line_];
    QByteArrayView value;
    // The size's "pt;" is the colour and size's to read.
    const bool parsed = head.kind == HeadLine::ColourAndSize
                            ? Between(raw_, head.before, "", value) &&
                                  ParseColorAndSize(value, s.TextColour, s.FontSize)
                            : Between(raw_, head.before, head.after, value) &&
                                  ParseColor(value, s.BackgroundColour);
    if (!parsed) return RefuseFixedLine();
    head_.append(raw_);
  }
  // The rules of the table and the main column repeat the body's: from here they are known.
  if (line_ + 1 == kFirstRepeat) {
    ListSink written;
    PageTemplate(written).WriteHead(s);
    repeated_ = written.lines;
  }
  if (head_.size() == kHeadLines) ReadHead();
}

// Every line was checked as it came; the whole head must also be what the template writes for
// the settings read, which makes each field's bytes the encoder's own.
void PageReader::ReadHead() {
  ListSink written;
  PageTemplate(written).WriteHead(page_.Settings);
  for (qsizetype i = 0; i < kHeadLines; ++i) {
    if (written.lines[i] != head_[i]) {
      line_ = i;
      return RefuseFixedLine();
    }
  }
  head_.clear();
  repeated_.clear();
  part_ = Part::Body;
}

void PageReader::EndBodyLine() {
  QString& body = page_.Body;
  if (!textReader_->Finish()) return RefuseUndecodedLine();
  // Only ASCII bytes decode to ASCII, and no reference ends in "<br>": the text tells the bytes.
  const QStringView line = QStringView(body).sliced(bodyLineStart_);
  if (line == QLatin1StringView(foot_[0])) {
    body.truncate(bodyMark_);
    part_ = foot_.size() > 1 ? Part::Foot : Part::End;
    footLine_ = 1;
    return;
  }
  if (!line.endsWith(u"<br>"))
    return RefuseLine(QStringLiteral("neither ends in <br> (a body line) nor closes the body"),
                      NotOurs());
  body.chop(4);
  ++bodyLines_;
  lastLineEmpty_ = body.size() == bodyLineStart_;
  if (body.size() > kMostCharacters - 1)
    Refuse(QStringLiteral("the body is longer than the editor can hold"),
           u"本文が長すぎて入力欄に入りません"_s);
}

OpenedPage PageReader::Finish() {
  if (!refused_) {
    if (taken_ > 0) {
      RefuseLine(QStringLiteral("does not end in CR LF: the page is cut short"), CutShort());
    } else if (part_ != Part::End) {
      if (line_ == 0)
        Refuse(QStringLiteral("the file is empty"), u"ファイルが空です"_s);
      else
        Refuse(QStringLiteral("the page ends after line %1, before its closing lines: it is cut "
                              "short")
                   .arg(line_),
               CutShort());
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
  const auto refused = [](QString reason, QString message) {
    OpenedPage page;
    page.Refusal = std::move(reason);
    page.Message = std::move(message);
    return page;
  };
  // Non-blocking, so that a FIFO without a writer is refused rather than waited for.
  const int fd =
      ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return refused(QStringLiteral("cannot open %1: %2").arg(Shown(fileName), ErrnoText(error)),
                   ReadErrorMessage(error));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    return refused(QStringLiteral("cannot read %1: %2").arg(Shown(fileName), ErrnoText(error)),
                   ReadErrorMessage(error));
  }
  if (S_ISDIR(status.st_mode))
    return refused(QStringLiteral("%1 is a folder, not a page").arg(Shown(fileName)),
                   u"ページではなくフォルダーです"_s);
  if (!S_ISREG(status.st_mode))
    return refused(QStringLiteral("%1 is not a regular file").arg(Shown(fileName)), NotAFile());

  PageReader reader;
  QByteArray piece(kPiece, Qt::Uninitialized);
  for (;;) {
    const ssize_t got = ::read(fd, piece.data(), size_t(piece.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      return refused(QStringLiteral("cannot read %1: %2").arg(Shown(fileName), ErrnoText(error)),
                     ReadErrorMessage(error));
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
  HardLineCutter cutter(HardLineCutter::Breaks::Newline,
                        [&lines](QStringView line) { lines.append(line.toString()); });
  cutter.Feed(body);
  cutter.Finish();
  return lines;
}
