/*
 * Holds the one table of functions through which the second camera is reached, filled with the
 * real ones until replaced.
 */
#include "camera/Subcamcalls.h"

#include <chrono>
#include <thread>

#include "camera/Usb_camera_api.h"

namespace {

TSubCamCalls& Current() {
  // Built on first use; C++ runs this once even when several threads arrive together.
  static TSubCamCalls calls = DefaultSubCamCalls();
  return calls;
}

}  // namespace

TSubCamCalls DefaultSubCamCalls() {
  return TSubCamCalls{
      SubCam_Create,
      SubCam_Open,
      SubCam_Close,
      SubCam_Destroy,
      SubCam_IsOpen,
      SubCam_Resume,
      SubCam_LoadResolutions,
      SubCam_GetResolutionWidth,
      SubCam_GetResolutionHeight,
      SubCam_SetResolution,
      SubCam_TakeFrame,
      SubCam_ReleaseFrame,
      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
  };
}

const TSubCamCalls& SubCamCalls() { return Current(); }

void SetSubCamCalls(const TSubCamCalls& calls) { Current() = calls; }
