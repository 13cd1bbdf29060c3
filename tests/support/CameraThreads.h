#pragma once
// The three USB camera threads a test runs, ended in the order that keeps
// them off each other and off the camera calls the test replaced.
#include <memory>

#include "liveview/Maincamconnectthread.h"
#include "camera/Usbkeythread.h"
#include "liveview/Usbmaincamframethread.h"

struct CameraThreads {
  std::unique_ptr<UsbKeyThread> key;
  std::unique_ptr<UsbMainCamFrameThread> frame;
  std::unique_ptr<MainCamConnectThread> connect;

  // Stops all three (each may wake the other), then clears the globals the
  // threads publish themselves in, then frees them.
  void StopAll() {
    key.reset();
    if (frame) frame->Stop();
    if (connect) connect->Stop();
    usbMainCamFrameThread = nullptr;
    mainCamConnectThread = nullptr;
    frame.reset();
    connect.reset();
  }
};
