#pragma once
// PhotoItem: one picture of the photo strip, which the frame thread shows as
// its still picture and the compare grid puts into its cells. An item keeps
// what it needs to show itself again, the file's bytes as read, and decodes
// its full picture only while it is shown or turned: fifty camera photos
// held decoded would take gigabytes.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include <string>

#include "liveview/Framethread.h"
#include "liveview/Viewstate.h"

class QLabel;

// The strip holds this many pictures at most.
constexpr int MaxPhotoItems = 50;

// The largest picture decoded, in pixels: room for 6528 x 4896, twice a
// camera photo in each direction. Larger ones are refused before decoding.
constexpr long long MaxPicturePixels = 6528LL * 4896;

// What MakeItemBitmap shrinks a picture towards.
constexpr int ItemBitmapWidth = 3264;
constexpr int ItemBitmapHeight = 2448;

// A picture file read for the strip: its bytes, the picture's size and a
// small copy for the thumbnail.
struct TPictureFile {
  bool Missing = false;  // no such file (or not readable)
  bool Usable = false;   // a picture of at most MaxPicturePixels that decodes
  QByteArray Bytes;      // as the item keeps them (see PhotoItem::Encoded)
  bool Zipped = false;
  QSize Size;            // of the whole picture
  QImage Thumbnail;      // the picture at ThumbnailDrawnSize(Size, box)
};

// Reads path and decodes it once, at the thumbnail's drawn size for the box,
// refusing a picture larger than MaxPicturePixels before decoding it. Any
// thread.
TPictureFile ReadPictureFile(const std::string& path, QSize box);

// The thumbnail fit: r = max(w / tw, h / th) as a 32-bit float, each side
// w / r truncated (the division in double).
QSize ThumbnailDrawnSize(QSize picture, QSize box);
// Where the fitted picture lies in the box: centred, halves truncated.
QRect FitInBox(QSize picture, QSize box);

struct PhotoItem : TStillPicture {
  PhotoItem() = default;
  ~PhotoItem();
  PhotoItem(const PhotoItem&) = delete;
  PhotoItem& operator=(const PhotoItem&) = delete;

  // Controls on the strip's list; the list owns them (Qt parent), the strip
  // releases them when the item closes.
  QLabel* NumberLabel = nullptr;
  QLabel* Thumbnail = nullptr;
  QLabel* CompareFrame = nullptr;
  QLabel* CompareMark = nullptr;
  QLabel* CloseButton = nullptr;
  QLabel* CloseButtonPressed = nullptr;

  // The view when shown; View.Pen is owned by the item.
  ViewState View;

  // The file's bytes as read; Zipped when they were compressed here (a
  // bitmap file). Size is the picture's size in the file, before any turn.
  QByteArray Encoded;
  bool Zipped = false;
  QSize Size;

  // Decodes Image from Encoded, turned by Turns, when it is null. False when
  // the bytes no longer decode. Caller holds the frame lock while the item
  // is the frame thread's still picture.
  bool LoadImage();
  // Frees Image; Turns is kept. Same lock rule as LoadImage.
  void ReleaseImage();
};

// The picture for display on background: the picture as it is when one side
// is within 3264 x 2448, else shrunk (high-quality) by the larger of
// 3264 / w and 2448 / h so one side meets its limit. An opaque picture is
// shared, not copied. Null for a null picture.
void MakeItemBitmap(QImage& out, const QImage& picture, const QColor& background);

// The picture drawn on background as an opaque RGB32 picture; an opaque
// picture is shared, not copied.
QImage OpaqueOnBackground(const QImage& picture, const QColor& background);
