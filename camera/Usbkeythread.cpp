/*
 * Polls the main camera's key code, turns a known code into a message to the visible main window,
 * and writes 0 back so the next poll does not act on it again.
 */
#include "camera/Usbkeythread.h"

#include "camera/Usbcamcalls.h"
#include "ui/Mainview.h"

std::atomic<UsbKeyThread*> usbKeyThread{nullptr};
std::atomic<bool> closePosted{false};

UsbKeyThread::UsbKeyThread(bool createSuspended) {
  if (!createSuspended) Resume();
}

UsbKeyThread::~UsbKeyThread() { Stop(); }

void UsbKeyThread::Act(std::int32_t code) {
  TMainView* view = GetMainView();
  const bool visible = view && view->IsMainWindowVisible();
  for (const TCameraKey& key : CameraKeys) {
    if (key.Code != code || !visible) continue;
    const HWND window = view->MainWindowHandle();
    if (!key.Posted) {
      SendMessage(window, key.Message, 0, 0);
    } else if (!closePosted.exchange(true)) {
      // exchange returns the old value, so one message is posted and further ones are held back
      // while closePosted stays true.
      PostMessage(window, key.Message, 0, 0);
    }
  }
  if (code == MinimizeRestoreKey) MainCamCalls().SleepMs(MinimizeRestorePauseMs);
}

void UsbKeyThread::Execute() {
  while (!Terminated()) {
    // The main window parks this thread while the Wi-Fi camera is active.
    ParkIfRequested();
    // Termination may be requested while the thread is parked.
    if (Terminated()) break;
    const TMainCamCalls& cam = MainCamCalls();
    const std::int32_t code = cam.GetKeyCode();
    Act(code);
    if (code != 0) cam.SetKeyCode(0);
    cam.SleepMs(PollMs);
  }
}
