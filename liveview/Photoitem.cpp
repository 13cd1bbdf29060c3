/*
 * Reads picture files into compact records, decodes an item's full picture on demand and prepares
 * pictures for display. ReadPictureFile yields encoded bytes and a thumbnail; LoadImage decodes an
 * item's bytes under the same allocation limit, and ReleaseImage drops the pixels again.
 */
#include "liveview/Photoitem.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QTransform>

#include "liveview/Cpen.h"
#include "platform/paths/Paths.h"

namespace {

// QImageReader's limit is in whole megabytes of 32-bit pixels.
constexpr int AllocationLimitMb = static_cast<int>((MaxPicturePixels * 4 + (1 << 20) - 1) >> 20);

// Bitmap files are kept compressed: they are the only format the strip reads
// whose bytes are as large as the decoded picture.
bool KeepsZipped(const QByteArray& format) { return format == "bmp"; }

}  // namespace

QSize ThumbnailDrawnSize(QSize picture, QSize box) {
  const int w = picture.width(), h = picture.height();
  if (w <= 0 || h <= 0 || box.width() <= 0 || box.height() <= 0) return {};
  const float rx = static_cast<float>(w) / static_cast<float>(box.width());
  const float ry = static_cast<float>(h) / static_cast<float>(box.height());
  // The larger ratio keeps both sides inside the box: 400 x 200 in 100 x 100 gives r = 4 and 100 x
  // 50. Below 1 it enlarges a small picture. A very thin one can lose a side: 1000 x 2 gives 100 x
  // 0.
  const float r = rx > ry ? rx : ry;
  return QSize(TruncToInt(w / static_cast<double>(r)), TruncToInt(h / static_cast<double>(r)));
}

QRect FitInBox(QSize picture, QSize box) {
  const QSize drawn = ThumbnailDrawnSize(picture, box);
  return QRect((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2,
               drawn.width(), drawn.height());
}

TPictureFile ReadPictureFile(const std::string& path, QSize box) {
  TPictureFile out;
  QFile file(QString::fromStdString(platform::NativePath(path)));
  if (!file.open(QIODevice::ReadOnly)) {
    out.Missing = true;
    return out;
  }
  QByteArray bytes = file.readAll();
  file.close();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(AllocationLimitMb);
  const QSize size = reader.size();
  if (!reader.canRead() || !size.isValid() || size.isEmpty()) return out;
  // Widened first, because the product of two int sides read from a file could overflow.
  if (static_cast<long long>(size.width()) * size.height() > MaxPicturePixels) return out;
  const QByteArray format = reader.format();
  const QSize drawn = ThumbnailDrawnSize(size, box);
  // Formats that can scale while decoding avoid building the full picture; the others are scaled
  // after the read.
  if (!drawn.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize))
    reader.setScaledSize(drawn);
  QImage picture = reader.read();
  if (picture.isNull()) return out;
  if (!drawn.isEmpty() && picture.size() != drawn)
    picture = picture.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  out.Size = size;
  // A picture too thin for the box was decoded at full size; it stays usable but has no thumbnail.
  out.Thumbnail = drawn.isEmpty() ? QImage() : picture;
  out.Zipped = KeepsZipped(format);
  // Level 1 favours speed over size.
  out.Bytes = out.Zipped ? qCompress(bytes, 1) : bytes;
  out.Usable = true;
  return out;
}

PhotoItem::~PhotoItem() { delete View.Pen; }

bool PhotoItem::LoadImage() {
  // A picture already held is returned as it is; Turns is applied only when decoding.
  if (!Image.isNull()) return true;
  QByteArray bytes = Zipped ? qUncompress(Encoded) : Encoded;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(AllocationLimitMb);
  QImage picture = reader.read();
  if (picture.isNull()) return false;
  // Whole rounds drop out: 5 turns rotate by 90 degrees.
  if (Turns % 4 != 0) picture = picture.transformed(QTransform().rotate(90.0 * (Turns % 4)));
  Image = std::move(picture);
  return true;
}

void PhotoItem::ReleaseImage() { Image = QImage(); }

QImage OpaqueOnBackground(const QImage& picture, const QColor& background) {
  if (picture.isNull()) return {};
  // Shared when the picture is already RGB32; other opaque formats are converted.
  if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
  QImage out(picture.size(), QImage::Format_RGB32);
  out.fill(background);
  QPainter p(&out);
  p.drawImage(0, 0, picture);
  return out;
}

void MakeItemBitmap(QImage& out, const QImage& picture, const QColor& background) {
  out = QImage();
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height();
  const float sx = static_cast<float>(ItemBitmapWidth) / static_cast<float>(w);
  const float sy = static_cast<float>(ItemBitmapHeight) / static_cast<float>(h);
  // One side within its limit is enough to skip shrinking: 5000 x 2000 stays whole.
  if (sx >= 1.0f || sy >= 1.0f) {
    out = OpaqueOnBackground(picture, background);
    return;
  }
  // The larger factor: one side meets its limit, the other stays beyond.
  const QSize size = sx > sy ? QSize(ItemBitmapWidth, TruncToInt(static_cast<float>(h) * sx))
                             : QSize(TruncToInt(static_cast<float>(w) * sy), ItemBitmapHeight);
  // For 6528 x 3264 the factors are 0.5 and 0.75, so the result is 4896 x 2448.
  out = OpaqueOnBackground(
      picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), background);
}
