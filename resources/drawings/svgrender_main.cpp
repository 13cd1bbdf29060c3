// Renders one of our SVG drawings to a PNG at a given pixel size, at build
// time: svgrender <in.svg> <out.png> <width> <height>.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: svgrender <in.svg> <out.png> <width> <height>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  if (!svg.isValid() || width <= 0 || height <= 0) {
    std::fprintf(stderr, "svgrender: cannot render %s\n", argv[1]);
    return 1;
  }
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
  svg.render(&painter);
  painter.end();
  // An opaque drawing is written without alpha: it is read back straight
  // into the screen's format, with no conversion pass at every start.
  bool opaque = true;
  for (int y = 0; y < height && opaque; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      if (qAlpha(row[x]) != 255) {
        opaque = false;
        break;
      }
    }
  }
  if (opaque) image = image.convertToFormat(QImage::Format_RGB32);
  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "svgrender: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
