#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "BrowserText.h"
#include "PageFixtures.h"
#include "PageReader.h"
#include "PageTemplate.h"

namespace {

QByteArray Written(PageSettings s, const QString& body) {
  s.BodyLines = BodyLines(body);
  return Joined(PageLines(s));
}

QByteArray Written(const PageSettings& s) { return Joined(PageLines(s)); }

// Reads the page and writes it again from what was read.
QByteArray Rewritten(const QByteArray& page) {
  const OpenedPage read = ReadPage(page);
  if (!read.IsRead()) qWarning("%s", qPrintable(read.Refusal));
  return read.IsRead() ? Written(read.Settings, read.Body) : QByteArray();
}

QString Shown(QStringView typed, browser_text::Field field) {
  QString shown;
  for (const char32_t c : typed.toUcs4()) {
    // Not fromUcs4(), which would take U+FEFF for a byte-order mark.
    const char32_t s = browser_text::Shown(c, field);
    if (QChar::requiresSurrogates(s))
      shown.append(QChar(QChar::highSurrogate(s))).append(QChar(QChar::lowSurrogate(s)));
    else
      shown.append(QChar(char16_t(s)));
  }
  return shown;
}

QByteArray DefaultPage() { return Fixture("default-page.htm"); }

// Whether the help page lists a reason as the error box gives it (with "." after a last
// character that sorts after it), a line's number as "N".
bool ListedInHelp(QString message) {
  static const QString help = QString::fromUtf8(ReadFile(QStringLiteral(SHEETLOOM_HELP_SOURCE)));
  message.replace(QRegularExpression(QStringLiteral("\\(\\d+ 行目\\)$")),
                  QStringLiteral("(N 行目)"));
  if (message.back() > u'.') message += u'.';
  return help.contains("<td>" + message + "</td>");
}

// The default page with one line (from 1) replaced.
QByteArray WithLine(int number, const QByteArray& line) {
  QList<QByteArray> lines = DefaultPage().split('\n');
  lines[number - 1] = line + '\r';
  return lines.join('\n');
}

}  // namespace

class TestPageReader : public QObject {
  Q_OBJECT

