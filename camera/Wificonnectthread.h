#pragma once
// WifiConnectThread: joins the camera hotspot, starts the camera session,
// tells the window that waits for it, wakes the Wi-Fi frame thread and parks
// itself; woken again when the Wi-Fi camera is lost.
#include <atomic>
#include <mutex>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

class WifiConnectThread : public platform::TThread {
 public:
  // Loads the [Wifi] settings. Every thread is made suspended;
  // createSuspended false resumes it at once.
  explicit WifiConnectThread(bool createSuspended = true);
  ~WifiConnectThread() override;

  // The window WM_CAMERA_FOUND goes to: the splash, then the main window.
  void SetNotifyWindow(HWND window) { NotifyWindow.store(window); }

  // Asks the thread to park and waits, serving incoming sends, until it is
  // parked. Returns at once when it is blocked in its own send. GUI thread.
  void RequestSuspend();

  // Resumes the thread when it is parked or on its way to park after a
  // found camera. Any thread.
  void ResumeIfParked();

  // n tries to start the session and see the camera answer; false when asked
  // to end or park meanwhile.
  bool CheckCamera(int tries);

 protected:
  void Execute() override;

 private:
  // Sleeps ms in short steps, returning early on a termination or suspend request.
  void Wait(int ms);
  bool Interrupted() const { return Terminated() || SuspendRequest.load(); }
  // The link watch: calls without scan until up, gone or out of calls.
  void Watch(int& code, bool& ok);
  void Found();
  void Park();

  std::atomic<HWND> NotifyWindow{nullptr};
  std::atomic<bool> SuspendRequest{false};
  std::atomic<bool> Sending{false};
  std::atomic<int> ParksBegun{0};
  std::atomic<int> ParksEnded{0};
  std::mutex ParkLock;       // guards ParkPending
  bool ParkPending = false;  // found, the frame thread resumed, not yet parked
};

extern std::atomic<WifiConnectThread*> wifiConnectThread;

// Resumes the connect thread when it is parked. Any thread.
void ResumeWifiConnectThread();
