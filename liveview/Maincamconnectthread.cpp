#include "liveview/Maincamconnectthread.h"

#include "camera/Usbcamcalls.h"
#include "liveview/Usbmaincamframethread.h"
#include "ui/Mainview.h"

std::atomic<MainCamConnectThread*> mainCamConnectThread{nullptr};

namespace {

constexpr int TickMs = 50;
// A try follows each of the first nine ticks, then every 20th tick.
constexpr int FastTries = 10;
constexpr int SlowTryTick = 30;
// Counts ticks over the whole program; never reset, not even on a resume.
std::int32_t tryCounter = 0;

}  // namespace

MainCamConnectThread::MainCamConnectThread(bool createSuspended) {
  if (!createSuspended) Resume();
}

MainCamConnectThread::~MainCamConnectThread() { Stop(); }

void MainCamConnectThread::RequestSuspend() {
  const int begun = ParksBegun.load();
  SuspendRequest.store(true);
  // The thread clears the request just before it parks, so a cleared request
  // does not yet mean parked. A park begun since the request that someone
  // else has already ended counts as well.
  WaitServing([this, begun] {
    return Suspended() || Finished() || Sending.load() ||
           (ParksBegun.load() != begun && ParksEnded.load() == ParksBegun.load());
  });
  // Parked (for whatever reason) since the request: it is fulfilled and must
  // not park the thread again after its next resume.
  if (!Sending.load()) SuspendRequest.store(false);
}

void MainCamConnectThread::Park() {
  ParksBegun++;
  Suspend();
  ParksEnded++;
  std::lock_guard lock(ParkLock);
  ParkPending = false;
}

void MainCamConnectThread::ResumeIfParked() {
  std::lock_guard lock(ParkLock);
  if (!ParkPending && !Suspended()) return;
  // On its way to park after an open: the resume is kept and the park
  // returns at once.
  ParkPending = false;
  Resume();
}

bool MainCamConnectThread::TryOpen() {
  const TMainCamCalls& cam = MainCamCalls();
  cam.Close();
  cam.StartupHook(0);
  if (!cam.OpenAndChoose()) return false;
  if (cam.IsOpen()) cam.Close();
  return cam.Open();
}

void MainCamConnectThread::Execute() {
  while (!Terminated()) {
    if (SuspendRequest.exchange(false)) {
      Park();
      if (Terminated()) break;
    }
    MainCamCalls().SleepMs(TickMs);
    if (Terminated()) break;
    ++tryCounter;
    if (tryCounter >= FastTries && tryCounter != SlowTryTick) continue;
    if (tryCounter == SlowTryTick) tryCounter = FastTries;
    if (!TryOpen()) continue;
    if (HWND window = NotifyWindow.load()) {
      Sending.store(true);
      SendMessage(window, WM_CAMERA_FOUND, ctUsb, 0);
      Sending.store(false);
    }
    {
      // The frame thread may serve a stop or lose the camera as soon as it
      // runs, and wake this thread before it has parked.
      std::lock_guard lock(ParkLock);
      ParkPending = true;
    }
    ResumeMainCamFrameThread();
    // This park also answers a suspend request made meanwhile.
    SuspendRequest.store(false);
    Park();
  }
}

void ResumeMainCamConnectThread() {
  MainCamConnectThread* t = mainCamConnectThread.load();
  if (t) t->ResumeIfParked();
}
