/*
 * Constant replies that read no argument: the device list and free calls return 0, the others
 * kNoDevice, and the list buffer is never written.
 */
#include "camera/sphcam/Sphcam.h"

namespace {
constexpr int32_t kNoDevice = -1;
}

extern "C" {

int32_t SPHCam_Init() { return kNoDevice; }
int32_t SPHCam_GetDeviceList(void*, int32_t) { return 0; }
int32_t SPHCam_OpenDevice(int32_t) { return kNoDevice; }
int32_t SPHCam_DeviceIOCtrl(int32_t, int32_t, void*, int32_t, void*, int32_t) { return kNoDevice; }
int32_t SPHCam_GetLastErr() { return kNoDevice; }
int32_t SPHCam_CloseDevice(int32_t) { return kNoDevice; }
int32_t SPHCam_Free() { return 0; }

}  // extern "C"
