#include <QLineEdit>
#include <QPlainTextEdit>

#include "DialogTest.h"
#include "FontDialog.h"

namespace {

constexpr int kBlack = 0;  // in the colour list
constexpr int kRed = 9;

}  // namespace

class TestFontDialog : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // As at start-up: the Windows face is drawn by an installed Japanese font.
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("IPAPGothic")));
  }

  void cleanup() { QApplication::setPalette(QPalette()); }

  void CancelChangesNothing() {
    TFontDialog dialog;
    WhenShown([](QDialog* shown) {
      ClickFace(shown, QStringLiteral("IPAPGothic"));
      ClickSize(shown, 20);
      ClickStyle(shown, kBoldItalic);
      QTest::mouseClick(Part(shown, "UnderlineBox"), Qt::LeftButton);
      ChooseItem(Part<QComboBox>(shown, "ColorBox"), kRed);
      ChooseItem(Part<QComboBox>(shown, "ScriptBox"), QFontDatabase::Latin);
      Click(shown, "CancelButton");
    });
    QVERIFY(!dialog.Execute());
    QCOMPARE(dialog.Font(), TFontDialog::InitialFont());
  }

  void UntouchedOkKeepsTheFont_data() {
    QTest::addColumn<TFontValue>("font");
    QTest::newRow("initial") << TFontDialog::InitialFont();
    // 18 pixels show as 14 points, which would be 19 pixels: an untouched size keeps its pixels.
    TFontValue odd = TFontDialog::InitialFont();
    odd.Height = 18;
    odd.Italic = odd.StrikeOut = true;
    QTest::newRow("odd height, italic, struck out") << odd;
  }
  void UntouchedOkKeepsTheFont() {
    QFETCH(TFontValue, font);
    TFontDialog dialog;
    dialog.SetFont(font);
    WhenShown([](QDialog* shown) {
      // The Windows face is not installed: its box names it, the list shows the font drawing it.
      QCOMPARE(Part<QLineEdit>(shown, "FaceEdit")->text(), QStringLiteral("ＭＳ ゴシック"));
      QCOMPARE(Part<QComboBox>(shown, "ColorBox")->currentIndex(), kBlack);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Font(), font);
  }

  void TheWindowTextColorIsResolvedWhenUsed() {
    // The list shows the window-text colour as the black it is now; untouched, the reference
    // stays.
    TFontDialog dialog;
    WhenShown([](QDialog* shown) { Click(shown, "OkButton"); });
    QVERIFY(dialog.Execute());
    const TColorValue color = dialog.Font().Color;
    QVERIFY(color.IsSystem());
    QCOMPARE(color.Resolve(), QColor(Qt::black));

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::WindowText, QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(palette);
    QCOMPARE(color.Resolve(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(color.ResolveColour(), (Colour{0x12, 0x34, 0x56}));

    // A window-text colour that is no standard colour gets an entry of its own.
    WhenShown([](QDialog* shown) {
      auto* colors = Part<QComboBox>(shown, "ColorBox");
      QCOMPARE(colors->count(), 17);
      QCOMPARE(colors->currentIndex(), 16);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QVERIFY(dialog.Font().Color.IsSystem());
  }

  void BoldReachesTheEditor() {
    TFontDialog dialog;
    WhenShown([](QDialog* shown) {
      ClickStyle(shown, kBold);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    TFontValue expected = TFontDialog::InitialFont();
    expected.Bold = true;
    QCOMPARE(dialog.Font(), expected);

    QPlainTextEdit editor;
    ApplyFont(editor, dialog.Font());
    QVERIFY(editor.font().bold());
    // The Windows face is shown by its substitute, named directly.
    QCOMPARE(editor.font().family(), QStringLiteral("IPAGothic"));
    QCOMPARE(editor.font().pixelSize(), 16);
    QCOMPARE(QFontInfo(editor.font()).family(), QStringLiteral("IPAGothic"));
  }

  void ANewFaceAndSize() {
    TFontDialog dialog;
    WhenShown([](QDialog* shown) {
      ClickFace(shown, QStringLiteral("IPAPGothic"));
      ClickSize(shown, 20);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Font().Name, QStringLiteral("IPAPGothic"));
    QCOMPARE(dialog.Font().Height, 27);  // 20 points at 96 dots per inch
    QCOMPARE(dialog.Font().Script, QFontDatabase::Japanese);

    // The next showing starts from it.
    WhenShown([](QDialog* shown) {
      QCOMPARE(Part<QLineEdit>(shown, "FaceEdit")->text(), QStringLiteral("IPAPGothic"));
      QCOMPARE(Part<QLineEdit>(shown, "SizeEdit")->text(), QStringLiteral("20"));
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Font().Height, 27);
  }

  void TheScriptIsTakenOnlyWhenItsListOrTheFaceChanged() {
    // Changing the script list takes the chosen script; the face stays.
    TFontDialog dialog;
    WhenShown([](QDialog* shown) {
      ChooseItem(Part<QComboBox>(shown, "ScriptBox"), QFontDatabase::Latin);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Font().Script, QFontDatabase::Latin);
    QCOMPARE(dialog.Font().Name, QStringLiteral("ＭＳ ゴシック"));

    // A font of no particular script: the list shows every face, and the face's own script
    // (Japanese for this face) would be chosen, but nothing changed, so it stays.
    TFontValue any = TFontDialog::InitialFont();
    any.Script = QFontDatabase::Any;
    dialog.SetFont(any);
    WhenShown([](QDialog* shown) {
      ClickStyle(shown, kItalic);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Font().Script, QFontDatabase::Any);

    // Another face takes the chosen script: the new face's own.
    QString western;
    for (const QString& family : QFontDatabase::families())
      if (!QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese) &&
          QFontDatabase::writingSystems(family).value(0) == QFontDatabase::Latin)
        western = family;
    QVERIFY2(!western.isEmpty(), "no font without Japanese is installed");
    dialog.SetFont(any);
    WhenShown([western](QDialog* shown) {
      ClickFace(shown, western);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Font().Name, western);
    QCOMPARE(dialog.Font().Script, QFontDatabase::Latin);
  }

  void TheColorIsTakenOnlyWhenItsListChanged() {
    TFontDialog dialog;
    WhenShown([](QDialog* shown) {
      ChooseItem(Part<QComboBox>(shown, "ColorBox"), kRed);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Font().Color, TColorValue(QColor(255, 0, 0)));

    WhenShown([](QDialog* shown) {
      QCOMPARE(Part<QComboBox>(shown, "ColorBox")->currentIndex(), kRed);
      ClickStyle(shown, kBold);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Font().Color, TColorValue(QColor(255, 0, 0)));
    QVERIFY(dialog.Font().Bold);
  }

  void AnEmptySizeIsRefused() {
    TFontDialog dialog;
    WhenShown([](QDialog* shown) {
      auto* size = Part<QLineEdit>(shown, "SizeEdit");
      size->clear();
      Click(shown, "OkButton");
      QVERIFY(shown->isVisible());
      QTest::keyClicks(size, QStringLiteral("9"));
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Font().Height, 12);
  }
};

QTEST_MAIN(TestFontDialog)
#include "test_font_dialog.moc"
