/*
 * Checks, byte by byte, the page that PageLines makes from a PageSettings, and the colour notation
 * of ColorToHtmlHex. Whole pages are compared with fixtures, single lines by their zero-based
 * index in the list. The encoding, round-trip and widest-text tests share the kFields table:
 * WithField puts a text into one field of otherwise initial settings, and the table tells on which
 * line and between which literals it must come out. The last two also go backwards, through
 * DecodeShiftJis and then Resolve, to get the typed text again. The slots share no state that
 * changes, so they can run in any order.
 */
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "ColorToHtmlHex.h"
#include "PageFixtures.h"
#include "PageTemplate.h"
#include "ShiftJisDecoder.h"

namespace {

// Resolves what a browser resolves: &#xHEX; in markup, "\HEX " in the style sheet.
QString Resolve(QString text, const QRegularExpression& reference) {
  QString out;
  qsizetype last = 0;
  // Matches are sought in the text as it came in, so a character already put into out is not
  // scanned again. For "\301C  x" the match covers the first 6 characters, one blank included, and
  // " x" is left for the final mid.
  for (const QRegularExpressionMatch& m : reference.globalMatch(text)) {
    out += text.mid(last, m.capturedStart() - last);
    const char32_t codePoint = m.captured(1).toUInt(nullptr, 16);
    // A code point above FFFF becomes two UTF-16 units here, so 1F600 gives back the surrogate
    // pair that was typed.
    out += QString::fromUcs4(&codePoint, 1);
    last = m.capturedEnd();
  }
  return out + text.mid(last);
}

// Upper-case hex digits only: a reference written in lower case stays unresolved and fails the
// comparison with the typed text.
const QRegularExpression kHtmlReference(QStringLiteral("&#x([0-9A-F]+);"));
const QRegularExpression kCssEscape(QStringLiteral("\\\\([0-9A-F]+) "));

// Where each text field lands: line index, the literal text around it, and its context.
struct Field {
  // Names the field in the failure messages of widestTexts.
  const char* name;
  // Index into the list from PageLines. Body lines go in from 33 on, so the other fields, all
  // above that, do not move with them.
  int line;
  const char* before;
  const char* after;
  // Picks the expected column and the pattern for Resolve: true for a style sheet value, false for
  // markup.
  bool css;
  QString PageSettings::*member;  // null for the body line
};

const Field kFields[] = {
    {"title", 4, "<title>", "</title>", false, &PageSettings::Title},
    {"body", 33, "", "<br>", false, nullptr},
    {"face", 11, "line-height:160%;font-family:", ";", true, &PageSettings::FontName},
    {"width", 23, "#main{width:", ";text-align:left;", true, &PageSettings::Width},
    {"background", 13, "background-image:url(\"", "\");", true, &PageSettings::BackgroundImage},
};

// A body text replaces the list with a single line, so the page grows from 36 lines to 37; the
// other fields leave the count alone.
PageSettings WithField(const Field& field, const QString& text) {
  PageSettings s = InitialSettings();
  if (field.member)
    s.*field.member = text;
  else
    s.BodyLines = {text};
  return s;
}

}  // namespace

Q_DECLARE_METATYPE(PageSettings)

class TestPageTemplate : public QObject {
  Q_OBJECT

 private slots:
  void defaultPageMatchesFixture() {
    const QList<QByteArray> lines = PageLines(InitialSettings());
    // The initial settings have no body lines, so this is the length of the bare template that the
    // other tests count from.
    QCOMPARE(lines.size(), 36);
    QCOMPARE(Joined(lines), Fixture("default-page.htm"));
  }

  void bodyLinesMatchFixture() {
    PageSettings s = InitialSettings();
    s.BodyLines = {"a", "", "b"};
    QCOMPARE(Joined(PageLines(s)), Fixture("body-a-empty-b.htm"));
  }

