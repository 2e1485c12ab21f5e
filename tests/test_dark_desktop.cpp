// The editor and the page under a dark desktop. SHEETLOOM_DARK_DESKTOP picks the desktop:
// "qt6ct-darker" (qt6ct's darker colours), "adwaita-dark" (GTK's Adwaita:dark, which Qt reads on
// X11 only) or, by default, "breeze-dark" (KDE's Breeze Dark palette, set by the program).
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cmath>

#include "Clipboard.h"
#include "Contrast.h"
#include "DialogTest.h"
#include "PageFixtures.h"
#include "Recorders.h"
#include "Startup.h"
#include "Unit1.h"
#include "WindowInFolder.h"

namespace {

constexpr int kBlack = 0;  // in the font chooser's colour list
constexpr int kWhite = 15;

QPalette BreezeDark() {
  QPalette palette(QColor(0x31, 0x36, 0x3b), QColor(0x31, 0x36, 0x3b));
  palette.setColor(QPalette::WindowText, QColor(0xef, 0xf0, 0xf1));
  palette.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
  palette.setColor(QPalette::AlternateBase, QColor(0x31, 0x36, 0x3b));
  palette.setColor(QPalette::Text, QColor(0xef, 0xf0, 0xf1));
  palette.setColor(QPalette::ButtonText, QColor(0xef, 0xf0, 0xf1));
  palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
  palette.setColor(QPalette::HighlightedText, QColor(0xef, 0xf0, 0xf1));
  palette.setColor(QPalette::Link, QColor(0x29, 0x80, 0xb9));
  return palette;
}

// What a control shows, as its window paints it.
QImage Painted(QWidget* control) {
  QWidget* window = control->window();
  return window->grab().toImage().copy(QRect(control->mapTo(window, QPoint()), control->size()));
}

// Each colour of a picture with how often it is painted; the place of the caret is no text.
QHash<QRgb, int> Colors(const QImage& shot, const QRect& caret) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (!caret.contains(x, y)) ++counts[shot.pixel(x, y)];
  return counts;
}

// What the text of a picture is drawn on: its commonest colour.
QColor Background(const QHash<QRgb, int>& colors) {
  QRgb commonest = 0;
  int most = 0;
  for (auto i = colors.cbegin(); i != colors.cend(); ++i)
    if (i.value() > most) most = i.value(), commonest = i.key();
  return QColor(commonest);
}

// The contrast of a picture's text: the pixel farthest from its background is a glyph's core.
double TextContrast(const QImage& shot, const QRect& caret = QRect()) {
  const QHash<QRgb, int> colors = Colors(shot, caret);
  const QColor background = Background(colors);
  double best = 1;
  for (auto i = colors.cbegin(); i != colors.cend(); ++i)
    best = std::max(best, Contrast(QColor(i.key()), background));
  return best;
}

bool IsDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() <
         palette.color(QPalette::WindowText).lightness();
}

}  // namespace

