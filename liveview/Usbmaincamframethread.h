#pragma once
// UsbMainCamFrameThread: polls the main USB camera's frame slots every 5 ms
// and hands frames to the frame processing; serves the pause, stop, repaint
// and photo requests; hands over to the Wi-Fi side when that camera type is
// current; declares the camera lost after 3000 counted empty polls.
#include <atomic>
#include <mutex>

#include "liveview/Framethread.h"
#include "platform/messages/Messages.h"

constexpr UINT WM_SWITCH_CAMERA = WM_USER + 25;  // 1049; wParam = camera type
constexpr UINT WM_CAMERA_LOST = WM_USER + 29;    // 1053

class UsbMainCamFrameThread : public TFrameThread {
 public:
  static constexpr int PollMs = 5;
  // Counted polls without a frame after which the camera is lost (15 s).
  static constexpr int LostAfterMisses = 3000;

  explicit UsbMainCamFrameThread(bool createSuspended = true);
  ~UsbMainCamFrameThread() override;

  // Waits, serving incoming sends, until the loop has paused the camera, then
  // resumes the stream and clears the pause state. A request the loop cannot
  // serve (the thread is parked, or blocked in a send to the GUI that is
  // waiting here) is withdrawn instead of waited for. GUI thread.
  void ResumeFromPause();

  bool IsPaused() const { return Paused.load(); }

 protected:
  void Execute() override;
  // Upright frames are kept by exchanging the kept frame's buffer for the
  // slot's, which hands the slot back at the same time.
  bool TakeOverRawFrame(platform::FrameBytes& kept) override;

 private:
  void ServePause();
  void DeclareLost();

  // Orders the loop's pause against ResumeFromPause, so a withdrawn request
  // never pauses the camera afterwards. No message is sent under it.
  std::mutex PauseLock;
  int Misses = 0;  // frame thread only
  // The slot of the frame being processed while it is still to be released;
  // frame thread only.
  std::int32_t HeldSlot = -1;
};

// Made suspended by the main window and kept for its life.
extern std::atomic<UsbMainCamFrameThread*> usbMainCamFrameThread;

// Resumes the frame thread when it is parked, then has the GUI thread enable
// the palette's tool bar. Called by the connect thread.
void ResumeMainCamFrameThread();
