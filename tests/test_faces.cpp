// The faces the windows name: for a Windows face, the installed face that Qt would reach
// through its substitutes, drawing every character the face has as the Windows face does, and
// every other one too.
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

#include "Faces.h"
#include "Startup.h"

namespace {

QImage Drawn(const QFont& font, const QString& text) {
  QImage image(1200, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(2, 30, text);
  return image;
}

// Whether every glyph the text is drawn with is a glyph of its font, none the box of a
// character that the font lacks.
bool DrawsEveryCharacter(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns())
    for (const quint32 glyph : run.glyphIndexes())
      if (glyph == 0) return false;
  return true;
}

}  // namespace

class TestFaces : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ConfigureApplication(); }

  // A face the font database has is itself; else its first installed substitute, found by its
  // own name or another (localised) one, as the database names it; a face with none is left to
  // Qt. Either way it draws in the face Qt takes for the original.
  void displayFace_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<QStringList>("substitutes");
    QTest::addColumn<QString>("display");
    QTest::newRow("installed") << "DejaVu Sans" << QStringList() << "DejaVu Sans";
    QTest::newRow("installed, by its localised name")
        << "IPAゴシック" << QStringList() << "IPAゴシック";
    QTest::newRow("missing, no substitute")
        << "Sheetloom Missing" << QStringList() << "Sheetloom Missing";
    QTest::newRow("first installed substitute")
        << "Sheetloom Face A" << QStringList{"Sheetloom Missing", "ipagothic", "DejaVu Sans"}
        << "IPAGothic";
    QTest::newRow("no substitute installed")
        << "Sheetloom Face B" << QStringList{"Sheetloom Missing"} << "Sheetloom Face B";
    QTest::newRow("substitute by its localised name")
        << "Sheetloom Face C" << QStringList{"IPAゴシック", "DejaVu Sans"} << "IPAGothic";
    QTest::newRow("ＭＳ ゴシック") << "ＭＳ ゴシック" << QStringList() << "IPAGothic";
    QTest::newRow("ＭＳ Ｐゴシック") << "ＭＳ Ｐゴシック" << QStringList() << "IPAPGothic";
    QTest::newRow("MS UI Gothic") << "MS UI Gothic" << QStringList() << "IPAPGothic";
  }
  void displayFace() {
    QFETCH(QString, face);
    QFETCH(QStringList, substitutes);
    QFETCH(QString, display);
    if (!substitutes.isEmpty()) QFont::insertSubstitutions(face, substitutes);
    QCOMPARE(DisplayFace(face), display);
    QCOMPARE(PixelFont(face, 12).family(), display);
    QCOMPARE(QFontInfo(PixelFont(face, 12)).family(), QFontInfo(QFont(face)).family());
  }

  // Every kind of character, those the face lacks included, at the sizes the windows use. What
  // the installed face lacks is drawn by a fallback font, which fontconfig may choose by the
  // name asked for: where several Japanese fonts are installed (a font package may claim a
  // Windows face's name), it can be another one than for the Windows face. It is drawn all the
  // same.
  void drawsAsTheWindowsFace_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixels");
    for (const char* face : {"ＭＳ Ｐゴシック", "MS UI Gothic", "ＭＳ ゴシック"})
      for (int pixels : {12, 13, 16})
        QTest::newRow(QByteArray(face) + ' ' + QByteArray::number(pixels))
            << QString::fromUtf8(face) << pixels;
  }
  void drawsAsTheWindowsFace() {
    QFETCH(QString, face);
    QFETCH(int, pixels);
    const QString text = QStringLiteral(
        "Aa0 ﾀｲﾄﾙ タイトル 漢字 ひらがな ＡＢ Ωπ Жж 한국어 ☃✓♪€ 𠮷 😀 ก ا ש ©®™ ①② \\~");
    QFont windowsFace(face);
    windowsFace.setPixelSize(pixels);
    const QFont shown = PixelFont(face, pixels);
    const QRawFont own = QRawFont::fromFont(shown);  // the face itself, no fallback
    QString has, lacks;
    for (const QString& word : text.split(u' ')) {
      bool inFace = true;
      for (const char32_t c : word.toUcs4()) inFace = inFace && own.supportsCharacter(c);
      (inFace ? has : lacks) += word + u' ';
    }
    QVERIFY(!has.isEmpty());
    QVERIFY2(Drawn(shown, has) == Drawn(windowsFace, has), qPrintable(has));
    QVERIFY2(DrawsEveryCharacter(shown, lacks) == DrawsEveryCharacter(windowsFace, lacks),
             qPrintable(lacks));
  }
};

QTEST_MAIN(TestFaces)
#include "test_faces.moc"
