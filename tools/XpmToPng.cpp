// Build tool: converts a picture (an XPM kept as text in the sources) into a PNG file, at its
// own size or scaled to the size given.
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT.xpm OUTPUT.png [SIZE]\n", argv[0]);
    return 2;
  }
  QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  if (argc == 4) {
    const int size = QString::fromLocal8Bit(argv[3]).toInt();
    image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
  }
  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