class TestDarkDesktop : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ConfigureApplication();
    // A desktop that is not dark after all would prove nothing.
    const QPalette desktop = QApplication::palette();
    QVERIFY2(IsDark(desktop),
             qPrintable(desktop.color(QPalette::Window).name() + QStringLiteral(" / ") +
                        desktop.color(QPalette::WindowText).name()));
  }

  void init() {
    window_.Open(shell_, clipboard_);
    form_ = window_.Form();
    memo_ = window_.Memo();
    window_.Show();
  }
  void cleanup() { window_.Close(); }

  // The pages are the light desktop's, byte for byte, and the editor's text is dark on its white
  // face, as the window starts and after the font chooser is confirmed untouched (its colour then
  // stands for the window-text colour); the chooser's sample shows that colour legibly.
  void pagesAndEditorAsOnALightDesktop_data() {
    QTest::addColumn<bool>("chooser");
    QTest::newRow("as started") << false;
    QTest::newRow("font chooser confirmed untouched") << true;
  }
  void pagesAndEditorAsOnALightDesktop() {
    QFETCH(bool, chooser);
    if (chooser) {
      int preselected = -1;
      double sample = 0;
      WhenShown([&](QDialog* shown) {
        preselected = Part<QComboBox>(shown, "ColorBox")->currentIndex();
        sample = TextContrast(Painted(Part(shown, "Sample")));
        Click(shown, "OkButton");
      });
      QTest::mouseClick(form_->findChild<QToolButton*>("ToolButton8"), Qt::LeftButton);
      QCOMPARE(preselected, kBlack);
      QVERIFY2(sample >= 4.5, qPrintable(QString::number(sample, 'f', 2)));
    }
    Preview();
    QCOMPARE(ReadFile("untitled.htm"), Fixture("default-page.htm"));

    memo_->setFocus();
    QTest::keyClick(memo_, Qt::Key_A);
    QTest::keyClick(memo_, Qt::Key_Return);
    QTest::keyClick(memo_, Qt::Key_Return);
    QTest::keyClick(memo_, Qt::Key_B);
    const double contrast =
        TextContrast(Painted(memo_->viewport()), memo_->cursorRect().adjusted(-1, 0, 1, 0));
    QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast, 'f', 2)));
    Preview();
    QCOMPARE(ReadFile("untitled.htm"), Fixture("body-a-empty-b.htm"));
  }

  // The toolbars keep a light face for their olive captions, also where the style's own palette
  // is the dark desktop's (Fusion under GTK): the contrast olive has on Qt's light grey.
  void toolbarsKeepALightFace() {
    const QColor olive(128, 128, 0);
    const double light = Contrast(olive, QColor(0xef, 0xef, 0xef));
    for (const char* label : {"Label3", "Label6"}) {
      const QImage shot = Painted(form_->findChild<QWidget*>(label));
      const double contrast = Contrast(olive, Background(Colors(shot, QRect())));
      QVERIFY2(contrast >= light - 0.005,
               qPrintable(QString::fromLatin1(label) + u' ' + QString::number(contrast, 'f', 2)));
    }
  }

  // White chosen in the list is white, on a dark desktop as on any.
  void chosenColorStays() {
    WhenShown([](QDialog* shown) {
      ChooseItem(Part<QComboBox>(shown, "ColorBox"), kWhite);
      Click(shown, "OkButton");
    });
    QTest::mouseClick(form_->findChild<QToolButton*>("ToolButton8"), Qt::LeftButton);
    QCOMPARE(memo_->palette().color(QPalette::Text), QColor(Qt::white));
    Preview();
    QVERIFY(ReadFile("untitled.htm").contains("\r\nbody{color:#FFFFFF;font-size:12pt;\r\n"));
  }

 private:
  void Preview() {
    QTest::mouseClick(form_->findChild<QToolButton*>("ToolButton2"), Qt::LeftButton);
  }

  TRecordingShell shell_;
  TQtClipboard clipboard_;
  TWindowInFolder window_;
  TForm1* form_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
};

int main(int argc, char** argv) {
  const QByteArray desktop = qgetenv("SHEETLOOM_DARK_DESKTOP");
  QTemporaryDir config;
  if (desktop == "qt6ct-darker") {
    // qt6ct reads its settings from the user's configuration folder.
    if (!config.isValid() || !QDir(config.path()).mkpath(QStringLiteral("qt6ct")))
      qFatal("no config folder");
    QFile settings(config.filePath(QStringLiteral("qt6ct/qt6ct.conf")));
    if (!settings.open(QIODevice::WriteOnly)) qFatal("cannot write qt6ct.conf");
    settings.write(
        "[Appearance]\n"
        "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
        "custom_palette=true\n"
        "style=Fusion\n");
    settings.close();
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");
  } else if (desktop == "adwaita-dark") {
    qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    qputenv("GTK_THEME", "Adwaita:dark");
  } else if (!desktop.isEmpty() && desktop != "breeze-dark") {
    qFatal("unknown desktop %s", desktop.constData());
  }
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  if (desktop.isEmpty() || desktop == "breeze-dark") QApplication::setPalette(BreezeDark());
  TestDarkDesktop test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "test_dark_desktop.moc"
