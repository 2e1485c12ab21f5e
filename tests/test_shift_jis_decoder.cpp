#include <QtTest>

#include "ShiftJisDecoder.h"

// The browsers' Shift_JIS decoder, on the behaviours that set it apart from other Shift_JIS and
// Windows-31J decoders. It is compared with an independent implementation, on every one- and
// two-byte input, in test_browser_decoding.
class TestShiftJisDecoder : public QObject {
  Q_OBJECT

 private slots:
  void singleBytesBelow0x81AreThemselves() {
    for (int b = 0; b <= 0x80; ++b) {
      const char byte = char(b);
      QCOMPARE(DecodeShiftJis(QByteArrayView(&byte, 1)), QString(QChar(char16_t(b))));
    }
  }

  void decodes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, const QByteArray& bytes, std::initializer_list<char16_t> text) {
      QString s;
      for (char16_t c : text) s += QChar(c);
      QTest::newRow(name) << bytes << s;
    };
    row("backslash", "\x5c", {0x5C});
    row("tilde", "\x7e", {0x7E});
    row("A0 is no character", "\xa0", {0xFFFD});
    row("FD to FF are no characters", "\xfd\xfe\xff", {0xFFFD, 0xFFFD, 0xFFFD});
    row("first half-width katakana", "\xa1", {0xFF61});
    row("last half-width katakana", "\xdf", {0xFF9F});
    row("wave dash bytes are the full-width tilde", "\x81\x60", {0xFF5E});
    row("full-width reverse solidus", "\x81\x5f", {0xFF3C});
    row("full-width hyphen-minus", "\x81\x7c", {0xFF0D});
    row("full-width not sign", "\x81\xca", {0xFFE2});
    row("kanji", "\x88\x9f", {0x4E9C});
    row("NEC row 13", "\x87\x90", {0x2252});
    row("NEC-selected IBM extension", "\xed\x40", {0x7E8A});
    row("IBM extension", "\xfa\x40", {0x2170});
    row("last IBM extension", "\xfc\x4b", {0x9ED1});
    row("first user-defined", "\xf0\x40", {0xE000});
    row("last user-defined", "\xf9\xfc", {0xE757});
    row("unassigned pair", "\x85\x80", {0xFFFD});
    row("ASCII trail of an unassigned pair is kept", "\x85\x40", {0xFFFD, 0x40});
    row("ASCII after a lead byte is kept", "\x82\x20", {0xFFFD, 0x20});
    row("DEL after a lead byte is kept", "\x81\x7f", {0xFFFD, 0x7F});
    row("non-ASCII non-trail after a lead byte is taken with it",
        "\x81\xfd"
        "a",
        {0xFFFD, 'a'});
    row("lead byte at the end", "a\x81", {'a', 0xFFFD});
  }
  void decodes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeShiftJis(bytes), text);
  }

  // Fed a byte at a time, the reader's decoder gives the same characters up to the first
  // U+FFFD, and stops there with an error.
  void inPiecesUpToTheFirstError_data() { decodes_data(); }
  void inPiecesUpToTheFirstError() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const qsizetype error = text.indexOf(QChar(0xFFFD));
    ShiftJisDecoder decoder;
    QString out;
    bool decoded = true;
    for (qsizetype i = 0; decoded && i < bytes.size(); ++i)
      decoded = decoder.Append(out, bytes.sliced(i, 1));
    decoded = decoded && decoder.AtCharacterEnd();
    QCOMPARE(decoded, error < 0);
    QCOMPARE(out, error < 0 ? text : text.first(error));
  }
};

QTEST_GUILESS_MAIN(TestShiftJisDecoder)
#include "test_shift_jis_decoder.moc"
