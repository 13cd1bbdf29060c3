#pragma once
// ScanThread: decodes QR and bar codes in the pixels of the scan box. The
// palette hands it one picture at a time (an in-memory 24-bit BMP made by
// MakeBmpFromBitmapRect) and resumes it; the thread scans the picture with
// zbar, announces a code with WM_QR_DECODED to the main window, pauses one
// second and suspends itself.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

// Sent to the main window when a code was decoded; the text is fetched with
// ScanThread::GetResultText.
constexpr UINT WM_QR_DECODED = WM_USER + 21;  // 1045

// File and info headers of the hand-over BMP.
inline constexpr int kBmpHeaderSize = 54;
// Pause after each scan: the next picture comes at least this much later.
inline constexpr int kScanPauseMs = 1000;

// A complete 24-bit BMP file of the rectangle of the picture: rows of
// width x 3 bytes (B, G, R) without padding, bottom line first. *pixelBytes
// gets the size of the pixel part; the file is kBmpHeaderSize + that long.
// Empty when the rectangle is empty or not inside the picture, or memory is
// short. Any thread.
std::vector<std::uint8_t> MakeBmpFromBitmapRect(const QImage& bitmap, const QRect& rect,
                                                int* pixelBytes);

// Grey plane of width x height BGR pixels, in the same row order:
// 0.299 R + 0.587 G + 0.114 B, truncated. The caller checks the size.
std::vector<std::uint8_t> GreyFromBgr(const std::uint8_t* pixels, int width, int height);

class ScanThread : public platform::TThread {
 public:
  // Replaces the one-second pause (tests); called on the scan thread.
  using Sleeper = std::function<void(int ms)>;

  // mainWindow: the window that gets WM_QR_DECODED. Created suspended.
  explicit ScanThread(HWND mainWindow, Sleeper sleeper = {});
  ~ScanThread() override;

  // Stores a copy of the BMP and the scan box whose size is the picture's.
  // Called by the palette while the thread is suspended. False when the
  // bytes are missing or memory is short.
  bool SetImage(const std::uint8_t* bmp, int length, const QRect& box);

  // The last decoded text (kept until the next code). Any thread.
  QString GetResultText() const;

 protected:
  void Execute() override;

 private:
  void ScanImage();
  void Pause(int ms);

  const HWND mainWindow_;
  const Sleeper sleeper_;

  mutable std::mutex imageLock_;    // guards Image and ScanRect
  std::vector<std::uint8_t> Image;  // the handed-over BMP; empty when none
  QRect ScanRect;

  mutable std::mutex resultLock_;  // guards ResultText
  QString ResultText;
};
