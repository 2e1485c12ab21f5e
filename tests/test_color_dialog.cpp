/*
 * Drives TColorDialog as a user would, with mouse clicks and typed numbers. Each test first hands
 * WhenShown a function that works on the open dialog and ends by clicking a button, then calls
 * Execute, whose result depends on that button. The order matters, because Execute returns only
 * once the dialog is closed. Tests that show one dialog object twice check what it keeps between
 * showings.
 */
#include <QSpinBox>

#include "DialogTest.h"

namespace {

// Cells count from 0 along rows of eight, so 8 starts the second row and 47 ends the sixth.
constexpr int kRed = 8;     // second row, first column
constexpr int kWhite = 47;  // last cell

void Type(QWidget* dialog, const char* box, int value) {
  auto* spin = Part<QSpinBox>(dialog, box);
  // With the old value selected, the typed digits replace it instead of joining it.
  spin->selectAll();
  QTest::keyClicks(spin, QString::number(value));
}

}  // namespace

class TestColorDialog : public QObject {
  Q_OBJECT

 private slots:
  void OpensFoldedOnWhiteAndCancelChangesNothing() {
    TColorDialog dialog;
    WhenShown([](QDialog* shown) {
      QCOMPARE(Part<TColorWell>(shown, "BasicColors")->Selected(), kWhite);
      QVERIFY(!Part(shown, "Picker")->isVisible());
      ClickCell(shown, "BasicColors", kRed);
      Click(shown, "CancelButton");
    });
    QVERIFY(!dialog.Execute());
    QCOMPARE(dialog.Color(), QColor(Qt::white));
  }

  void ReopeningPreselectsTheLastConfirmedColor() {
    TColorDialog dialog;
    WhenShown([](QDialog* shown) {
      ClickCell(shown, "BasicColors", kRed);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Color(), QColor(255, 0, 0));

    WhenShown([](QDialog* shown) {
      QCOMPARE(Part<TColorWell>(shown, "BasicColors")->Selected(), kRed);
      QCOMPARE(Part<QSpinBox>(shown, "RedBox")->value(), 255);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Color(), QColor(255, 0, 0));
  }

  void ACustomColorStaysForTheNextShowing() {
    const QColor defined(10, 200, 30);
    TColorDialog dialog;
    WhenShown([](QDialog* shown) {
      Click(shown, "DefineCustomColors");
      QVERIFY(Part(shown, "Picker")->isVisible());
      QVERIFY(!Part(shown, "DefineCustomColors")->isEnabled());
      Type(shown, "RedBox", 10);
      Type(shown, "GreenBox", 200);
      Type(shown, "BlueBox", 30);
      Click(shown, "AddToCustomColors");
      Click(shown, "CancelButton");
    });
    QVERIFY(!dialog.Execute());
    // Cancel drops the choice of colour, but the colour added to the custom row is kept.
    QCOMPARE(dialog.Color(), QColor(Qt::white));
    QCOMPARE(dialog.CustomColors().at(0), defined);

    WhenShown([defined](QDialog* shown) {
      // The picker is folded again, although it was open when the dialog was last closed.
      QVERIFY(!Part(shown, "Picker")->isVisible());
      QCOMPARE(Part<TColorWell>(shown, "CustomColors")->ColorAt(0), defined);
      ClickCell(shown, "CustomColors", 0);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Color(), defined);
  }

  void ThePickerDefinesColorsByHueSaturationAndLuminance() {
    TColorDialog dialog;
    WhenShown([](QDialog* shown) {
      Click(shown, "DefineCustomColors");
      // 80 of 240 is a third of the colour circle, or 120 degrees; full saturation at half
      // luminance then gives 0, 255, 0.
      Type(shown, "HueBox", 80);  // green on the 0..240 scale
      Type(shown, "SaturationBox", 240);
      Type(shown, "LuminanceBox", 120);
      QCOMPARE(Part<QSpinBox>(shown, "GreenBox")->value(), 255);
      Click(shown, "OkButton");
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.Color(), QColor(0, 255, 0));
  }
};

QTEST_MAIN(TestColorDialog)
#include "test_color_dialog.moc"
