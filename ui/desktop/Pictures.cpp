#include "Pictures.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

namespace {

// Makes each pixmap for the size it is shown at on the screen, so that Qt never has to
// stretch a 16-pixel picture over 20 or 24 screen pixels (which blurs it).
class TPictureEngine : public QIconEngine {
 public:
  TPictureEngine(QImage picture, QList<QSize> sizes)
      : picture_(std::move(picture)), sizes_(std::move(sizes)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    QPixmap pixmap = QPixmap::fromImage(ScalePicture(picture_, size));
    if (mode == QIcon::Disabled && qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QStyleOption option;
      option.palette = QApplication::palette();
      pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }
    return pixmap;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap = this->pixmap(rect.size() * ratio, mode, state);
    pixmap.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect.topLeft(), pixmap);
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes_; }
  QIconEngine* clone() const override { return new TPictureEngine(picture_, sizes_); }
  QString key() const override { return QStringLiteral("sheetloom-picture"); }

 private:
  QImage picture_;
  QList<QSize> sizes_;
};

// The pictures are compiled in: reading them through QImageReader would load every image
// format plugin, to ask each whether it reads XPM, before the window can open.
namespace xpm {
#include "browser.xpm"
#include "centre.xpm"
#include "colours.xpm"
#include "font.xpm"
#include "image-l.xpm"
#include "left.xpm"
#include "right.xpm"
#include "sheetloom.xpm"
}  // namespace xpm

QIcon Picture(const char* const picture[], QList<QSize> sizes) {
  QImage image(picture);
  if (sizes.isEmpty()) sizes.append(image.size());
  return QIcon(new TPictureEngine(std::move(image), std::move(sizes)));
}

}  // namespace

QImage ScalePicture(const QImage& picture, QSize size) {
  if (picture.isNull() || size.isEmpty() || size == picture.size()) return picture;
  if (size.width() < picture.width() || size.height() < picture.height())
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QList<QIcon> ToolBarPictures() {
  QList<QIcon> pictures;
  for (const char* const* picture :
       {xpm::font, xpm::browser, xpm::colours, xpm::image_l, xpm::left, xpm::centre, xpm::right})
    pictures.append(Picture(picture, {}));
  return pictures;
}

QList<int> ProgramIconSizes() { return {16, 22, 24, 32, 48, 64, 128, 256}; }

QIcon ProgramIcon() {
  QList<QSize> sizes;
  for (int size : ProgramIconSizes()) sizes.append(QSize(size, size));
  return Picture(xpm::sheetloom, sizes);
}
