/*
 * Binds the table of main-camera calls to the MainCam_ functions and a real sleep, and keeps the
 * one table that MainCamCalls hands out by reference and SetMainCamCalls overwrites without a
 * lock.
 */
#include "camera/Usbcamcalls.h"

#include <chrono>
#include <thread>

#include "camera/Usb_camera_api.h"

namespace {

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TMainCamCalls current = DefaultMainCamCalls();

}  // namespace

TMainCamCalls DefaultMainCamCalls() {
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
        // MainCam_TakeFrame wants a reference to a non-const pointer, so locals stand in between.
        // With the camera closed they keep their start values: the caller gets null, 0 and slot
        // -1.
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
      [](std::int32_t slot, platform::FrameBytes* buffer) {
        return buffer && MainCam_ExchangeFrame(slot, *buffer);
      },
  };
}

const TMainCamCalls& MainCamCalls() { return current; }

void SetMainCamCalls(const TMainCamCalls& calls) { current = calls; }
