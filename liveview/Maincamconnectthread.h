#pragma once
// MainCamConnectThread: finds and opens the main USB camera, tells the window
// that waits for it, starts the USB frame thread and parks itself; woken again
// when the camera is lost or has to be reopened.
#include <atomic>
#include <mutex>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

constexpr UINT WM_CAMERA_FOUND = WM_USER + 24;  // 1048; wParam = camera type

class MainCamConnectThread : public platform::TThread {
 public:
  // Every thread is made suspended; createSuspended false resumes it at once.
  explicit MainCamConnectThread(bool createSuspended = true);
  ~MainCamConnectThread() override;

  // The window WM_CAMERA_FOUND goes to: the splash, then the main window.
  void SetNotifyWindow(HWND window) { NotifyWindow.store(window); }

  // Asks the thread to park and waits, serving incoming sends, until it is
  // parked for any reason. Returns at once when the thread is blocked in its
  // own send to the window (it parks right after it). GUI thread.
  void RequestSuspend();

  // Resumes the thread when it is parked or on its way to park after an
  // open. Any thread.
  void ResumeIfParked();

 protected:
  void Execute() override;

 private:
  bool TryOpen();
  // Suspends the thread, counting the park and the wake that ends it.
  void Park();

  std::atomic<HWND> NotifyWindow{nullptr};
  std::atomic<bool> SuspendRequest{false};
  std::atomic<bool> Sending{false};  // blocked in the send of WM_CAMERA_FOUND
  // Parks begun and ended: a cleared request alone does not mean parked, as
  // the thread clears it just before it parks.
  std::atomic<int> ParksBegun{0};
  std::atomic<int> ParksEnded{0};
  std::mutex ParkLock;       // guards ParkPending
  bool ParkPending = false;  // opened, the frame thread resumed, not yet woken
};

// Set by the splash when it creates the thread, then kept by the main window.
extern std::atomic<MainCamConnectThread*> mainCamConnectThread;

// Resumes the connect thread when it is parked. Any thread.
void ResumeMainCamConnectThread();
