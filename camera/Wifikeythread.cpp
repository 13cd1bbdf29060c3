/*
 * Polls the camera's key state and passes it on as window messages until told to end. A state that
 * persists is sent again at each poll, and a slow handler delays the next poll because the send
 * waits for it.
 */
#include "camera/Wifikeythread.h"

#include "camera/Usbkeythread.h"
#include "ipc/Crossprogram.h"
#include "camera/Wificamcalls.h"
#include "liveview/Mainview.h"

std::atomic<WifiKeyThread*> wifiKeyThread{nullptr};

WifiKeyThread::WifiKeyThread(bool createSuspended) {
  if (!createSuspended) Resume();
}

WifiKeyThread::~WifiKeyThread() { Stop(); }

UINT WifiKeyThread::MessageOf(int state) {
  switch (state) {
    case 4: return WM_KEY_ZOOM_IN;
    case 3: return WM_KEY_ZOOM_OUT;
    case 1: return WM_KEY_PHOTO;
    default: return 0;
  }
}

void WifiKeyThread::Execute() {
  const TWifiCamCalls& cam = WifiCamCalls();
  while (!Terminated()) {
    // The main window parks this thread while the USB camera is active.
    ParkIfRequested();
    // The thread may have been woken from its park only to end.
    if (Terminated()) break;
    const UINT msg = MessageOf(cam.GetKeyStatus());
    TMainView* view = GetMainView();
    if (msg && view && view->IsMainWindowVisible()) SendMessage(view->MainWindowHandle(), msg, 0, 0);
    cam.SleepMs(PollMs);
  }
}
