#pragma once
// TFrameThread: the base of the USB and Wi-Fi frame threads. The derived
// classes own the polling loop (Execute) and hand each camera frame to
// ProcessFrame; everything that turns a frame into the picture on screen is
// here: decoding, the size check, rotation, effects, freezing, and the
// composition of the video area into the video panel (Present).
#include <QColor>
#include <QImage>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "documents/Jpeg2xxx.h"
#include "liveview/Columnpicker.h"
#include "liveview/Photowriterthread.h"

#include "platform/memory/FrameBuffer.h"
#include "platform/types/Types.h"
#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

class CPen;
class TVideoPanel;
struct AvDecoder;

// The video area's colour wherever no picture lies, and the fill colour of
// every picture made opaque for display.
inline const QColor BackgroundColor{46, 46, 46};

constexpr UINT WM_RESOLUTION_MISMATCH = WM_USER + 22;  // 1046
// A requested photo has been written (or has failed): wParam the request's
// kind, lParam a TPhotoResult* valid while the handler runs.
constexpr UINT WM_PHOTO_SAVED = WM_USER + 1;  // 1025

// Kinds of photo request: one for the photo strip, one answered by the
// shutter flash.
constexpr std::uint8_t PhotoForStrip = 1;
constexpr std::uint8_t PhotoWithFlash = 2;

// What became of a photo. Saved: File is the picture the strip shows (the
// ".jpg" for JPG and PDF, the ".bmp" or ".png" otherwise), native path.
// Otherwise FailedFile names the file that could not be written.
struct TPhotoResult {
  bool Saved = false;
  std::string File;
  std::string FailedFile;
};

// Writes the picture as a photo for `target` (a ".jpg" path, native) in the
// format under a free name (target's stem, or stem_1, stem_2 ... when taken;
// a PDF's ".jpg" and ".pdf" share one stem), each file whole or not at all.
// File is the ".jpg" of a PDF photo. Nothing is left behind on failure. Any
// thread.
TPhotoResult WritePhoto(const QImage& picture, const std::string& target, TPictureFormat format);

// A camera frame of this many bytes or fewer is no frame.
constexpr int MinFrameBytes = 10000;

// A picture shown instead of the live frames (a photo of the strip). Image is
// the picture itself; Bitmap the picture on BackgroundColor that is drawn,
// null while it is not shown. Turns counts the clockwise quarter turns made
// to Image, so a picture decoded again from its file can be turned alike.
struct TStillPicture {
  QImage Image;
  QImage Bitmap;
  int Turns = 0;
};

// Image drawn over BackgroundColor as an opaque picture.
QImage MakeBitmapOnBackground(const QImage& image);

class TFrameThread : public platform::TThread {
 public:
  TFrameThread();
  ~TFrameThread() override;

  // --- Frame processing (frame thread) -------------------------------------

  // Processes RawFrame/RawFrameLength. False only when it has just reported
  // WM_RESOLUTION_MISMATCH.
  bool ProcessFrame();

  static bool IsJpegFrame(const std::uint8_t* data, int length);

  // Turns a w x h bottom-up BGR24 picture (rows of exactly w x 3 bytes) by r
  // clockwise quarter turns into dst, which is resized to fit.
  static void RotateBgr24(const std::uint8_t* src, int w, int h, int r,
                          platform::FrameBytes& dst, int& outW, int& outH);
  // Negative, black-and-white and grey on `pixels` BGR pixels, in place.
  static void ApplyEffects(std::uint8_t* bgr, std::size_t pixels, bool negative, bool mono,
                           bool textMode);
  // Each row of src with its pixels in reverse order, into dst.
  static void MirrorBgr24(const std::uint8_t* src, int w, int h, std::uint8_t* dst);
  // n BGR24 pixels as opaque 32-bit pixels (0xFFRRGGBB).
  static void Bgr24ToRgb32(const std::uint8_t* src, std::uint32_t* dst, int n);

  // --- Requests and state (any thread) -------------------------------------

