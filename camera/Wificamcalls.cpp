/*
 * Holds the table of function pointers through which the Wi-Fi threads reach the camera and the
 * clock, filled at start-up with the real calls.
 */
#include "camera/Wificamcalls.h"

#include <chrono>
#include <thread>

#include "camera/Usb_camera_api.h"
#include "camera/Wifi_camera_api.h"

namespace {

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TWifiCamCalls current = DefaultWifiCamCalls();

}  // namespace

TWifiCamCalls DefaultWifiCamCalls() {
  // Lambdas without captures convert to plain function pointers; they are matched to the struct's
  // members by position, so both orders must agree.
  return TWifiCamCalls{
      [] { return WifiCam_StartPreview(); },
      [] { return WifiCam_StopPreview(); },
      [] { return WifiCam_IsDeviceConnected(); },
      [](bool scan) { return WifiCam_EnsureLink(scan); },
      [] { return Wlan_GetLinkState(); },
      [](std::uint8_t* buffer, int& length) { return WifiCam_GetFrame(buffer, length); },
      [] { return WifiSdkCalls().GetKeyStatus(WifiCameraAddress); },
      [] { return MainCam_IsResponsive(); },
      [] { WifiCam_LoadWifiSettings(); },
      RealSleep,
  };
}

const TWifiCamCalls& WifiCamCalls() { return current; }

// Worker loops keep a reference to this one object and read it without a lock.
void SetWifiCamCalls(const TWifiCamCalls& calls) { current = calls; }