  void colorNotation_data() {
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("white") << 255 << 255 << 255 << "#FFFFFF";
    QTest::newRow("brown") << 128 << 64 << 0 << "#804000";
    QTest::newRow("black") << 0 << 0 << 0 << "#000000";
    // 10, 171 and 12 become 0A, AB and 0C: a one-digit value without its zero would shorten the
    // notation and shift the digits after it.
    QTest::newRow("leading zeros, upper case") << 10 << 171 << 12 << "#0AAB0C";
  }
  void colorNotation() {
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(QString, expected);
    QCOMPARE(ColorToHtmlHex(Colour{std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)}),
             expected);
  }

  void templateEdgeCases_data() {
    QTest::addColumn<PageSettings>("settings");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("expected");

    // A row keeps a copy of s as it is when streamed in, so s can change between rows. Changes add
    // up until s is set to InitialSettings() again.
    PageSettings s = InitialSettings();
    QTest::newRow("empty background image") << s << 13 << QByteArray("background-image:url(\"\");");
    QTest::newRow("initial width, no unit")
        << s << 23 << QByteArray("#main{width:650;text-align:left;");
    // This colour is the template's own text; colours from the settings come out in upper case, as
    // in the #ABCDEF rows below.
    QTest::newRow("template's own colours stay lower case")
        << s << 9 << QByteArray("a:hover{color:#ff8000;font-weight:bold;}");
    QTest::newRow("initial look") << s << 10 << QByteArray("body{color:#000000;font-size:12pt;");
    QTest::newRow("background written twice")
        << s << 18 << QByteArray("scrollbar-face-color:#FFFFFF;");

    s = InitialSettings();
    s.Width = "70%";
    QTest::newRow("percent width") << s << 23 << QByteArray("#main{width:70%;text-align:left;");
    s.Width = "";
    QTest::newRow("empty width") << s << 23 << QByteArray("#main{width:;text-align:left;");

    s = InitialSettings();
    s.Title = "";
    QTest::newRow("empty title") << s << 4 << QByteArray("<title></title>");
    s.Title = "<b>A & \"B\"</b>";
    QTest::newRow("markup in title") << s << 4 << QByteArray("<title><b>A & \"B\"</b></title>");

    s = InitialSettings();
    // The face is written on two lines: this row checks index 25, in the main rule, while kFields
    // checks index 11.
    s.FontName = "Times New Roman";
    QTest::newRow("face with blanks, unquoted")
        << s << 25 << QByteArray("line-height:160%;font-family:Times New Roman;}");
    // The face set above is still in s, but the two lines checked next show only colour and size.
    s.FontSize = 9;
    s.TextColour = {0xab, 0xcd, 0xef};
    QTest::newRow("table rule carries font")
        << s << 21 << QByteArray("table{color:#ABCDEF;font-size:9pt;");
    QTest::newRow("main rule carries font")
        << s << 24 << QByteArray("color:#ABCDEF;font-size:9pt;");

    s = InitialSettings();
    s.BackgroundImage = "a\"b<c>&.png";
    QTest::newRow("quotes in background picture")
        << s << 13 << QByteArray("background-image:url(\"a\"b<c>&.png\");");

    s = InitialSettings();
    // Two body lines land at 33 and 34, each with a <br> of its own, even the empty one.
    s.BodyLines = {"<a href=\"x.htm\">&amp;</a>", ""};
    QTest::newRow("markup in body") << s << 33 << QByteArray("<a href=\"x.htm\">&amp;</a><br>");
    QTest::newRow("empty body line") << s << 34 << QByteArray("<br>");
  }
  void templateEdgeCases() {
    QFETCH(PageSettings, settings);
    QFETCH(int, line);
    QFETCH(QByteArray, expected);
    const QList<QByteArray> lines = PageLines(settings);
    // Comes before at(), which must not be given an index past the end; a failed QCOMPARE leaves
    // the function.
    QCOMPARE(lines.size(), 36 + settings.BodyLines.size());
    QCOMPARE(lines.at(line), expected);
  }

  void noBodyLines() {
    // With no body lines the closing tags stand at 33, the index where the first body line would
    // otherwise go.
    const QList<QByteArray> lines = PageLines(InitialSettings());
    QCOMPARE(lines.at(32), QByteArray("<div id=\"main\"><br>"));
    QCOMPARE(lines.at(33), QByteArray("</div></div>"));
  }

  // Each text in every field: characters with exact bytes become them, the others a reference of
  // the field's kind, and what no page can carry a reference to U+FFFD.
  void encoding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("css");
    // For texts whose bytes do not depend on the context: one value fills both the html and the
    // css column.
    auto same = [](const char* name, const QString& text, const QByteArray& bytes) {
      QTest::newRow(name) << text << bytes << bytes;
    };
    same("ascii", "Az09 -_.", "Az09 -_.");
    same("hiragana", "あ", "\x82\xa0");
    same("kanji", "漢", "\x8a\xbf");
    same("half-width katakana", "ｱ", "\xb1");
    same("NEC circled digit", "①", "\x87\x40");
    same("NEC parenthesised KK", "㈱", "\x87\x8a");
    same("IBM extension", "髙", "\xfb\xfc");
    // These bytes decode to the full-width tilde, so the similar wave dash gets a reference
    // further down; sharing the bytes would turn one into the other on the way back.
    same("full-width tilde", "～", "\x81\x60");
    same("backslash", "\\", "\\");
    same("control codes as they are", "\x01\t\x1A\x1C\x7F", "\x01\t\x1A\x1C\x7F");
    same("C1 control with a byte of its own", QString(QChar(0x80)), "\x80");
    same("first user-defined", QString(QChar(0xE000)), "\xf0\x40");
    // Lead bytes F0 to F9 with 188 trail bytes each make 1880 codes, which is E000 to E757.
    same("last user-defined", QString(QChar(0xE757)), "\xf9\xfc");
    // Where a character has two codes, this row and the next fix which of them is written.
    same("IBM extension, not its NEC-selected twin", "ⅰ", "\xfa\x40");
    same("JIS row 2, not its NEC row 13 twin", "≒", "\x81\xe0");
    same("full-width not sign", "￢", "\x81\xca");
    auto differs = [](const char* name, const QString& text, const char* html, const char* css) {
      QTest::newRow(name) << text << QByteArray(html) << QByteArray(css);
    };
    // Built from a QChar because a string literal would end at the NUL and give an empty text.
    differs("NUL", QString(QChar(0)), "&#xFFFD;", "\\FFFD ");
    // The blank ends the escape: without it the "a" would be read as a fifth hex digit.
    differs("lone high surrogate", QString(QChar(0xD800)) + "a", "&#xFFFD;a", "\\FFFD a");
    differs("lone low surrogate", QString(QChar(0xDFFF)), "&#xFFFD;", "\\FFFD ");
    // A low half before a high half is no pair, so each unit is replaced on its own.
    differs("surrogates in the wrong order", QString(QChar(0xDC00)) + QChar(0xD800),
            "&#xFFFD;&#xFFFD;", "\\FFFD \\FFFD ");
    // An HTML parser turns &#x85; into another character, so markup cannot carry this one; a CSS
    // escape has no such mapping.
    differs("C1 control HTML reads as windows-1252", QString(QChar(0x85)), "&#xFFFD;", "\\85 ");
    differs("C1 control HTML keeps", QString(QChar(0x81)), "&#x81;", "\\81 ");
    // CSS counts a raw form feed as a line break, which would end a quoted string, so there it has
    // to be escaped.
    differs("form feed", "\f", "\f", "\\C ");
    // Expects one reference per code point, with no leading zeros: the two units of the emoji give
    // a single 1F600.
    auto rejected = [](const char* name, char32_t codePoint, const char* hex) {
      QTest::newRow(name) << QString::fromUcs4(&codePoint, 1) << QByteArray("&#x") + hex + ";"
                          << QByteArray("\\") + hex + " ";
    };
    rejected("wave dash", U'\u301C', "301C");
    rejected("minus sign", U'\u2212', "2212");
    rejected("double vertical line", U'\u2016', "2016");
    rejected("em dash", U'\u2014', "2014");
    rejected("cent", U'\u00A2', "A2");
    rejected("pound", U'\u00A3', "A3");
    rejected("not", U'\u00AC', "AC");
    rejected("yen", U'\u00A5', "A5");
    rejected("overline", U'\u203E', "203E");
    rejected("e acute", U'\u00E9', "E9");
    rejected("emoji", U'\U0001F600', "1F600");
    rejected("private use the decoder reads as another", U'\uF86F', "F86F");
    rejected("replacement character", U'\uFFFD', "FFFD");
    // Written raw, it would split the field over two lines of the page.
    rejected("line feed", U'\n', "A");
    rejected("carriage return", U'\r', "D");
    // The first blank ends the CSS escape, so the typed one must follow as a second.
    QTest::newRow("blank after an escape survives")
        << QStringLiteral("〜 x") << QByteArray("&#x301C; x") << QByteArray("\\301C  x");
  }
  void encoding() {
    QFETCH(QString, text);
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, css);
    for (const Field& field : kFields) {
      const QList<QByteArray> lines = PageLines(WithField(field, text));
      QCOMPARE(lines.size(), field.member ? 36 : 37);
      // The literals and the text make up the whole line, so stray bytes at either end fail too.
      QCOMPARE(lines.at(field.line), field.before + (field.css ? css : html) + field.after);
    }
  }

  // Decoding the page as browsers do and resolving the references gives back what was typed.
  void roundTrip() {
    // Mixes characters that have bytes with ones that need references, some side by side. Lone
    // surrogates and NUL are left out, since they come back as U+FFFD.
    const QString typed = QStringLiteral("Az <b>&amp; あ漢ｱ①㈱髙～ 〜−‖—¢£¬¥‾é\U0001F600 \\ end");
    for (const Field& field : kFields) {
      const QByteArray line = PageLines(WithField(field, typed)).at(field.line);
      // Decoding comes first: the second byte of a Shift_JIS character can equal a backslash or a
      // letter, and matching on raw bytes could take it for part of an escape.
      const QString decoded = DecodeShiftJis(line);
      // The literals are ASCII, so their length in bytes is also their length in decoded
      // characters.
      const QString inner = decoded.mid(
          qstrlen(field.before), decoded.size() - qstrlen(field.before) - qstrlen(field.after));
      // Only the escapes the encoder wrote are resolved: the typed "&amp;" stays as it is.
      QCOMPARE(Resolve(inner, field.css ? kCssEscape : kHtmlReference), typed);
    }
  }

  // Texts that take the most room there is: two-byte characters and the longest references, any
  // number of them, after any number of one-byte characters and before more two-byte ones, so
  // that the room made for a line runs out at every point of it, in every field. Each shows what
  // was typed.
  void widestTexts_data() {
    QTest::addColumn<QString>("widest");
    QTest::newRow("two-byte characters") << QStringLiteral("あ");
    // &#xFFFD; and \FFFD : the longest reference to one unit.
    QTest::newRow("replacement characters") << QStringLiteral("\uFFFD");
    // &#x10FFFF; and \10FFFF : the longest of all, to two units.
    QTest::newRow("six-digit references") << QStringLiteral("\U0010FFFF");
    // Nine bytes in markup, &#x1F600; for two units, against ten for the six-digit reference and
    // eight for U+FFFD, which is a single unit.
    QTest::newRow("five-digit references") << QStringLiteral("\U0001F600");
    QTest::newRow("five- and six-digit references") << QStringLiteral("\U0001F600\U0010FFFF");
    // Four units that take 10, 2 and 8 bytes in markup, so the need for room changes within each
    // repeat.
    QTest::newRow("references and two-byte characters") << QStringLiteral("\U0010FFFFあ\uFFFD");
  }
  void widestTexts() {
    QFETCH(QString, widest);
    // The longest reference, &#x10FFFF; takes 10 bytes, so 0 to 11 leading characters shift it by
    // more than its own length. With 10 counts and 2 tails that is 240 texts per row, each tried
    // in five fields.
    for (int narrow = 0; narrow < 12; ++narrow)
      for (int count = 1; count <= 10; ++count)
        for (const QString& tail : {QString(), QStringLiteral("漢字")}) {
          const QString typed = QString(narrow, u'x') + widest.repeated(count) + tail;
          for (const Field& field : kFields) {
            const QString decoded =
                DecodeShiftJis(PageLines(WithField(field, typed)).at(field.line));
            // One data row covers many texts, so the message has to tell which combination failed.
            const QString where = QStringLiteral("%1: %2 one-byte characters, %3 times, %4")
                                      .arg(QLatin1String(field.name))
                                      .arg(narrow)
                                      .arg(count)
                                      .arg(tail.isEmpty() ? "at the end" : "then two-byte ones");
            // Checked before the cut below, which relies on both ends being there: a line that
            // lost its end would otherwise yield a wrong inner text.
            QVERIFY2(decoded.startsWith(QLatin1String(field.before)) &&
                         decoded.endsWith(QLatin1String(field.after)),
                     qPrintable(where));
            const QString inner =
                decoded.mid(qstrlen(field.before),
                            decoded.size() - qstrlen(field.before) - qstrlen(field.after));
            QVERIFY2(Resolve(inner, field.css ? kCssEscape : kHtmlReference) == typed,
                     qPrintable(where));
          }
        }
  }
};

// Runs on a QCoreApplication, so no display or platform plugin is needed.
QTEST_GUILESS_MAIN(TestPageTemplate)
#include "test_page_template.moc"
