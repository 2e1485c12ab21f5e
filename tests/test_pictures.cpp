/*
 * Checks that the icons from ToolBarPictures and ProgramIcon keep the exact pixels and colours of
 * the .xpm resources. The resource image is the reference throughout: it is compared whole at
 * natural size, by its set of colours at other sizes, and by searching for it in a grab of the
 * real toolbar buttons. Images are brought to ARGB32 first, so that equal colours compare equal
 * whatever format they arrived in.
 */
#include <QApplication>
#include <QScreen>
#include <QToolButton>
#include <QtTest>
#include <set>

#include "Clipboard.h"
#include "Pictures.h"
#include "Recorders.h"
#include "Unit1.h"

namespace {

// The order matters: entry i names the resource that ToolBarPictures()[i] is compared with.
const char* const kToolBarPictures[] = {"font", "browser", "colours", "image-l",
                                        "left", "centre",  "right"};

QImage Source(const char* name) {
  return QImage(QStringLiteral(":/pictures/%1.xpm").arg(QLatin1String(name)))
      .convertToFormat(QImage::Format_ARGB32);
}

std::set<QRgb> Colors(const QImage& image) {
  std::set<QRgb> colors;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) colors.insert(argb.pixel(x, y));
  return colors;
}

// Whether every opaque pixel of `picture` appears unchanged in `image` at some offset.
bool ContainsOneToOne(const QImage& image, const QImage& picture) {
  const QImage shown = image.convertToFormat(QImage::Format_ARGB32);
  // The `<=` lets the picture touch the bottom and right edges: a 24-pixel picture in a 30-pixel
  // image is tried at offsets 0 to 6. A picture larger than the image gets no offset at all, so
  // the result is false.
  for (int top = 0; top + picture.height() <= shown.height(); ++top)
    for (int left = 0; left + picture.width() <= shown.width(); ++left) {
      bool same = true;
      for (int y = 0; same && y < picture.height(); ++y)
        for (int x = 0; same && x < picture.width(); ++x) {
          const QRgb pixel = picture.pixel(x, y);
          // Pixels that are not fully opaque match anything, because the button's own background
          // shows through them. The first mismatch ends both inner loops through `same`.
          same = qAlpha(pixel) != 255 || shown.pixel(left + x, top + y) == pixel;
        }
      if (same) return true;
    }
  return false;
}

}  // namespace

class TestPictures : public QObject {
  Q_OBJECT

 private slots:
  // The compiled-in pictures are the picture files, pixel for pixel, at their own size.
  void picturesAreTheFiles() {
    const QList<QIcon> pictures = ToolBarPictures();
    for (int i = 0; i < 7; ++i)
      QVERIFY2(
          pictures[i].pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32) ==
              Source(kToolBarPictures[i]),
          kToolBarPictures[i]);
    QVERIFY(
        ProgramIcon().pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32) ==
        Source("sheetloom"));
  }

  // A sharp picture has only its own colours: a stretched one blends neighbouring pixels.
  void sharpAtEveryScale_data() {
    QTest::addColumn<qreal>("scale");
    for (qreal scale : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) QTest::addRow("%g", scale) << scale;
  }
  void sharpAtEveryScale() {
    QFETCH(qreal, scale);
    const QList<QIcon> pictures = ToolBarPictures();
    // Guards the indexing below, which runs over seven entries.
    QCOMPARE(pictures.size(), 7);
    for (int i = 0; i < 7; ++i) {
      const QPixmap pixmap = pictures[i].pixmap(QSize(16, 16), scale);
      // Scale 1.25 gives 20 pixels and 1.75 gives 28; dividing by the scale again must give the
      // logical 16 checked below.
      const int pixels = qRound(16 * scale);
      QCOMPARE(pixmap.size(), QSize(pixels, pixels));
      QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(16, 16));
      const std::set<QRgb> own = Colors(Source(kToolBarPictures[i]));
      // The check runs one way: a colour foreign to the source fails, while a source colour
      // missing from the pixmap does not.
      for (QRgb color : Colors(pixmap.toImage()))
        QVERIFY2(own.count(color), qPrintable(QStringLiteral("%1: blended colour %2 at %3")
                                                  .arg(kToolBarPictures[i])
                                                  .arg(color, 8, 16)
                                                  .arg(scale)));
    }
  }

  void programIconSizes() {
    const QIcon icon = ProgramIcon();
    const std::set<QRgb> own = Colors(QImage(QStringLiteral(":/pictures/sheetloom.xpm")));
    for (int size : ProgramIconSizes()) {
      QVERIFY(icon.availableSizes().contains(QSize(size, size)));
      const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
      QCOMPARE(image.size(), QSize(size, size));
      // Equality also demands that no source colour is lost, which sizes below 32 are not held to.
      if (size >= 32) QVERIFY(Colors(image) == own);  // enlarged: still only its own colours
    }
  }

  // The real toolbar at this run's screen scale (QT_SCALE_FACTOR): each button shows its
  // picture made for the screen's pixels, drawn one to one.
  void toolbarDrawsPicturesOneToOne() {
    TRecordingShell shell;
    TQtClipboard clipboard;
    TForm1 form(shell, clipboard);
    form.show();
    // The scale and the grabs below are taken only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const qreal scale = form.devicePixelRatioF();
    qInfo("screen scale %g on %s", scale, qPrintable(QGuiApplication::platformName()));
    const int pixels = qRound(16 * scale);
    const struct {
      const char* button;
      const char* picture;
    } buttons[] = {{"ToolButton8", "font"},  {"ToolButton2", "browser"}, {"ToolButton5", "colours"},
                   {"ToolButton15", "left"}, {"ToolButton16", "centre"}, {"ToolButton17", "right"}};
    for (const auto& [button, picture] : buttons) {
      auto* widget = form.findChild<QToolButton*>(QLatin1String(button));
      QVERIFY(widget);
      // The grab is in device pixels, so at scale 1.5 a 24 by 24 picture is searched for, wherever
      // the style placed it in the button.
      const QImage shown = widget->grab().toImage();
      QVERIFY2(ContainsOneToOne(shown, ScalePicture(Source(picture), QSize(pixels, pixels))),
               button);
    }
  }
};

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