  void FreezeAfterNextFrame() { FreezeAfterNext.store(true); }
  void Unfreeze() {
    FreezeAfterNext.store(false);
    Frozen.store(false);
  }
  bool IsFrozen() const { return Frozen.load(); }
  // Queues a photo; every request is written in turn, each to its own file.
  // The kind (non-zero) is what GetPhotoRequest reports until it is taken.
  void RequestPhoto(std::uint8_t kind, const std::string& path, TPictureFormat format);
  // The kind of the next photo to take, 0 when none waits.
  std::uint8_t GetPhotoRequest() const { return PhotoRequest.load(); }
  // Takes the next photo request and hands the last processed frame for it
  // to the photo writer, which writes it and then sends WM_PHOTO_SAVED; the
  // frame thread goes on meanwhile. While the writer still holds the last
  // photo the request stays pending. Without a processed frame the request is
  // dropped: no file, no message. Frame thread, no lock held.
  void SavePendingPhoto();
  // The result behind a WM_PHOTO_SAVED lParam while a photo writer reports
  // it; null for any other value (a message with the same number from
  // elsewhere carries no result to read). The receiver's thread, inside the
  // handler.
  static const TPhotoResult* ReportedPhoto(LPARAM lParam);
  // A suspended thread gets no request.
  void RequestPause() { PauseRequest.store(!Suspended()); }
  // The processed frame as a picture (null before the first good frame and
  // after a size mismatch): made from the kept frame when first asked for
  // after a frame, then shared until the next. Taken under the frame lock.
  QImage GetFrameBitmap();
  bool HasSizeMismatch() const { return Mismatch.load(); }
  // Turns the live frames to r quarter turns; a frozen picture turns too.
  void SetRotation(int r);
  int GetRotation();
  void RequestRepaint() { RepaintRequest.store(true); }
  void RequestStop() { StopRequest.store(true); }
  void RequestOverlayClear() { OverlayClearRequest.store(true); }
  void CancelOverlayClear() { OverlayClearRequest.store(false); }
  // The frame lock, for GUI code that brackets multi-step view changes.
  void Lock() { FrameLock.lock(); }
  void Unlock() { FrameLock.unlock(); }
  // Drops the decoder's converted picture and scaler. Frame thread only.
  void ResetDecoder();

  // --- Composition (Present on either thread) ------------------------------

  // newFrame: the composition shows a frame the camera just sent.
  void Present(bool newFrame = false);
  void SetTargetWindow(TVideoPanel* panel, int width, int height);
  void SetViewRect(const TRect& rect);
  void SetPenLayer(CPen* layer);
  void SetPicture(TStillPicture* item);
  void ClearPicture();
  bool HasPicture() const { return StillPicture.load() != nullptr; }
  // The still picture's Image, null when none is shown. The caller keeps the
  // frame lock while it uses it.
  QImage* GetPictureImage();
  // Turns the shown still picture a quarter turn clockwise.
  void RotatePicture();
  void SetSpotlightRect(const TRect& rect);
  void SetScanRect(const TRect& rect);
  TRect GetSpotlightRect();
  TRect GetSpotlightCloseRect();
  TRect GetScanCloseRect();
  void SetSpotlight(bool on);
  void SetSpotlightCloseVisible(bool visible);
  bool IsSpotlight() const { return SpotlightOn.load(); }
  void SetScanOverlay(bool on);
  bool IsScanOverlay() const { return ScanOverlayOn.load(); }
  void SetSpotlightCloseHot(bool hot) {
    SpotlightCloseHot.store(hot);
    RepaintRequest.store(true);
  }
  void SetScanCloseHot(bool hot) {
    ScanCloseHot.store(hot);
    RepaintRequest.store(true);
  }
  bool IsSpotlightCloseHot() const { return SpotlightCloseHot.load(); }
  bool IsScanCloseHot() const { return ScanCloseHot.load(); }
  // Clears the palette's overlay; runs on the GUI thread through Synchronize.
  void SyncClearOverlay();

  // True while this thread is blocked in a send to the main window or in
  // Synchronize: a GUI-side wait for this thread's loop would never end.
  bool IsWaitingOnGui() const { return WaitingOnGui.load() > 0; }

 protected:
  // The repaint step of the derived loops: Present, then the palette's
  // overlay is cleared when its request survived the repaint.
  void ServeRepaint();
  // Frees the kept frame and its picture. Caller holds FrameLock.
  void FreeFrameBitmap();
  // While the camera has sent nothing yet: the kept frame of the selected
  // size and the panel's picture are made, and their memory touched, so the
  // first frame goes to the screen without paying for them. Once per thread;
  // frame thread only, no lock held.
  void PrepareFirstFrame();
  // Sends to the main window / runs fn on the GUI thread, noting meanwhile
  // that this thread waits for the GUI (see IsWaitingOnGui). Never called
  // with the frame lock held.
  LRESULT SendToMainWindow(UINT msg, WPARAM wParam, LPARAM lParam);
  void SynchronizeWithGui(const std::function<void()>& fn);

  // The frame the derived loop fetched; not owned. Frame thread only.
  const std::uint8_t* RawFrame = nullptr;
  int RawFrameLength = 0;
  // A loop whose camera can hand over the raw frame's buffer exchanges it
  // with `kept` here (the frame is then in `kept` and no longer the loop's to
  // release) and returns true; the kept frame is so taken without a copy.
  // False leaves both as they are. Frame thread, FrameLock held.
  virtual bool TakeOverRawFrame(platform::FrameBytes& kept) { return false; }

