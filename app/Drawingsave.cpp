// The drawing save: compose the shown picture with its strokes and write it.
#include "app/Drawingsave.h"

#include <QPainter>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>

#include "app/Main.h"
#include "liveview/Cpen.h"
#include "platform/messages/Messages.h"
#include "platform/paths/Paths.h"

namespace {

// JPEG's own limit on either side.
constexpr int kMaxJpegSide = 65535;

std::string StemOf(const std::string& path) {
  const std::filesystem::path p(path);
  return (p.parent_path() / p.stem()).string();
}

}  // namespace

TRect UnzoomedRect(const TRect& view, float zoom) {
  const int cx = view.Left + view.Width() / 2;
  const int cy = view.Top + view.Height() / 2;
  // Before the first fit the view has no zoom yet: it shows source pixels 1:1.
  if (!(zoom > 0)) zoom = 1.0f;
  // Single precision on purpose: 1024 / 0.8f is exactly 1280 there.
  const float w = static_cast<float>(view.Width()) / zoom;
  const float h = static_cast<float>(view.Height()) / zoom;
  const int hw = static_cast<int>(w) / 2, hh = static_cast<int>(h) / 2;
  return TRect{cx - hw, cy - hh, cx + hw, cy + hh};
}

QImage ComposeDrawing(const QImage* picture, const CPen* strokes, const TRect& view, float zoom,
                      int panelWidth, int panelHeight) {
  TRect p = UnzoomedRect(view, zoom);
  const TPoint centre{view.Left + view.Width() / 2, view.Top + view.Height() / 2};
  auto copy = std::make_unique<CPen>(std::max(panelWidth, 1), std::max(panelHeight, 1));
  if (strokes) copy->CopyFrom(strokes);
  copy->SetScale(centre.X, centre.Y, 1.0f);
  TRect u = p;
  const bool hasStrokes = copy->GetStrokeCount() > 0;
  if (hasStrokes) {
    TRect b;
    copy->GetBounds(b);
    u = TRect{std::min(u.Left, b.Left), std::min(u.Top, b.Top), std::max(u.Right, b.Right),
              std::max(u.Bottom, b.Bottom)};
  }
  const std::int64_t w = static_cast<std::int64_t>(u.Right) - u.Left;
  const std::int64_t h = static_cast<std::int64_t>(u.Bottom) - u.Top;
  if (w <= 0 || h <= 0 || w > kMaxJpegSide || h > kMaxJpegSide) return {};
  QImage out(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return {};
  out.fill(Qt::transparent);
  QPainter painter(&out);
  if (picture && !picture->isNull())
    painter.drawImage(QPoint(p.Left - u.Left, p.Top - u.Top), *picture);
  if (hasStrokes) {
    copy->Offset(-u.Left, -u.Top);
    QImage layer(out.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return {};
    copy->RenderTo(layer);
    painter.drawImage(QPoint(0, 0), layer);
  }
  painter.end();
  return out;
}

TDrawSaveResult WriteDrawing(const QImage& drawing, const std::string& target, TPictureFormat format) {
  TDrawSaveResult result;
  const std::string stem = StemOf(target);
  const char* ext = format == fmtBmp ? ".bmp" : format == fmtPng ? ".png" : format == fmtPdf ? ".pdf" : ".jpg";
  result.FailedFile = stem + ext;
  if (drawing.isNull()) return result;
  // Transparent parts become black, as the JPEG has no alpha; a PDF drawing is written alone.
  const std::string taken = WritePictureFiles(drawing.convertToFormat(QImage::Format_RGB32), stem, format, false);
  if (taken.empty()) return result;
  result.Saved = true;
  result.File = taken + ext;
  result.FailedFile.clear();
  return result;
}

void SaveAnnotatedView(TMainForm& form, TPhotoWriterThread& writer) {
  TFrameThread* thread = form.ActiveFrameThread;
  const TPhotoRequest request{0, platform::NativePath(form.DrawPath), form.PictureFormat};
  QImage drawing;
  if (thread) thread->Lock();
  try {
    QImage picture;
    if (thread) {
      if (const QImage* still = thread->GetPictureImage()) picture = *still;
      else picture = thread->GetFrameBitmap();
    }
    drawing = ComposeDrawing(picture.isNull() ? nullptr : &picture, form.CurrentView.Pen, form.CurrentView.Rect,
                             form.CurrentView.Zoom, form.PanelWidth(), form.PanelHeight());
  } catch (const std::bad_alloc&) {
    drawing = QImage();  // written as no drawing: a failure naming its file
  }
  // The composed drawing is a picture of its own: the video may go on while
  // it is encoded and written.
  if (thread) thread->Unlock();
  // One drawing at a time, in the order asked for.
  WaitServing([&writer] { return !writer.Busy(); });
  writer.HandOver(request, drawing);
}
