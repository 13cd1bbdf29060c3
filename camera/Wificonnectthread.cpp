/*
 * Brings the Wi-Fi camera up and then sleeps until it is lost. Each pass of Execute first tries
 * the link as it stands through CheckCamera, then joins the hotspot with EnsureLink and Watch, and
 * checks the camera again. Success leads to Found, which informs the window, wakes the frame
 * thread and parks. Waits end early once Interrupted turns true, and the loop then either ends or
 * parks.
 */
#include "camera/Wificonnectthread.h"

#include "camera/Maincamconnectthread.h"
#include "camera/Wificamcalls.h"
#include "camera/Wififramethread.h"
#include "liveview/Mainview.h"

std::atomic<WifiConnectThread*> wifiConnectThread{nullptr};

namespace {
constexpr int WaitStepMs = 50;
constexpr int HotspotPolls = 5;
constexpr int WatchCalls = 10;
constexpr int WatchMaxTwos = 5;
constexpr int FirstCheckTries = 3;
constexpr int FoundCheckTries = 5;
}  // namespace

WifiConnectThread::WifiConnectThread(bool createSuspended) {
  WifiCamCalls().LoadWifiSettings();
  if (!createSuspended) Resume();
}

WifiConnectThread::~WifiConnectThread() { Stop(); }

void WifiConnectThread::Wait(int ms) {
  // The last step is cut to what remains: 120 ms sleeps 50, 50 and 20.
  for (int waited = 0; waited < ms && !Interrupted(); waited += WaitStepMs)
    WifiCamCalls().SleepMs(std::min(WaitStepMs, ms - waited));
}

void WifiConnectThread::RequestSuspend() {
  // Counted before the request is made, so a park that begins and ends before the waiter looks
  // still counts as served.
  const int begun = ParksBegun.load();
  SuspendRequest.store(true);
  WaitServing([this, begun] {
    return Suspended() || Finished() || Sending.load() ||
           (ParksBegun.load() != begun && ParksEnded.load() == ParksBegun.load());
  });
  // A request left standing would park the thread again right after its next resume. While the
  // thread is in its send the request stays, and Found clears it before parking.
  if (!Sending.load()) SuspendRequest.store(false);
}

void WifiConnectThread::Park() {
  ParksBegun++;
  Suspend();
  ParksEnded++;
  std::lock_guard lock(ParkLock);
  ParkPending = false;
}

void WifiConnectThread::ResumeIfParked() {
  std::lock_guard lock(ParkLock);
  if (!ParkPending && !Suspended()) return;
  ParkPending = false;
  Resume();
}

// After a start the camera is looked at twice, 500 and 1000 ms later. Success leaves the preview
// running for the frame thread; a silent camera has it stopped before the next try.
bool WifiConnectThread::CheckCamera(int tries) {
  const TWifiCamCalls& cam = WifiCamCalls();
  for (int i = 0; i < tries && !Interrupted(); ++i) {
    if (cam.GetLinkState() != 0 || !cam.StartPreview()) {
      Wait(1000);
      continue;
    }
    Wait(500);
    if (cam.IsDeviceConnected()) return !Interrupted();
    Wait(500);
    if (cam.IsDeviceConnected()) return !Interrupted();
    cam.StopPreview();
    Wait(500);
  }
  return false;
}

void WifiConnectThread::Watch(int& code, bool& ok) {
  const TWifiCamCalls& cam = WifiCamCalls();
  int twos = 0;
  for (int calls = 0;; ++calls) {
    if (Interrupted()) {
      // Code 1 keeps Execute from starting its second watch.
      code = 1;
      return;
    }
    if (code == 1) return;
    if (code == 2) {
      // The sixth 2 in a row gives up; a different code in between starts the count again.
      if (++twos > WatchMaxTwos) return;
    } else {
      twos = 0;
    }
    if (code == 0) {
      ok = true;
      return;
    }
    if (calls >= WatchCalls) return;
    Wait(1000);
    code = cam.EnsureLink(false);
  }
}

void WifiConnectThread::Found() {
  if (HWND window = NotifyWindow.load()) {
    Sending.store(true);
    SendMessage(window, WM_CAMERA_FOUND, ctWifi, 0);
    Sending.store(false);
  }
  {
    // The frame thread may lose the camera as soon as it runs and wake this
    // thread before it has parked.
    std::lock_guard lock(ParkLock);
    ParkPending = true;
  }
  ResumeWifiFrameThread();
  SuspendRequest.store(false);
  Park();
}

void WifiConnectThread::Execute() {
  const TWifiCamCalls& cam = WifiCamCalls();
  while (!Terminated()) {
    if (SuspendRequest.exchange(false)) {
      Park();
      continue;
    }
    cam.StopPreview();
    if (CheckCamera(FirstCheckTries)) {
      Found();
      continue;
    }
    if (Terminated()) break;
    bool ok = false;
    int code = cam.EnsureLink(true);
    if (code == 0) {
      ok = true;
    } else if (code != 1) {
      // Waiting for the hotspot to be listed.
      bool restart = false;
      for (int polls = 0; code == 2;) {
        if (Interrupted()) {
          restart = true;
          break;
        }
        Wait(1000);
        code = cam.EnsureLink(false);
        // The fifth poll starts a new pass whatever it returned; after a 0, that pass finds the
        // link through its opening CheckCamera.
        if (++polls == HotspotPolls || code == 1) {
          restart = true;
          break;
        }
      }
      if (restart) {
        Wait(1000);
        continue;
      }
      Watch(code, ok);
      if (code != 1 && code != 0) {
        Wait(1000);
        code = cam.EnsureLink(false);
        Watch(code, ok);
      }
    }
    if (Interrupted() || !ok) continue;
    if (!CheckCamera(FoundCheckTries)) continue;
    Found();
  }
}

void ResumeWifiConnectThread() {
  WifiConnectThread* t = wifiConnectThread.load();
  if (t) t->ResumeIfParked();
}
