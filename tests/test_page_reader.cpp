#include <sys/stat.h>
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

  // Every character in every field: the same bytes again, and every field read as the browser
  // shows it, except the references to what would split an editor line, which stay as written.
  void everyCharacterRoundTrip() {
    const PageSettings s = EveryCharacterSettings();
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

  // A body edited by hand is read as the browser reads it.
  void handEditedBody() {
    QByteArray page = DefaultPage();
    page.replace("<div id=\"main\"><br>\r\n",
                 "<div id=\"main\"><br>\r\n\x81<br>\r\n\x87\x90\x80<br>\r\n&#x301c;<br>\r\n");
    const OpenedPage read = ReadPage(page);
    QVERIFY2(read.IsRead(), qPrintable(read.Refusal));
    QCOMPARE(BodyLines(read.Body),
             (QStringList{QStringLiteral("\uFFFD"), QString::fromUtf8("≒\u0080"),
                          QStringLiteral("&#x301c;")}));
  }

  void refusals_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("reason");
    const QByteArray page = DefaultPage();
    QTest::newRow("empty") << QByteArray() << "the file is empty";
    QTest::newRow("another program's page")
        << QByteArray("<!DOCTYPE html>\r\n<html><body>hi</body></html>\r\n")
        << "line 1 is not this program's";
    QTest::newRow("a byte-order mark") << "\xEF\xBB\xBF" + page << "line 1 is not this program's";
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0", 11)
                            << "line 1 is not this program's";
    QTest::newRow("line feeds only") << QByteArray(page).replace("\r\n", "\n")
                                     << "line 1 ends in a line feed without a carriage return";
    QTest::newRow("cut inside a line")
        << page.chopped(5) << "line 36 does not end in CR LF: the page is cut short";
    QTest::newRow("cut after a line")
        << page.first(page.indexOf("<body>"))
        << "the page ends after line 30, before its closing lines: it is cut short";
    QTest::newRow("a line after the last") << page + "\r\n"
                                           << "lines follow the page's last line";
    QTest::newRow("bytes after the last") << page + "x"
                                          << "bytes follow the page's last line";
    QTest::newRow("a fixed line edited")
        << WithLine(15, "scrollbar-base-color:#ffffff;") << "line 15 is not this program's";
    QTest::newRow("title line edited")
        << WithLine(5, "<title>x</title >") << "line 5 is not the title as this program writes it";
    QTest::newRow("title in bytes this program does not write")
        << WithLine(5, "<title>\x87\x90</title>")
        << "line 5 is not the title as this program writes it";
    QTest::newRow("size with a leading zero")
        << WithLine(11, "body{color:#000000;font-size:012pt;")
        << "line 11 is not the body rule's colour and size as this program writes them";
    QTest::newRow("width in bytes this program does not write")
        << WithLine(24, "#main{width:\x87\x90;text-align:left;")
        << "line 24 is not the width as this program writes it";
    QTest::newRow("colour in lower case")
        << WithLine(13, "background-color:#ffffff;")
        << "line 13 is not the background colour as this program writes it";
    QTest::newRow("table size differs") << WithLine(22, "table{color:#000000;font-size:13pt;")
                                        << "line 22 does not repeat the colour and size of line 11";
    QTest::newRow("main colour differs")
        << WithLine(25, "color:#000001;font-size:12pt;")
        << "line 25 does not repeat the colour and size of line 11";
    QTest::newRow("main face differs") << WithLine(26, "line-height:160%;font-family:Arial;}")
                                       << "line 26 does not repeat the font face of line 12";
    QTest::newRow("scrollbar colour differs")
        << WithLine(19, "scrollbar-face-color:#FFFFFE;")
        << "line 19 does not repeat the background colour of line 13";
    QTest::newRow("body line without <br>")
        << QByteArray(page).replace("<div id=\"main\"><br>\r\n", "<div id=\"main\"><br>\r\nx\r\n")
        << "line 34 neither ends in <br> (a body line) nor closes the body";
    QTest::newRow("CR inside a line")
        << QByteArray(page).replace("<div id=\"main\"><br>\r\n",
                                    "<div id=\"main\"><br>\r\na\rb<br>\r\n")
        << "line 34 holds a carriage return of its own";
    QTest::newRow("NUL in a body line")
        << QByteArray(page).replace("<div id=\"main\"><br>\r\n",
                                    QByteArray("<div id=\"main\"><br>\r\na") + '\0' + "<br>\r\n")
        << "line 34 holds a NUL byte: not a text file";
    QTest::newRow("closing line edited")
        << WithLine(35, "</body >") << "line 35 is not this program's closing line";
  }
  void refusals() {
    QFETCH(QByteArray, page);
    QFETCH(QString, reason);
    const OpenedPage read = ReadPage(page);
    QCOMPARE(read.Refusal, reason);
    QCOMPARE(read.Body, QString());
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

    QCOMPARE(ReadPageFile(dir.filePath(QStringLiteral("missing.htm"))).Refusal,
             "cannot open '" + dir.filePath(QStringLiteral("missing.htm")) +
                 "': No such file or directory");
    QCOMPARE(ReadPageFile(dir.path()).Refusal, "'" + dir.path() + "' is a folder, not a page");
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(ReadPageFile(fifo).Refusal, "'" + fifo + "' is not a regular file");
    QCOMPARE(ReadPageFile(QStringLiteral("/dev/null")).Refusal,
             QStringLiteral("'/dev/null' is not a regular file"));
    const QString odd = dir.filePath(QStringLiteral("a\nb.htm"));
    QCOMPARE(ReadPageFile(odd).Refusal, "cannot open '" + dir.filePath(QStringLiteral("a?b.htm")) +
                                            "': No such file or directory");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<html>\r\n");
    file.close();
    QCOMPARE(ReadPageFile(page).Refusal,
             "'" + page + "' is not a page written by Sheetloom: line 1 is not this program's");
  }
};

QTEST_GUILESS_MAIN(TestPageReader)
#include "test_page_reader.moc"
