/*
 * Runs the hotspot scan loop and sends each pass's code to the window; the send blocks until the
 * receiver returns, so List is not refilled while it is being read.
 */
#include "camera/Wificamscanthread.h"

#include "camera/Wifi_camera_api.h"
#include "camera/Wificamcalls.h"

namespace {
constexpr int WaitStepMs = 50;
}

WifiCamScanThread::WifiCamScanThread(bool createSuspended, HWND window) : Window(window) {
  if (!createSuspended) Resume();
}

WifiCamScanThread::~WifiCamScanThread() { Stop(); }

void WifiCamScanThread::Execute() {
  while (!Terminated()) {
    const int code = Wlan_ListCameraSsids(&List, Scan);
    if (Window && !Terminated()) SendMessage(Window, WM_WIFI_SCAN_RESULT, code, 0);
    // Starts false, so passes run false, true, false.
    Scan = !Scan;
    // In short steps, so closing the assistant never waits a whole pass.
    for (int waited = 0; waited < PassMs && !Terminated(); waited += WaitStepMs)
      WifiCamCalls().SleepMs(WaitStepMs);
  }
}
