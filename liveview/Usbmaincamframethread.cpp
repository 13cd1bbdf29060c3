#include "liveview/Usbmaincamframethread.h"

#include "imaging/Avframe.h"
#include "liveview/Maincamconnectthread.h"
#include "camera/Usbcamcalls.h"
#include "ui/Mainview.h"


std::atomic<UsbMainCamFrameThread*> usbMainCamFrameThread{nullptr};

namespace {
// The GUI waits for the loop's pause acknowledgement in steps of this length.
constexpr int PauseWaitStepMs = 100;
}  // namespace

UsbMainCamFrameThread::UsbMainCamFrameThread(bool createSuspended) {
  if (!createSuspended) Resume();
}

UsbMainCamFrameThread::~UsbMainCamFrameThread() { Stop(); }

void UsbMainCamFrameThread::ServePause() {
  std::lock_guard lock(PauseLock);
  if (!PauseRequest.load()) return;
  MainCamCalls().Pause();
  PauseRequest.store(false);
  Paused.store(true);
}

void UsbMainCamFrameThread::ResumeFromPause() {
  while (PauseRequest.load() && !Suspended() && !Finished() && !IsWaitingOnGui()) {
    SleepServing(PauseWaitStepMs);
  }
  std::lock_guard lock(PauseLock);
  PauseRequest.store(false);
  MainCamCalls().ResumeAfterPause();
  Paused.store(false);
}

void UsbMainCamFrameThread::DeclareLost() {
  ResetDecoder();
  SendToMainWindow(WM_CAMERA_LOST, 0, 0);
  SynchronizeWithGui([] {
    if (TMainView* view = GetMainView()) view->DisablePaletteToolBar();
  });
  Misses = 0;
  ResumeMainCamConnectThread();
  PauseRequest.store(false);
  Suspend();
}

bool UsbMainCamFrameThread::TakeOverRawFrame(platform::FrameBytes& kept) {
  const TMainCamCalls& cam = MainCamCalls();
  if (HeldSlot < 0 || !cam.ExchangeFrame || !cam.ExchangeFrame(HeldSlot, &kept)) return false;
  HeldSlot = -1;
  return true;
}

void UsbMainCamFrameThread::Execute() {
  const TMainCamCalls& cam = MainCamCalls();
  while (!Terminated()) {
    if (StopRequest.exchange(false)) {
      // The main window has the camera reopened: the connect thread closes
      // and opens it and resumes this thread afterwards.
      Misses = 0;
      ResumeMainCamConnectThread();
      PauseRequest.store(false);
      Suspend();
      if (Terminated()) break;
    }
    ServePause();
    cam.SleepMs(PollMs);

    if (RepaintRequest.load()) {
      ServeRepaint();
      continue;
    }
    TMainView* view = GetMainView();
    const bool usbCurrent = !view || view->GetCameraType() == ctUsb;
    // A pending photo is written from the last processed frame before a new
    // frame is taken.
    if (usbCurrent) SavePendingPhoto();
    if (HasPicture()) {
      Present();
      continue;
    }

    std::int32_t slot = -1;
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    // One reading per poll: an unfreeze in the middle of a poll must not count
    // a miss for a frame that was never asked for.
    const bool frozen = Frozen.load();
    if (!Terminated() && !frozen) slot = cam.TakeFrame(&data, &length);
    if (slot >= 0) {
      RawFrame = data;
      RawFrameLength = length;
      if (length > MinFrameBytes) {
        Misses = 0;
        if (!usbCurrent) {
          // The slot stays taken: the same frame is taken again next turn,
          // by then as the current camera.
          SendToMainWindow(WM_SWITCH_CAMERA, ctUsb, 0);
          continue;
        }
        if (!Frozen.load()) {
          HeldSlot = slot;
          AvFrame_BeginFrame();
          ProcessFrame();
          AvFrame_EndFrame();
          // Taken over by the kept frame: the slot is back with the camera.
          if (HeldSlot < 0) slot = -1;
          HeldSlot = -1;
        }
      } else if (!cam.IsPaused() && !frozen) {
        ++Misses;
      }
      RawFrame = nullptr;
      RawFrameLength = 0;
      if (slot >= 0 && !Terminated()) cam.ReleaseFrame(slot);
    } else if (!cam.IsPaused() && !frozen) {
      ++Misses;
      if (usbCurrent) PrepareFirstFrame();
    }
    if (Misses >= LostAfterMisses) DeclareLost();
  }
}

void ResumeMainCamFrameThread() {
  UsbMainCamFrameThread* t = usbMainCamFrameThread.load();
  if (t && t->Suspended()) t->Resume();
  Synchronize([] {
    if (TMainView* view = GetMainView()) view->EnablePaletteToolBar();
  });
}
