#include "camera/Usbcamcalls.h"

#include <chrono>
#include <thread>

#if __has_include("camera/Usb_camera_api.h")
#include "camera/Usb_camera_api.h"
#define USBCAMCALLS_HAS_API 1
#else
#define USBCAMCALLS_HAS_API 0
#endif

namespace {

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TMainCamCalls current = DefaultMainCamCalls();

}  // namespace

TMainCamCalls DefaultMainCamCalls() {
#if USBCAMCALLS_HAS_API
  return TMainCamCalls{
      [] { return MainCam_OpenAndChoose(); },
      [] { return MainCam_Open(); },
      [] { return MainCam_Close(); },
      [] { return MainCam_IsOpen(); },
      [](std::int32_t v) { return UsbCam_StartupHook(v); },
      [] { return MainCam_Pause(); },
      [] { return MainCam_ResumeAfterPause(); },
      [] { return MainCam_IsPaused(); },
      [](const std::uint8_t** data, std::int32_t* length) {
        std::uint8_t* frame = nullptr;
        std::int32_t len = 0;
        const std::int32_t slot = MainCam_TakeFrame(frame, len);
        *data = frame;
        *length = len;
        return slot;
      },
      [](std::int32_t slot) { MainCam_ReleaseFrame(slot); },
      [] { return MainCam_GetKeyCode(); },
      [](std::int32_t code) { MainCam_SetKeyCode(code); },
      RealSleep,
  };
#else
  // Without the USB camera API there is no camera: every call answers as a
  // closed camera does.
  return TMainCamCalls{
      [] { return false; },
      [] { return false; },
      [] { return true; },
      [] { return false; },
      [](std::int32_t) { return true; },
      [] { return false; },
      [] { return false; },
      [] { return false; },
      [](const std::uint8_t** data, std::int32_t* length) {
        *data = nullptr;
        *length = 0;
        return std::int32_t{-1};
      },
      [](std::int32_t) {},
      [] { return std::int32_t{0}; },
      [](std::int32_t) {},
      RealSleep,
  };
#endif
}

const TMainCamCalls& MainCamCalls() { return current; }

void SetMainCamCalls(const TMainCamCalls& calls) { current = calls; }
