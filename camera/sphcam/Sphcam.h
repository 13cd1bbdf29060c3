#pragma once
// Entry points of the closed USB camera SDK's stand-in. The presenter
// imports them by name, so it does not start without the library, and never
// calls them. Every entry reports that no SDK device exists (-1).
#include <cstdint>

#define SPHCAM_EXPORT __attribute__((visibility("default")))

extern "C" {
SPHCAM_EXPORT int32_t SPHCam_Init();
SPHCAM_EXPORT int32_t SPHCam_GetDeviceList(void* list, int32_t capacity);
SPHCAM_EXPORT int32_t SPHCam_OpenDevice(int32_t index);
SPHCAM_EXPORT int32_t SPHCam_DeviceIOCtrl(int32_t device, int32_t code, void* in, int32_t inLength,
                                          void* out, int32_t outLength);
SPHCAM_EXPORT int32_t SPHCam_GetLastErr();
SPHCAM_EXPORT int32_t SPHCam_CloseDevice(int32_t device);
SPHCAM_EXPORT int32_t SPHCam_Free();
}
