#include "camera/Wifi_camera_api.h"

// The SDK lock arrives with the Wi-Fi camera session; start-up and shut-down
// already call these at their places.
void WifiCam_InitLock() {}
void WifiCam_DeleteLock() {}
