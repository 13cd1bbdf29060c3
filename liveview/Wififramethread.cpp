/*
 * Runs the loop that takes WiFi camera frames from a queue thread this object owns and passes them
 * to the frame processing. Each turn serves a pause or repaint request first, then saves a pending
 * photo, shows a picture already held or peeks at one queued frame. A frame is popped only after
 * it was used or found too short. Empty or short turns count as misses while the camera does not
 * respond, and at LostAfterMisses the loop resumes the connect thread and suspends itself.
 */
#include "liveview/Wififramethread.h"

#include "imaging/Avframe.h"
#include "liveview/Usbmaincamframethread.h"
#include "camera/Wificamcalls.h"
#include "liveview/Wificonnectthread.h"
#include "ui/Mainview.h"

std::atomic<WifiFrameThread*> wifiFrameThread{nullptr};

namespace {
constexpr int PauseWaitStepMs = 100;
}

WifiFrameThread::WifiFrameThread(bool createSuspended)
    : QueueThread(std::make_unique<WifiFrameQueueThread>()) {
  wifiFrameQueueThread.store(QueueThread.get());
  if (!createSuspended) Resume();
}

WifiFrameThread::~WifiFrameThread() {
  Stop();
  WifiFrameQueueThread* q = QueueThread.get();
  // Clears the global only while it still points to this object's queue, so a queue published by
  // another object stays. This comes before the reset, or the global would point to a destroyed
  // thread.
  wifiFrameQueueThread.compare_exchange_strong(q, nullptr);
  QueueThread.reset();
}

void WifiFrameThread::Freeze() {
  QueueThread->SuspendAndClear();
  FreezeAfterNextFrame();
}

void WifiFrameThread::Unfreeze() {
  ResumeThreadIfSuspended(QueueThread.get());
  TFrameThread::Unfreeze();
}

void WifiFrameThread::ServePause() {
  std::lock_guard lock(PauseLock);
  if (!PauseRequest.load()) return;
  QueueThread->SuspendAndClear();
  PauseRequest.store(false);
  Paused.store(true);
}

void WifiFrameThread::ResumeFromPause() {
  // Only the loop can serve the request, so waiting ends when it is suspended, finished or held by
  // the GUI. The store under the lock then withdraws a request still unserved.
  while (PauseRequest.load() && !Suspended() && !Finished() && !IsWaitingOnGui()) {
    SleepServing(PauseWaitStepMs);
  }
  std::lock_guard lock(PauseLock);
  PauseRequest.store(false);
  ResumeThreadIfSuspended(QueueThread.get());
  Paused.store(false);
}

void WifiFrameThread::CountMiss() {
  if (WifiCamCalls().MainCamIsResponsive()) Misses = 0;
  else ++Misses;
}

void WifiFrameThread::DeclareLost() {
  Misses = 0;
  QueueThread->SuspendAndClear();
  ResumeWifiConnectThread();
  PauseRequest.store(false);
  Suspend();
}

void WifiFrameThread::Execute() {
  const TWifiCamCalls& cam = WifiCamCalls();
  WifiFrameQueueThread* queue = QueueThread.get();
  while (!Terminated()) {
    ServePause();
    cam.SleepMs(PollMs);
    if (RepaintRequest.load()) {
      ServeRepaint();
      continue;
    }
    TMainView* view = GetMainView();
    const bool wifiCurrent = !view || view->GetCameraType() == ctWifi;
    // A pending photo is written from the last processed frame before a new
    // frame is taken.
    if (wifiCurrent) SavePendingPhoto();
    if (!wifiCurrent) {
      // Idle while the USB frame thread runs.
      UsbMainCamFrameThread* usb = usbMainCamFrameThread.load();
      if (usb && !usb->Suspended()) continue;
    }
    if (HasPicture()) {
      Present();
      continue;
    }
    const bool paused = Paused.load();
    const bool frozen = Frozen.load();
    const std::uint8_t* data = nullptr;
    int length = 0;
    const bool got = !Terminated() && !paused && !frozen && queue->Peek(&data, &length);
    if (got) {
      RawFrame = data;
      RawFrameLength = length;
      if (length > MinFrameBytes) {
        Misses = 0;
        if (!wifiCurrent) {
          // Not popped: the next turn takes the middle of the backlog again.
          RawFrame = nullptr;
          RawFrameLength = 0;
          SendToMainWindow(WM_SWITCH_CAMERA, ctWifi, 0);
          continue;
        }
        // Read again because a freeze may have arrived since the snapshot above; the frame is then
        // dropped unprocessed.
        if (!Frozen.load()) {
          AvFrame_BeginFrame();
          ProcessFrame();
          AvFrame_EndFrame();
        }
      } else if (!paused && !frozen) {
        CountMiss();
      }
      // RawFrame borrows the peeked bytes, so it is cleared before Pop gives up the entry.
      RawFrame = nullptr;
      RawFrameLength = 0;
      queue->Pop();
    } else if (!paused && !frozen) {
      CountMiss();
      if (wifiCurrent) PrepareFirstFrame();
    }
    if (Misses >= LostAfterMisses) DeclareLost();
  }
}

void ResumeWifiFrameThread() {
  WifiFrameThread* t = wifiFrameThread.load();
  if (t && t->Suspended()) t->Resume();
  Synchronize([] {
    if (TMainView* view = GetMainView()) view->EnablePaletteToolBar();
  });
}
