// A stand-in for the closed USB camera SDK the presenter is linked with.
// The presenter binds it at load time and never calls it; every entry point
// reports that no SDK device exists.
#include <cstdint>

namespace {
constexpr int32_t kNoDevice = -1;
}

extern "C" {

__attribute__((visibility("default"))) int32_t SPHCam_Init() { return kNoDevice; }
__attribute__((visibility("default"))) int32_t SPHCam_GetDeviceList(void*, int32_t) { return 0; }
__attribute__((visibility("default"))) int32_t SPHCam_OpenDevice(int32_t) { return kNoDevice; }
__attribute__((visibility("default"))) int32_t SPHCam_DeviceIOCtrl(int32_t, int32_t, void*, int32_t, void*, int32_t) {
  return kNoDevice;
}
__attribute__((visibility("default"))) int32_t SPHCam_GetLastErr() { return kNoDevice; }
__attribute__((visibility("default"))) int32_t SPHCam_CloseDevice(int32_t) { return kNoDevice; }
__attribute__((visibility("default"))) int32_t SPHCam_Free() { return 0; }

}  // extern "C"
