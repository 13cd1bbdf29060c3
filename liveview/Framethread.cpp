#include "liveview/Framethread.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/Avdecoder.h"
#include "liveview/Comparegridview.h"
#include "liveview/Cpen.h"
#include "ui/Mainview.h"
#include "liveview/Videopanel.h"
#include "platform/paths/Paths.h"
#include "platform/screen/Screen.h"


static_assert(std::endian::native == std::endian::little, "frame bitmaps are built word-wise");

namespace {

// Sizes of the overlay pictures as they are stored.
constexpr int WaitingPictureWidth = 230;
constexpr int WaitingPictureHeight = 57;
constexpr int CompareFrameWidth = 976;
constexpr int CompareFrameHeight = 682;
constexpr int CompareIconSize = 120;
constexpr int CloseIconSize = 30;        // before screen scaling
constexpr int CloseIconGap = 10;         // before screen scaling
constexpr int SpotlightBorder = 5;
constexpr int SpotlightVeilAlpha = 200;

QImage LoadOverlay(const std::string& relativePath, int width, int height) {
  QImage out(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QImage src(QString::fromStdString(platform::ExeDir() + "/" + platform::NativePath(relativePath)));
  if (!src.isNull()) {
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(out.rect(), src);
  }
  return out;
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Bytes of a w x h BGR24 picture; -1 when the size is no picture size.
std::int64_t Bgr24Bytes(int w, int h) {
  if (w <= 0 || h <= 0) return -1;
  return static_cast<std::int64_t>(w) * h * 3;
}

}  // namespace

QImage MakeBitmapOnBackground(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGB32);
  out.fill(BackgroundColor);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
}

void TFrameThread::DecoderDeleter::operator()(AvDecoder* d) const { AvDecoder_Destroy(d); }

TFrameThread::TFrameThread() : Decoder(AvDecoder_Create()) { LoadOverlayPictures(); }

TFrameThread::~TFrameThread() {
  Stop();
  if (PanelPreparer.joinable()) PanelPreparer.join();
}

int TFrameThread::Scaled(int value) const {
  TMainView* view = GetMainView();
  return view ? view->ScaleValue(value) : value;
}

void TFrameThread::LoadOverlayPictures() {
  TMainView* view = GetMainView();
  const TSize screen = platform::CurrentScreenSize();
  const int screenW = screen.cx, screenH = screen.cy;
  const std::string waiting = view ? view->WaitingPicturePath() : "images\\waiting_en.png";
  const std::string scanBack = view ? view->ScanBackPicturePath() : "images\\scan_back_en.png";
  const int close = Scaled(CloseIconSize);
  // The screen-sized scan picture is read when scan mode first draws it: most
  // runs never scan, and reading it here would cost every start its time and memory.
  ScanBackPath = scanBack;
  ScanBackSize = QSize(screenW, screenH);
  WaitingPicture = LoadOverlay(waiting, WaitingPictureWidth, WaitingPictureHeight);
  CompareFramePicture = LoadOverlay("images\\compare_frame.png", CompareFrameWidth, CompareFrameHeight);
  CompareMaxiPicture = LoadOverlay("images\\compare_maxi.png", CompareIconSize, CompareIconSize);
  CompareMiniPicture = LoadOverlay("images\\compare_mini.png", CompareIconSize, CompareIconSize);
  ClosePicture = LoadOverlay("images\\close.png", close, close);
  CloseHotPicture = LoadOverlay("images\\close_sel.png", close, close);
}

// --- Frame processing --------------------------------------------------------

bool TFrameThread::IsJpegFrame(const std::uint8_t* data, int length) {
  return data && length >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[length - 2] == 0xFF &&
         data[length - 1] == 0xD9;
}

void TFrameThread::RotateBgr24(const std::uint8_t* src, int w, int h, int r,
                               platform::FrameBytes& dst, int& outW, int& outH) {
  const bool odd = (r == 1 || r == -3 || r == 3 || r == -1);
  outW = odd ? h : w;
  outH = odd ? w : h;
  const std::size_t bytes = static_cast<std::size_t>(w) * h * 3;
  platform::SizeFrameBuffer(dst, bytes);
  if (bytes == 0) return;
  const std::size_t srcRow = static_cast<std::size_t>(w) * 3;
  const std::size_t dstRow = static_cast<std::size_t>(outW) * 3;
  std::uint8_t* out = dst.data();
  // Rows are bottom-up; the index arithmetic below is on memory rows. The
  // quarter turns walk the source in tiles so both sides stay in cache.
  constexpr int Tile = 32;
  if (r == 1 || r == -3) {
    // Memory row (w-1-i), column x of the result is memory row x, column i of
    // the source.
    for (int x0 = 0; x0 < h; x0 += Tile) {
      const int x1 = std::min(x0 + Tile, h);
      for (int i0 = 0; i0 < w; i0 += Tile) {
        const int i1 = std::min(i0 + Tile, w);
        for (int x = x0; x < x1; ++x) {
          const std::uint8_t* s = src + x * srcRow;
          for (int i = i0; i < i1; ++i) {
            std::uint8_t* d = out + (w - 1 - i) * dstRow + x * 3;
            const std::uint8_t* p = s + i * 3;
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
          }
        }
      }
    }
  } else if (r == 3 || r == -1) {
    // Memory row i, column (h-1-j) of the result is memory row j, column i of
    // the source.
    for (int j0 = 0; j0 < h; j0 += Tile) {
      const int j1 = std::min(j0 + Tile, h);
      for (int i0 = 0; i0 < w; i0 += Tile) {
        const int i1 = std::min(i0 + Tile, w);
        for (int j = j0; j < j1; ++j) {
          const std::uint8_t* s = src + j * srcRow;
          for (int i = i0; i < i1; ++i) {
            std::uint8_t* d = out + i * dstRow + (h - 1 - j) * 3;
            const std::uint8_t* p = s + i * 3;
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
          }
        }
      }
    }
  } else if (r == 2 || r == -2) {
    for (int row = 0; row < h; ++row) {
      const std::uint8_t* s = src + (h - 1 - row) * srcRow + (w - 1) * 3;
      std::uint8_t* d = out + row * dstRow;
      for (int x = 0; x < w; ++x, d += 3, s -= 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    }
  } else {
    std::memcpy(out, src, bytes);
  }
}

void TFrameThread::ApplyEffects(std::uint8_t* p, std::size_t pixels, bool negative, bool mono,
                                bool textMode) {
  const std::size_t n = pixels * 3;
  if (negative) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
  } else if (mono) {
    for (std::size_t i = 0; i < n; i += 3) {
      const int a = (p[i] + p[i + 1] + p[i + 2]) / 3;
      const std::uint8_t v = a > 128 ? 255 : 0;
      p[i] = p[i + 1] = p[i + 2] = v;
    }
  }
  if (!mono && textMode) {
    for (std::size_t i = 0; i < n; i += 3) {
      const std::uint8_t a = static_cast<std::uint8_t>((p[i] + p[i + 1] + p[i + 2]) / 3);
      p[i] = p[i + 1] = p[i + 2] = a;
    }
  }
}

void TFrameThread::MirrorBgr24(const std::uint8_t* src, int w, int h, std::uint8_t* dst) {
  const std::size_t row = static_cast<std::size_t>(w) * 3;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = src + y * row + (w - 1) * 3;
    std::uint8_t* d = dst + y * row;
    for (int x = 0; x < w; ++x, d += 3, s -= 3) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

void TFrameThread::RotateFrame(const std::uint8_t* src, int w, int h, int r) {
  RotateBgr24(src, w, h, r, RotatedFrame, FrameWidth, FrameHeight);
}

void TFrameThread::Bgr24ToRgb32(const std::uint8_t* s, std::uint32_t* d, int n) {
  int x = 0;
  // Four pixels (12 bytes) at a time: on little-endian machines the bytes
  // B, G, R read as a word are already 0x00RRGGBB.
  for (; x + 4 <= n; x += 4, s += 12) {
    std::uint32_t a, b, c;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + 4, 4);
    std::memcpy(&c, s + 8, 4);
    d[x] = 0xFF000000u | (a & 0xFFFFFFu);
    d[x + 1] = 0xFF000000u | (a >> 24) | ((b & 0xFFFFu) << 8);
    d[x + 2] = 0xFF000000u | (b >> 16) | ((c & 0xFFu) << 16);
    d[x + 3] = 0xFF000000u | (c >> 8);
  }
  for (; x < n; ++x, s += 3) {
    d[x] = 0xFF000000u | (static_cast<std::uint32_t>(s[2]) << 16) |
           (static_cast<std::uint32_t>(s[1]) << 8) | s[0];
  }
}

bool TFrameThread::HasFrame() const {
  const std::int64_t bytes = Bgr24Bytes(FrameWidth, FrameHeight);
  return bytes > 0 && static_cast<std::int64_t>(RotatedFrame.size()) == bytes;
}

void TFrameThread::BuildFrameBitmap() {
  if (!HasFrame()) return;
  QImage bitmap(FrameWidth, FrameHeight, QImage::Format_RGB32);
  if (bitmap.isNull()) return;
  const std::uint8_t* picture = RotatedFrame.data();
  platform::FrameBytes mirrored;
  if (FrameMirrored) {
    platform::SizeFrameBuffer(mirrored, RotatedFrame.size());
    MirrorBgr24(RotatedFrame.data(), FrameWidth, FrameHeight, mirrored.data());
    picture = mirrored.data();
  }
  const std::size_t row = static_cast<std::size_t>(FrameWidth) * 3;
  for (int t = 0; t < FrameHeight; ++t) {
    const std::uint8_t* s = picture + (FrameHeight - 1 - t) * row;  // bottom-up source
    Bgr24ToRgb32(s, reinterpret_cast<std::uint32_t*>(bitmap.scanLine(t)), FrameWidth);
  }
  FrameBitmap = bitmap;
}

void TFrameThread::FreeFrameBitmap() {
  FrameBitmap = QImage();
  RotatedFrame.clear();
  RotatedFrame.shrink_to_fit();
}

void TFrameThread::ResetDecoder() { AvDecoder_Reset(Decoder.get()); }

bool TFrameThread::ProcessFrame() {
  if (Frozen.load() || Terminated()) return true;
  TMainView* view = GetMainView();
  if (!view || !RawFrame || RawFrameLength <= 0) return true;

  const int index = view->GetResolutionIndex();
  const int w = view->GetResolutionWidth(index);
  const int h = view->GetResolutionHeight(index);

  const std::uint8_t* picture = RawFrame;
  std::int64_t size = RawFrameLength;
  const bool decoded = IsJpegFrame(RawFrame, RawFrameLength);
  bool inSpare = false;
  if (decoded) {
    // A frame of the selected size in the camera's own layout is decoded
    // straight into the spare frame, which then becomes the kept frame. Every
    // other frame goes the long way, which alone judges it: it reports
    // another size, shows 4:2:2 however it is noted, and bears what libjpeg
    // only warns about (padding before the end marker); what it refuses is
    // dropped.
    AvFrameResult result = AvFrameResult::OtherSize;
    const std::int64_t bytes = Bgr24Bytes(w, h);
    if (bytes > 0 && static_cast<std::int64_t>(w) * h <= MaxCameraFramePixels) {
      platform::SizeFrameBuffer(SpareFrame, static_cast<std::size_t>(bytes));
      result = AvDecoder_DecodeFrame(Decoder.get(), RawFrame, RawFrameLength, w, h,
                                     SpareFrame.data());
    }
    if (result == AvFrameResult::Decoded) {
      picture = SpareFrame.data();
      size = bytes;
      inSpare = true;
    } else {
      if (!AvDecoder_Decode(Decoder.get(), RawFrame, RawFrameLength, w, h)) return true;
      picture = AvDecoder_GetBuffer(Decoder.get());
      if (!picture) return true;
      size = AvDecoder_GetBufferSize(Decoder.get());
    }
  }

  const std::int64_t expected = Bgr24Bytes(w, h);
  if (expected < 0 || size != expected) {
    if (decoded) ResetDecoder();
    bool report = false;
    if (!Mismatch.load()) {
      Mismatch.store(true);
      MismatchCount = 0;
      report = true;
    } else if (++MismatchCount > 5) {
      MismatchCount = 0;
      report = true;
    }
    if (!report) return true;
    {
      std::lock_guard lock(FrameLock);
      FreeFrameBitmap();
    }
    // Sent without the frame lock: the handler re-applies the resolution and
    // takes the lock itself.
    SendToMainWindow(WM_RESOLUTION_MISMATCH, static_cast<WPARAM>(index), 0);
    return false;
  }
  MismatchCount = 0;
  Mismatch.store(false);

  {
    std::lock_guard lock(FrameLock);
    // Upright, the frame is kept as it is, without a copy: a decoded one was
    // decoded into the spare frame, a raw one's buffer comes from the camera.
    bool kept = false;
    if (Rotation == 0 && inSpare) {
      RotatedFrame.swap(SpareFrame);
      kept = true;
    } else if (Rotation == 0 && !decoded) {
      kept = TakeOverRawFrame(RotatedFrame);
    }
    if (kept) {
      FrameWidth = w;
      FrameHeight = h;
    } else {
      RotateFrame(picture, w, h, Rotation);
    }
    const std::size_t pixels = static_cast<std::size_t>(FrameWidth) * FrameHeight;
    ApplyEffects(RotatedFrame.data(), pixels, view->IsNegative(), view->IsMono(),
                 view->IsTextMode());
    FrameMirrored = view->IsMirror();
    FrameBitmap = QImage();
  }

  if (FreezeAfterNext.exchange(false)) Frozen.store(true);
  if (PanelPreparer.joinable()) PanelPreparer.join();
  Present(true);
  return true;
}

QImage TFrameThread::GetFrameBitmap() {
  std::lock_guard lock(FrameLock);
  if (FrameBitmap.isNull()) BuildFrameBitmap();
  return FrameBitmap;
}

int TFrameThread::GetRotation() {
  std::lock_guard lock(FrameLock);
  return Rotation;
}

void TFrameThread::SetRotation(int r) {
  TMainView* view = GetMainView();
  if (!view || !view->IsCameraOpen()) return;
  std::lock_guard lock(FrameLock);
  if (r == Rotation) return;
  if (!RotatedFrame.empty()) {
    // The buffer holds the last frame at the old rotation. It is turned only
    // when it is a frame of the selected resolution; otherwise the next frame
    // (which will not match either) decides what is shown.
    const int index = view->GetResolutionIndex();
    const int w = view->GetResolutionWidth(index);
    const int h = view->GetResolutionHeight(index);
    const bool oldOdd = (Rotation % 2) != 0;
    const int bufW = oldOdd ? FrameHeight : FrameWidth;
    const int bufH = oldOdd ? FrameWidth : FrameHeight;
    const std::int64_t bytes = Bgr24Bytes(FrameWidth, FrameHeight);
    if (bytes > 0 && static_cast<std::int64_t>(RotatedFrame.size()) == bytes && bufW == w &&
        bufH == h) {
      const platform::FrameBytes copy = RotatedFrame;
      RotateBgr24(copy.data(), FrameWidth, FrameHeight, r - Rotation, RotatedFrame, FrameWidth,
                  FrameHeight);
      // Turned as the live frames are: the mirror still applies after the turn.
      FrameBitmap = QImage();
    }
  }
  Rotation = r;
}

// --- Composition -------------------------------------------------------------

void TFrameThread::SetTargetWindow(TVideoPanel* panel, int width, int height) {
  std::lock_guard lock(FrameLock);
  const bool resized = width != TargetWidth || height != TargetHeight;
  TargetWindow = panel;
  TargetWidth = width;
  TargetHeight = height;
  if (resized && Layer) Layer->SetDirty();
}

void TFrameThread::PrepareFirstFrame() {
  if (FirstFramePrepared) return;
  FirstFramePrepared = true;
  TMainView* view = GetMainView();
  if (!view) return;
  const int index = view->GetResolutionIndex();
  const int w = view->GetResolutionWidth(index), h = view->GetResolutionHeight(index);
  const std::int64_t bytes = Bgr24Bytes(w, h);
  TVideoPanel* panel = nullptr;
  int width = 0, height = 0;
  bool keptFrame = false;
  {
    std::lock_guard lock(FrameLock);
    panel = TargetWindow;
    width = TargetWidth;
    height = TargetHeight;
    // Only before any frame: FrameWidth then stays 0, so the buffer counts as
    // no frame until one is written into it.
    keptFrame = bytes > 0 && static_cast<std::int64_t>(w) * h <= MaxCameraFramePixels &&
                FrameWidth == 0 && RotatedFrame.empty();
  }
  // Both at once: fresh memory is slow to touch, and the camera's first
  // frame may already be on its way.
  if (panel) PanelPreparer = std::thread([panel, width, height] { panel->Prepare(width, height); });
  if (keptFrame) {
    platform::FrameBytes buffer(static_cast<std::size_t>(bytes));  // zeroed: touched
    std::lock_guard lock(FrameLock);
    if (FrameWidth == 0 && RotatedFrame.empty()) RotatedFrame.swap(buffer);
  }
}

void TFrameThread::SetViewRect(const TRect& rect) {
  std::lock_guard lock(FrameLock);
  ViewRect = rect;
}

void TFrameThread::SetPenLayer(CPen* layer) {
  std::lock_guard lock(FrameLock);
  Layer = layer;
  if (Layer) Layer->SetDirty();
}

void TFrameThread::SetPicture(TStillPicture* item) {
  std::lock_guard lock(FrameLock);
  StillPicture.store(item);
}

void TFrameThread::ClearPicture() {
  std::lock_guard lock(FrameLock);
  StillPicture.store(nullptr);
}

QImage* TFrameThread::GetPictureImage() {
  TStillPicture* item = StillPicture.load();
  return item ? &item->Image : nullptr;
}

void TFrameThread::RotatePicture() {
  std::lock_guard lock(FrameLock);
  TStillPicture* item = StillPicture.load();
  if (!item) return;
  item->Image = item->Image.transformed(QTransform().rotate(90));
  item->Turns = (item->Turns + 1) % 4;
  if (!item->Bitmap.isNull()) item->Bitmap = MakeBitmapOnBackground(item->Image);
}

TRect TFrameThread::CloseRectFor(const TRect& r) const {
  const int left = r.Left + r.Width() + Scaled(CloseIconGap);
  const int top = r.Top + r.Height() - ClosePicture.height();
  return TRect{left, top, left + ClosePicture.width(), top + ClosePicture.height()};
}

void TFrameThread::SetSpotlightRect(const TRect& rect) {
  std::lock_guard lock(FrameLock);
  SpotlightRect = rect;
  SpotlightCloseRect = CloseRectFor(rect);
}

void TFrameThread::SetScanRect(const TRect& rect) {
  std::lock_guard lock(FrameLock);
  ScanRect = rect;
  ScanCloseRect = CloseRectFor(rect);
}

TRect TFrameThread::GetSpotlightRect() {
  std::lock_guard lock(FrameLock);
  return SpotlightRect;
}

TRect TFrameThread::GetSpotlightCloseRect() {
  std::lock_guard lock(FrameLock);
  return SpotlightCloseRect;
}

TRect TFrameThread::GetScanCloseRect() {
  std::lock_guard lock(FrameLock);
  return ScanCloseRect;
}

void TFrameThread::SetSpotlight(bool on) {
  std::lock_guard lock(FrameLock);
  SpotlightOn.store(on);
  SpotlightCloseVisible.store(on);
}

void TFrameThread::SetSpotlightCloseVisible(bool visible) {
  std::lock_guard lock(FrameLock);
  SpotlightCloseVisible.store(visible);
}

void TFrameThread::SetScanOverlay(bool on) {
  std::lock_guard lock(FrameLock);
  ScanOverlayOn.store(on);
}

void TFrameThread::SyncClearOverlay() {
  if (TMainView* view = GetMainView()) view->ClearPaletteOverlay();
}

void TFrameThread::ServeRepaint() {
  RepaintRequest.store(false);
  const bool clearBefore = OverlayClearRequest.load();
  Present();
  // The palette is wiped only when no new stroke withdrew the request meanwhile.
  if (clearBefore && OverlayClearRequest.exchange(false)) {
    SynchronizeWithGui([this] { SyncClearOverlay(); });
  }
}

LRESULT TFrameThread::SendToMainWindow(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMainView* view = GetMainView();
  if (!view) return 0;
  WaitingOnGui++;
  const LRESULT result = SendMessage(view->MainWindowHandle(), msg, wParam, lParam);
  WaitingOnGui--;
  return result;
}

void TFrameThread::SynchronizeWithGui(const std::function<void()>& fn) {
  WaitingOnGui++;
  Synchronize(fn);
  WaitingOnGui--;
}

void TFrameThread::Present(bool newFrame) {
  std::lock_guard lock(FrameLock);
  if (!TargetWindow || !HasFrame()) return;
  TCompareGridView* grid = GetCompareGridView();
  bool onlyFrameChanged = false;
  TargetWindow->Compose(TargetWidth, TargetHeight, newFrame, [&](QImage& area) {
    const bool single = !grid || grid->IsMaximised();
    const bool still = StillPicture.load() != nullptr;
    // The background around the live frame is still in place when the last
    // composition was this thread's, with nothing else drawn and the frame in
    // the same place: then only the frame needs drawing.
    const bool marginsKept = single && !still && MarginsClean && MarginsPanel == TargetWindow &&
                             MarginsCompose + 1 == TargetWindow->ComposeCount() &&
                             MarginsSize == area.size() && MarginsRect == ViewRect;
    // The live frame goes straight into the area, before any painter works
    // on it; what lies around and over it is painted afterwards.
    if (single && !still) DrawFrame(area);
    QPainter p(&area);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (single) {
      // The picture covers the view rectangle: only the rest needs the background.
      const bool covered = !still || !StillPicture.load()->Bitmap.isNull();
      if (covered) {
        if (!marginsKept) {
          for (const QRect& band : QRegion(area.rect()).subtracted(QRegion(ToQRect(ViewRect))))
            p.fillRect(band, BackgroundColor);
        }
      } else {
        p.fillRect(area.rect(), BackgroundColor);
      }
      if (still) DrawPicture(p);
    } else {
      p.fillRect(area.rect(), BackgroundColor);
      DrawCompareGrid(p, *grid);
      const TSize screen = platform::CurrentScreenSize();
      p.setClipRect(0, 0, screen.cx > 0 ? screen.cx : area.width(),
                    screen.cy > 0 ? screen.cy : area.height());
    }
    // Whatever may lie over the margins leaves them to be filled next time.
    const bool layerShown = Layer && (Layer->IsDirty() || Layer->GetStrokeCount() > 0);
    DrawLayer(p, Layer);
    DrawGridIcon(p, grid);
    if (SpotlightOn.load())
      DrawSpotlight(p);
    else if (ScanOverlayOn.load())
      DrawScanOverlay(p);
    MarginsClean = single && !still && !layerShown && !(grid && grid->IsMaximised()) &&
                   !SpotlightOn.load() && !ScanOverlayOn.load();
    MarginsPanel = TargetWindow;
    MarginsCompose = TargetWindow->ComposeCount();
    MarginsSize = area.size();
    MarginsRect = ViewRect;
    onlyFrameChanged = marginsKept && MarginsClean;
  });
  if (onlyFrameChanged)
    TargetWindow->RequestRepaint(ToQRect(ViewRect));
  else
    TargetWindow->RequestRepaint();
}

void TFrameThread::DrawFrame(QImage& area) {
  const int viewW = ViewRect.Width(), viewH = ViewRect.Height();
  if (viewW <= 0 || viewH <= 0 || area.depth() != 32) return;
  const int x0 = std::max(ViewRect.Left, 0), x1 = std::min(ViewRect.Right, area.width());
  const int y0 = std::max(ViewRect.Top, 0), y1 = std::min(ViewRect.Bottom, area.height());
  if (x0 >= x1 || y0 >= y1) return;
  const int shownW = x1 - x0;
  // Every shown pixel takes the frame pixel under its centre (no smoothing).
  Columns.SetView(x0 - ViewRect.Left, shownW, viewW, FrameWidth, FrameMirrored);
  const std::size_t frameRow = static_cast<std::size_t>(FrameWidth) * 3;
  const auto frameRowAt = [&](int top) {  // rows are bottom-up
    return RotatedFrame.data() + static_cast<std::size_t>(FrameHeight - 1 - top) * frameRow;
  };
  const auto rowUnder = [&](int y) { return TColumnPicker::Nearest(y - ViewRect.Top, viewH, FrameHeight); };
  uchar* bits = area.bits();
  const qsizetype areaRow = area.bytesPerLine();
  int lastTop = -1;
  const std::uint32_t* lastLine = nullptr;
  int top = rowUnder(y0);
  for (int y = y0; y < y1; ++y) {
    auto* d = reinterpret_cast<std::uint32_t*>(bits + y * areaRow) + x0;
    const int next = y + 1 < y1 ? rowUnder(y + 1) : -1;
    if (top == lastTop) {
      // Enlarged: the line above took the same frame row.
      std::memcpy(d, lastLine, static_cast<std::size_t>(shownW) * 4);
    } else {
      // The frame row of the next line is fetched while this one is picked.
      Columns.PickRow(frameRowAt(top), d, next >= 0 && next != top ? frameRowAt(next) : nullptr);
      lastTop = top;
      lastLine = d;
    }
    top = next;
  }
}

void TFrameThread::DrawPicture(QPainter& p) {
  TStillPicture* item = StillPicture.load();
  if (!item || item->Bitmap.isNull()) return;
  p.drawImage(ToQRect(ViewRect), item->Bitmap);
}

void TFrameThread::DrawLayer(QPainter& p, CPen* layer) {
  if (!layer) return;
  const bool dirty = layer->IsDirty();
  if (!dirty && layer->GetStrokeCount() < 1) return;
  layer->Lock();
  if (dirty) {
    layer->ClearDirty();
    layer->Render();
  }
  if (const QImage* bitmap = layer->GetBitmap()) p.drawImage(0, 0, *bitmap);
  layer->Unlock();
}

void TFrameThread::DrawCompareGrid(QPainter& p, TCompareGridView& grid) {
  grid.Lock();
  const int count = grid.GetCellCount();
  for (int i = 0; i < count; ++i) {
    const QRect cell = ToQRect(grid.GetCellRect(i));
    p.setClipRect(cell);
    p.fillRect(cell, Qt::black);
    if (const QImage* picture = grid.GetCellPicture(i)) {
      p.drawImage(ToQRect(grid.GetCellImageRect(i)), *picture);
      DrawLayer(p, grid.GetCellLayer(i));
      if (i == grid.GetSelected()) {
        p.drawImage(cell, CompareFramePicture);
        p.drawImage(ToQRect(grid.GetMaxiButtonRect(i)), CompareMaxiPicture);
      }
    } else {
      p.drawImage(cell.left() + (cell.width() - WaitingPictureWidth) / 2,
                  cell.top() + (cell.height() - WaitingPictureHeight) / 2, WaitingPicture);
    }
    p.setClipping(false);
  }
  grid.Unlock();
}

void TFrameThread::DrawGridIcon(QPainter& p, TCompareGridView* grid) {
  if (!grid || !grid->IsMaximised()) return;
  p.drawImage(ToQRect(grid->GetGridIconRect()), CompareMiniPicture);
}

void TFrameThread::DrawSpotlight(QPainter& p) {
  const QRect area(0, 0, TargetWidth, TargetHeight);
  const QRect r = ToQRect(SpotlightRect);
  const QColor veil(0, 0, 0, SpotlightVeilAlpha);
  if (r.isEmpty()) {
    p.fillRect(area, veil);
  } else {
    // The veil everywhere but the spotlight, which is drawn opaque white with
    // a transparent hole inside a 5-pixel border.
    QRegion around = QRegion(area).subtracted(QRegion(r));
    for (const QRect& band : around) p.fillRect(band, veil);
    const QRect hole = r.adjusted(SpotlightBorder, SpotlightBorder, -SpotlightBorder, -SpotlightBorder);
    // A spotlight of 10 pixels or less across has no room for a hole.
    if (r.width() <= 2 * SpotlightBorder || r.height() <= 2 * SpotlightBorder) {
      p.fillRect(r, Qt::white);
    } else {
      for (const QRect& band : QRegion(r).subtracted(QRegion(hole))) p.fillRect(band, Qt::white);
    }
  }
  if (SpotlightOn.load() && SpotlightCloseVisible.load()) {
    const QImage& icon = SpotlightCloseHot.load() ? CloseHotPicture : ClosePicture;
    p.drawImage(SpotlightRect.Left + SpotlightRect.Width() + Scaled(CloseIconGap),
                SpotlightRect.Top + SpotlightRect.Height() - ClosePicture.height(), icon);
  }
}

void TFrameThread::DrawScanOverlay(QPainter& p) {
  if (ScanBackPicture.isNull())
    ScanBackPicture = LoadOverlay(ScanBackPath, ScanBackSize.width(), ScanBackSize.height());
  p.drawImage(0, 0, ScanBackPicture);
  if (ScanOverlayOn.load()) {
    const QImage& icon = ScanCloseHot.load() ? CloseHotPicture : ClosePicture;
    p.drawImage(ScanCloseRect.Left, ScanCloseRect.Top, icon);
  }
}
