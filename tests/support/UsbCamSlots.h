#pragma once
// Puts the two USB camera slots back as a test found them: both closed, the
// main camera in slot A.
#include "camera/Usb_camera_api.h"

inline void CloseUsbCameraSlots() {
  UsbCamA_Close();
  UsbCamB_Close();
  UsbCam_SetMainIsB(false);
}