 private slots:
  // Files far larger than any page, each with a valid beginning: refused where they stop being a
  // page, without reading on and with little memory. First, while the peak is still low.
  void largeFilesRefusedEarly_data() {
    QTest::addColumn<qint64>("size");      // sparse: the rest reads as NUL bytes
    QTest::addColumn<QByteArray>("line");  // what the file goes on with, written
    QTest::addColumn<qint64>("repeat");    // as many times
    QTest::addColumn<QString>("reason");
    QTest::newRow("3 GB, sparse") << qint64(3) * 1024 * 1024 * 1024 << QByteArray() << qint64(0)
                                  << "line 34 holds a NUL byte: not a text file";
    QTest::newRow("a 100 MB title")
        << qint64(0) << QByteArray(1024 * 1024, 'x') << qint64(100)
        << "line 5 holds a title longer than its box holds (32767 characters)";
  }
  void largeFilesRefusedEarly() {
    QFETCH(qint64, size);
    QFETCH(QByteArray, line);
    QFETCH(qint64, repeat);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("large.htm"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray page = DefaultPage();
    if (repeat > 0) {
      file.write(page.first(page.indexOf("<title>") + 7));
      for (qint64 i = 0; i < repeat; ++i) QCOMPARE(file.write(line), line.size());
      file.write("</title>\r\n");
      file.write(page.sliced(page.indexOf("<style")));
    } else {
      file.write(page.first(page.indexOf("</div></div>")));
      QVERIFY(file.resize(size));
    }
    file.close();
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const OpenedPage read = ReadPageFile(name);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    QCOMPARE(read.Refusal, "'" + name + "' is not a page written by Sheetloom: " + reason);
    // Kilobytes: what a piece and a box's worth of title take, far from the file's size.
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 32 * 1024,
             qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss)));
  }

  void fixturesRoundTrip() {
    const QStringList names =
        QDir(QStringLiteral(SHEETLOOM_FIXTURES)).entryList({QStringLiteral("*.htm")}, QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
      const QByteArray page = Fixture(qPrintable(name));
      QVERIFY2(Rewritten(page) == page, qPrintable(name));
    }
    const OpenedPage read = ReadPage(Fixture("body-a-empty-b.htm"));
    QCOMPARE(read.Body, QStringLiteral("a\n\nb"));
    PageSettings initial = InitialSettings();
    QCOMPARE(read.Settings.Title, initial.Title);
    QCOMPARE(read.Settings.FontName, initial.FontName);
    QCOMPARE(read.Settings.Width, initial.Width);
    QCOMPARE(read.Settings.FontSize, 12);
    QVERIFY(read.Settings.TextColour == initial.TextColour);
    QVERIFY(read.Settings.BackgroundColour == initial.BackgroundColour);
  }

  // Every character in every field, a box's worth at a time: the same bytes again, and every
  // field read as the browser shows it, except the references to what would split an editor
  // line, which stay as written.
  void everyCharacterRoundTrip() {
    const PageSettings every = EveryCharacterSettings();
    for (qsizetype at = 0; at < every.Title.size(); at += kMostBoxCharacters) {
      PageSettings s = every;
      s.Title = s.FontName = s.Width = s.BackgroundImage = every.Title.mid(at, kMostBoxCharacters);
      if (at > 0) s.BodyLines.clear();  // the body once
      const QByteArray page = Written(s);
      const OpenedPage read = ReadPage(page);
      QVERIFY2(read.IsRead(), qPrintable(read.Refusal));
      QCOMPARE(Written(read.Settings, read.Body), page);

      QCOMPARE(read.Settings.Title, Shown(s.Title, browser_text::Field::Html));
      const QString css = Shown(s.FontName, browser_text::Field::Css);
      QCOMPARE(read.Settings.FontName, css);
      QCOMPARE(read.Settings.Width, css);
      QCOMPARE(read.Settings.BackgroundImage, css);
      const QStringList lines = BodyLines(read.Body);
      QCOMPARE(lines.size(), s.BodyLines.size());
      for (qsizetype i = 0; i < lines.size(); ++i) {
        const char32_t c = s.BodyLines[i].toUcs4().front();
        const bool splits =
            c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
        const QString want = splits ? "&#x" + QString::number(uint(c), 16).toUpper() + ";"
                                    : Shown(s.BodyLines[i], browser_text::Field::Html);
        QVERIFY2(lines[i] == want, qPrintable(QString::number(i)));
      }
    }
  }

  // A field holds what its box holds, counted in characters as read, not in bytes: one more is
  // none the program wrote.
  void fieldsUpToABox_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");  // empty: read
    const QString full(kMostBoxCharacters, u'x');
    // A reference each, of eight bytes and of five a unit.
    const QString snowmen(kMostBoxCharacters, QChar(0x2603));
    QString faces;
    for (qsizetype i = 0; i < kMostBoxCharacters / 2; ++i) faces += QString::fromUtf8("😀");
    const QString tooLong =
        QStringLiteral("holds a %1 longer than its box holds (32767 characters)");
    QTest::newRow("title, full") << "title" << full << "";
    QTest::newRow("title, one more") << "title" << full + u'x' << "line 5 " + tooLong.arg(u"title");
    QTest::newRow("title of references, full") << "title" << snowmen << "";
    QTest::newRow("title of references, one more")
        << "title" << snowmen + QChar(0x2603) << "line 5 " + tooLong.arg(u"title");
    QTest::newRow("face of references, full") << "face" << faces + u'x' << "";
    QTest::newRow("face, one more")
        << "face" << full + u'x' << "line 12 " + tooLong.arg(u"font face");
    QTest::newRow("background picture, full") << "image" << snowmen << "";
    QTest::newRow("background picture, one more")
        << "image" << full + u'x' << "line 14 " + tooLong.arg(u"background picture's name");
    QTest::newRow("width, full") << "width" << full << "";
    QTest::newRow("width, one more")
        << "width" << full + u'x' << "line 24 " + tooLong.arg(u"width");
  }
  void fieldsUpToABox() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    PageSettings s = InitialSettings();
    (field == u"title"   ? s.Title
     : field == u"face"  ? s.FontName
     : field == u"image" ? s.BackgroundImage
                         : s.Width) = text;
    const QByteArray page = Written(s, QStringLiteral("本文"));
    const OpenedPage read = ReadPage(page);
    QCOMPARE(read.Refusal, reason);
    if (reason.isEmpty()) QCOMPARE(Written(read.Settings, read.Body), page);
  }

  // Text that only looks like a reference was typed so: it is read as typed.
  void typedReferencesStayText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");  // as read back; the body line reads the same
    QTest::addColumn<QString>("css");    // the face, width and background picture
    QTest::newRow("ASCII as a reference") << "&#x41;\\41 "
                                          << "&#x41;\\41 "
                                          << "&#x41;\\41 ";
    QTest::newRow("lower case, leading zero") << "&#x301c;&#x0301C;\\301c \\0301C "
                                              << "&#x301c;&#x0301C;\\301c \\0301C "
                                              << "&#x301c;&#x0301C;\\301c \\0301C ";
    QTest::newRow("unfinished") << "&#x301C\\301C"
                                << "&#x301C\\301C"
                                << "&#x301C\\301C";
    QTest::newRow("beyond Unicode, a half, NUL") << "&#x110000;&#xD800;&#x0;\\110000 \\D800 "
                                                 << "&#x110000;&#xD800;&#x0;\\110000 \\D800 "
                                                 << "&#x110000;&#xD800;&#x0;\\110000 \\D800 ";
    // What the encoder writes for a character is that character, however it was typed.
    QTest::newRow("the encoder's own")
        << QString::fromUtf8("〜&#x301C;\\301C ") << QString::fromUtf8("〜〜\\301C ")
        << QString::fromUtf8("〜&#x301C;〜");
    QTest::newRow("markup") << "<b>&amp;</b>"
                            << "<b>&amp;</b>"
                            << "<b>&amp;</b>";
  }
  void typedReferencesStayText() {
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QString, css);
    PageSettings s = InitialSettings();
    s.Title = s.FontName = s.Width = s.BackgroundImage = typed;
    s.BodyLines = {typed};
    const QByteArray page = Written(s);
    const OpenedPage read = ReadPage(page);
    QVERIFY2(read.IsRead(), qPrintable(read.Refusal));
    QCOMPARE(read.Settings.Title, title);
    QCOMPARE(read.Body, title);
    QCOMPARE(read.Settings.FontName, css);
    QCOMPARE(read.Settings.Width, css);
    QCOMPARE(read.Settings.BackgroundImage, css);
    QCOMPARE(Written(read.Settings, read.Body), page);
  }

  void settingsComeBack() {
    PageSettings s = InitialSettings();
    s.Title = QStringLiteral("日記 <b>\"2026\"</b> ～");
    s.Width = QStringLiteral("80%");
    s.BackgroundImage = QStringLiteral("画像/背景 1.png");
    s.FontName = QStringLiteral("IPAPGothic");
    s.FontSize = 1;
    s.TextColour = {0x80, 0x40, 0x0A};
    s.BackgroundColour = {0, 0xFF, 0xC0};
    for (const QStringList& lines :
         {QStringList(), QStringList{QString()}, QStringList{"a", "", ""}, QStringList{"", "x"}}) {
      s.BodyLines = lines;
      const OpenedPage read = ReadPage(Written(s));
      QVERIFY2(read.IsRead(), qPrintable(read.Refusal));
      QCOMPARE(read.Settings.Title, s.Title);
      QCOMPARE(read.Settings.Width, s.Width);
      QCOMPARE(read.Settings.BackgroundImage, s.BackgroundImage);
      QCOMPARE(read.Settings.FontName, s.FontName);
      QCOMPARE(read.Settings.FontSize, s.FontSize);
      QVERIFY(read.Settings.TextColour == s.TextColour);
      QVERIFY(read.Settings.BackgroundColour == s.BackgroundColour);
      QCOMPARE(BodyLines(read.Body), lines);
    }
  }

  // Fed in pieces of any size, down to one byte, the page reads the same.
  void piecesOfAnySize() {
    PageSettings s = InitialSettings();
    s.Title = QStringLiteral("題名&#x41;〜");
    s.BodyLines = {QStringLiteral("一行目〜"), QString(), QStringLiteral("&#x301C;\\")};
    const QByteArray page = Written(s);
    for (const qsizetype size : {1, 2, 3, 7, 100}) {
      PageReader reader;
      for (qsizetype at = 0; at < page.size(); at += size)
        QVERIFY(reader.Feed(QByteArrayView(page).sliced(at, qMin(size, page.size() - at))));
      const OpenedPage read = reader.Finish();
      QVERIFY2(read.IsRead(), qPrintable(read.Refusal));
      QCOMPARE(Written(read.Settings, read.Body), page);
    }
  }

  // A body edited by hand in Shift_JIS is read as the browser reads it; a reference to U+FFFD,
  // which the encoder writes for what no page can carry, is that character.
  void handEditedBody() {
    QByteArray page = DefaultPage();
    page.replace("<div id=\"main\"><br>\r\n",
                 "<div id=\"main\"><br>\r\n\x87\x90\x80<br>\r\n&#x301c;<br>\r\n&#xFFFD;<br>\r\n");
    const OpenedPage read = ReadPage(page);
    QVERIFY2(read.IsRead(), qPrintable(read.Refusal));
    QCOMPARE(BodyLines(read.Body),
             (QStringList{QString::fromUtf8("≒\u0080"), QStringLiteral("&#x301c;"),
                          QStringLiteral("\uFFFD")}));
  }

  void refusals_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message");
    const QByteArray page = DefaultPage();
    const QString notOurs = QStringLiteral("Sheetloom が書いたページではありません (%1 行目)");
    const QString notCrLf = QStringLiteral("改行が CR LF ではありません (%1 行目)");
    const QString notShiftJis = QStringLiteral("Shift_JIS として読めない文字があります (%1 行目)");
    const QString undecoded = QStringLiteral("line %1 holds bytes that are not Shift_JIS text");
    const auto body = [&page](const QByteArray& lines) {
      return QByteArray(page).replace("<div id=\"main\"><br>\r\n",
                                      "<div id=\"main\"><br>\r\n" + lines);
    };
    QTest::newRow("empty") << QByteArray() << "the file is empty"
                           << "ファイルが空です";
    QTest::newRow("another program's page")
        << QByteArray("<!DOCTYPE html>\r\n<html><body>hi</body></html>\r\n")
        << "line 1 is not this program's" << notOurs.arg(1);
    QTest::newRow("a byte-order mark")
        << "\xEF\xBB\xBF" + page << "line 1 is not this program's" << notOurs.arg(1);
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0", 11)
                            << "line 1 is not this program's" << notOurs.arg(1);
    QTest::newRow("line feeds only")
        << QByteArray(page).replace("\r\n", "\n")
        << "line 1 ends in a line feed without a carriage return" << notCrLf.arg(1);
    QTest::newRow("cut inside a line")
        << page.chopped(5) << "line 36 does not end in CR LF: the page is cut short"
        << "ページが途中で切れています (36 行目)";
    QTest::newRow("cut after a line")
        << page.first(page.indexOf("<body>"))
        << "the page ends after line 30, before its closing lines: it is cut short"
        << "ページが途中で切れています";
    QTest::newRow("a line after the last") << page + "\r\n"
                                           << "lines follow the page's last line"
                                           << "ページの終わりの後に続きがあります";
    QTest::newRow("bytes after the last") << page + "x"
                                          << "bytes follow the page's last line"
                                          << "ページの終わりの後に続きがあります";
    QTest::newRow("a fixed line edited") << WithLine(15, "scrollbar-base-color:#ffffff;")
                                         << "line 15 is not this program's" << notOurs.arg(15);
    QTest::newRow("title line edited")
        << WithLine(5, "<title>x</title >") << "line 5 is not the title as this program writes it"
        << notOurs.arg(5);
    QTest::newRow("title in bytes this program does not write")
        << WithLine(5, "<title>\x87\x90</title>")
        << "line 5 is not the title as this program writes it" << notOurs.arg(5);
    QTest::newRow("size with a leading zero")
        << WithLine(11, "body{color:#000000;font-size:012pt;")
        << "line 11 is not the body rule's colour and size as this program writes them"
        << notOurs.arg(11);
    QTest::newRow("width in bytes this program does not write")
        << WithLine(24, "#main{width:\x87\x90;text-align:left;")
        << "line 24 is not the width as this program writes it" << notOurs.arg(24);
    QTest::newRow("colour in lower case")
        << WithLine(13, "background-color:#ffffff;")
        << "line 13 is not the background colour as this program writes it" << notOurs.arg(13);
    QTest::newRow("table size differs")
        << WithLine(22, "table{color:#000000;font-size:13pt;")
        << "line 22 does not repeat the colour and size of line 11" << notOurs.arg(22);
    QTest::newRow("main colour differs")
        << WithLine(25, "color:#000001;font-size:12pt;")
        << "line 25 does not repeat the colour and size of line 11" << notOurs.arg(25);
    QTest::newRow("main face differs")
        << WithLine(26, "line-height:160%;font-family:Arial;}")
        << "line 26 does not repeat the font face of line 12" << notOurs.arg(26);
    QTest::newRow("scrollbar colour differs")
        << WithLine(19, "scrollbar-face-color:#FFFFFE;")
        << "line 19 does not repeat the background colour of line 13" << notOurs.arg(19);
    QTest::newRow("body line without <br>")
        << body("x\r\n") << "line 34 neither ends in <br> (a body line) nor closes the body"
        << notOurs.arg(34);
    QTest::newRow("CR inside a line")
        << body("a\rb<br>\r\n") << "line 34 holds a carriage return of its own" << notCrLf.arg(34);
    QTest::newRow("NUL in a body line")
        << body(QByteArray("a\0<br>\r\n", 8)) << "line 34 holds a NUL byte: not a text file"
        << "テキストのファイルではありません (34 行目)";
    QTest::newRow("closing line edited")
        << WithLine(35, "</body >") << "line 35 is not this program's closing line"
        << notOurs.arg(35);
    // What browsers show as U+FFFD was never written by the program: a page saved in another
    // encoding, or bytes put in by hand.
    QTest::newRow("body saved as UTF-8")
        << body("\xE3\x81\x82<br>\r\n") << undecoded.arg(34) << notShiftJis.arg(34);
    QTest::newRow("lead byte at a line's end")
        << body("\x81<br>\r\n\x81\r\n") << undecoded.arg(34) << notShiftJis.arg(34);
    QTest::newRow("lead byte before CR LF")
        << body("a<br>\r\nb\x81\r\n") << undecoded.arg(35) << notShiftJis.arg(35);
    QTest::newRow("byte that is no character")
        << body("\xA0<br>\r\n") << undecoded.arg(34) << notShiftJis.arg(34);
    QTest::newRow("pair that is no character")
        << body("\x85\x80<br>\r\n") << undecoded.arg(34) << notShiftJis.arg(34);
    QTest::newRow("ASCII after a lead byte")
        << body("\x82 <br>\r\n") << undecoded.arg(34) << notShiftJis.arg(34);
    QTest::newRow("title saved as UTF-8")
        << WithLine(5, "<title>\xE3\x81\x82</title>") << undecoded.arg(5) << notShiftJis.arg(5);
    QTest::newRow("face ends in a lead byte") << WithLine(12, "line-height:160%;font-family:\x81;")
                                              << undecoded.arg(12) << notShiftJis.arg(12);
  }
  void refusals() {
    QFETCH(QByteArray, page);
    QFETCH(QString, reason);
    QFETCH(QString, message);
    const OpenedPage read = ReadPage(page);
    QCOMPARE(read.Refusal, reason);
    QCOMPARE(read.Message, message);
    QVERIFY2(ListedInHelp(message), qPrintable(message));
    QCOMPARE(read.Body, QString());
  }

  // Fed a byte at a time, the page is refused at the first byte that shows it is none of ours,
  // and every byte before it is taken.
  void refusedAtTheFirstByte_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<qsizetype>("at");  // the first byte that shows it
    QTest::addColumn<QString>("reason");
    const QByteArray page = DefaultPage();
    const QByteArray head = page.first(page.indexOf("</div></div>"));
    QTest::newRow("a fixed line") << QByteArray("<!DOCTYPE HTMX") << qsizetype(13)
                                  << "line 1 is not this program's";
    QTest::newRow("NUL") << head + QByteArray("ab\0", 3) << head.size() + 2
                         << "line 34 holds a NUL byte: not a text file";
    QTest::newRow("CR") << head + "a\rb" << head.size() + 2
                        << "line 34 holds a carriage return of its own";
    QTest::newRow("a line feed alone")
        << head + "a<br>\n"
        << head.size() + 5 << "line 34 ends in a line feed without a carriage return";
    QTest::newRow("UTF-8") << head + "\xE3\x81\x82<br>" << head.size() + 3
                           << "line 34 holds bytes that are not Shift_JIS text";
    QTest::newRow("a lead byte before CR")
        << head + "\x81\r" << head.size() + 1 << "line 34 holds bytes that are not Shift_JIS text";
    // A title of a box's worth could still end here: the byte after its fixed end tells.
    QByteArray title = page.first(page.indexOf("<title>") + 7);
    title += QByteArray(kMostBoxCharacters + 9, 'x');
    QTest::newRow("a title past its box")
        << title << title.size() - 1
        << "line 5 holds a title longer than its box holds (32767 characters)";
    QTest::newRow("a colour line that goes on")
        << page.first(page.indexOf("body{color:")) +
               "body{color:#000000;font-size:" + QByteArray(64, '1')
        << page.indexOf("body{color:") +
               qsizetype(sizeof "body{color:#000000;font-size:-2147483648pt;") - 1
        << "line 11 is not the body rule's colour and size as this program writes them";
    QTest::newRow("after the last line")
        << page + "x" << page.size() << "bytes follow the page's last line";
  }
  void refusedAtTheFirstByte() {
    QFETCH(QByteArray, page);
    QFETCH(qsizetype, at);
    QFETCH(QString, reason);
    PageReader reader;
    for (qsizetype i = 0; i < at; ++i)
      QVERIFY2(reader.Feed(page.sliced(i, 1)), qPrintable(QString::number(i)));
    QVERIFY(!reader.Feed(page.sliced(at, 1)));
    QCOMPARE(reader.Finish().Refusal, reason);
  }

  // What can only be a fixed line is refused as soon as it is not, without waiting for its end.
  void endlessLineRefusedAtOnce() {
    PageReader reader;
    QVERIFY(!reader.Feed(QByteArray(64 * 1024, '\0')));
    QCOMPARE(reader.Finish().Refusal, QStringLiteral("line 1 is not this program's"));
  }

  void files() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Fixture("body-a-empty-b.htm"));
    file.close();
    OpenedPage read = ReadPageFile(page);
    QVERIFY2(read.IsRead(), qPrintable(read.Refusal));
    QCOMPARE(read.Body, QStringLiteral("a\n\nb"));

    const QString missing = dir.filePath(QStringLiteral("missing.htm"));
    read = ReadPageFile(missing);
    QCOMPARE(read.Refusal, "cannot open '" + missing + "': No such file or directory");
    QCOMPARE(read.Message, QStringLiteral("ファイルが見つかりません"));
    QVERIFY(ListedInHelp(read.Message));
    read = ReadPageFile(dir.path());
    QCOMPARE(read.Refusal, "'" + dir.path() + "' is a folder, not a page");
    QCOMPARE(read.Message, QStringLiteral("ページではなくフォルダーです"));
    QVERIFY(ListedInHelp(read.Message));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    read = ReadPageFile(fifo);
    QCOMPARE(read.Refusal, "'" + fifo + "' is not a regular file");
    QCOMPARE(read.Message, QStringLiteral("ふつうのファイルではありません"));
    QVERIFY(ListedInHelp(read.Message));
    QCOMPARE(ReadPageFile(QStringLiteral("/dev/null")).Refusal,
             QStringLiteral("'/dev/null' is not a regular file"));
    // A socket cannot even be opened.
    const QString socket = dir.filePath(QStringLiteral("socket"));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(server >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(socket).constData(), sizeof address.sun_path);
    QCOMPARE(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    read = ReadPageFile(socket);
    ::close(server);
    QCOMPARE(read.Refusal, "cannot open '" + socket + "': No such device or address");
    QCOMPARE(read.Message, QStringLiteral("ふつうのファイルではありません"));
    const QString odd = dir.filePath(QStringLiteral("a\nb.htm"));
    QCOMPARE(ReadPageFile(odd).Refusal, "cannot open '" + dir.filePath(QStringLiteral("a?b.htm")) +
                                            "': No such file or directory");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<html>\r\n");
    file.close();
    read = ReadPageFile(page);
    QCOMPARE(read.Refusal,
             "'" + page + "' is not a page written by Sheetloom: line 1 is not this program's");
    QCOMPARE(read.Message, QStringLiteral("Sheetloom が書いたページではありません (1 行目)"));
  }
};

QTEST_GUILESS_MAIN(TestPageReader)
#include "test_page_reader.moc"