  std::atomic<bool> Frozen{false};
  std::atomic<std::uint8_t> PhotoRequest{0};
  std::atomic<bool> Paused{false};
  std::atomic<bool> PauseRequest{false};
  std::atomic<bool> FreezeAfterNext{false};
  std::atomic<bool> RepaintRequest{false};
  std::atomic<bool> StopRequest{false};
  std::atomic<bool> OverlayClearRequest{false};

 private:
  void RotateFrame(const std::uint8_t* src, int w, int h, int r);
  // True when RotatedFrame holds a whole FrameWidth x FrameHeight frame.
  bool HasFrame() const;
  // FrameBitmap made from the kept frame. Caller holds FrameLock.
  void BuildFrameBitmap();
  void LoadOverlayPictures();
  // Writes one photo and sends WM_PHOTO_SAVED for it. The photo writer's thread.
  static void WriteAndReportPhoto(const TPhotoRequest& request, QImage picture);
  // Writes the kept frame into the area where the view rectangle lies on it,
  // only the pixels that show. Caller holds FrameLock.
  void DrawFrame(QImage& area);
  void DrawPicture(class QPainter& p);
  void DrawLayer(class QPainter& p, CPen* layer);
  void DrawCompareGrid(class QPainter& p, class TCompareGridView& grid);
  void DrawGridIcon(class QPainter& p, class TCompareGridView* grid);
  void DrawSpotlight(class QPainter& p);
  void DrawScanOverlay(class QPainter& p);
  TRect CloseRectFor(const TRect& r) const;
  int Scaled(int value) const;

  // Guards the frame picture and the whole composition state below.
  std::recursive_mutex FrameLock;

  struct DecoderDeleter {
    void operator()(AvDecoder* d) const;
  };
  std::unique_ptr<AvDecoder, DecoderDeleter> Decoder;  // frame thread only
  // Where a JPEG frame is decoded; swapped with RotatedFrame when upright, so
  // it holds the frame before. Frame thread only.
  platform::FrameBytes SpareFrame;
  bool FirstFramePrepared = false;  // frame thread only
  // Makes the panel's picture beside this thread's own preparation; joined
  // before the first frame is composed. Frame thread only.
  std::thread PanelPreparer;

  // Guarded by FrameLock:
  // The last frame is kept as it was turned, with its effects; the mirror is
  // applied where it is shown. The picture of it is made only when asked for.
  platform::FrameBytes RotatedFrame;  // bottom-up BGR24 with the effects
  bool FrameMirrored = false;
  QImage FrameBitmap;                      // RGB32, top row first; null = not made
  TColumnPicker Columns;  // DrawFrame's columns, kept while the view stays
  int FrameWidth = 0;
  int FrameHeight = 0;
  int Rotation = 0;
  TRect ViewRect;
  TVideoPanel* TargetWindow = nullptr;  // borrowed: the main window's video panel
  int TargetWidth = 0;
  int TargetHeight = 0;
  CPen* Layer = nullptr;                // borrowed
  // What the last composition left around the live frame: MarginsClean when
  // it was only the background, filled for MarginsRect on a MarginsSize area
  // of MarginsPanel, whose compose count was then MarginsCompose.
  bool MarginsClean = false;
  const TVideoPanel* MarginsPanel = nullptr;
  std::uint64_t MarginsCompose = 0;
  QSize MarginsSize;
  TRect MarginsRect;
  TRect SpotlightRect, SpotlightCloseRect, ScanRect, ScanCloseRect;
  QImage ScanBackPicture, WaitingPicture, CompareFramePicture, CompareMaxiPicture,
      CompareMiniPicture, ClosePicture, CloseHotPicture;
  // ScanBackPicture is read from ScanBackPath on its first drawing, under FrameLock.
  std::string ScanBackPath;
  QSize ScanBackSize;

  std::atomic<TStillPicture*> StillPicture{nullptr};  // borrowed; written under FrameLock
  std::atomic<bool> SpotlightOn{false};
  std::atomic<bool> SpotlightCloseVisible{true};
  std::atomic<bool> ScanOverlayOn{false};
  std::atomic<bool> SpotlightCloseHot{false};
  std::atomic<bool> ScanCloseHot{false};
  std::atomic<bool> Mismatch{false};
  int MismatchCount = 0;  // frame thread only
  std::atomic<int> WaitingOnGui{0};

  std::mutex PhotoQueueLock;            // guards PhotoQueue; nothing is sent under it
  std::deque<TPhotoRequest> PhotoQueue;
  // Last member: it goes first, after this thread's loop has ended, and
  // writes the photo it still holds before it does.
  TPhotoWriterThread PhotoWriter{&TFrameThread::WriteAndReportPhoto};
};
