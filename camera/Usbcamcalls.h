#pragma once
// The main-camera calls and the clock the USB camera threads run on. By
// default they are the USB camera API's MainCam_ functions and real sleeps;
// tests put a camera of their own and a clock that need not wait behind them.
#include <cstdint>

#include "platform/memory/FrameBuffer.h"

struct TMainCamCalls {
  bool (*OpenAndChoose)();
  bool (*Open)();
  bool (*Close)();
  bool (*IsOpen)();
  bool (*StartupHook)(std::int32_t);
  bool (*Pause)();
  bool (*ResumeAfterPause)();
  bool (*IsPaused)();
  // The slot of the frame taken, -1 when none; data and length describe it.
  std::int32_t (*TakeFrame)(const std::uint8_t** data, std::int32_t* length);
  void (*ReleaseFrame)(std::int32_t slot);
  std::int32_t (*GetKeyCode)();
  void (*SetKeyCode)(std::int32_t code);
  // Sleeps ms milliseconds on the calling worker thread.
  void (*SleepMs)(int ms);
  // Releases a taken frame by exchanging buffers: `buffer` receives the
  // frame and the camera keeps its old storage. False (or no function) leaves
  // the frame taken.
  bool (*ExchangeFrame)(std::int32_t slot, platform::FrameBytes* buffer) = nullptr;
};

// The calls in use. Any thread.
const TMainCamCalls& MainCamCalls();
// Replaces them; only while no USB camera thread runs.
void SetMainCamCalls(const TMainCamCalls& calls);
// The USB camera API's functions and real sleeps.
TMainCamCalls DefaultMainCamCalls();
