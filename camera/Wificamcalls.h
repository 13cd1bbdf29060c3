#pragma once
// The Wi-Fi camera calls and the clock the Wi-Fi camera threads run on. By
// default they are the Wi-Fi camera API's functions and real sleeps; tests
// put a camera, a link and a clock of their own behind them.
#include <cstdint>

struct TWifiCamCalls {
  bool (*StartPreview)();
  bool (*StopPreview)();
  bool (*IsDeviceConnected)();
  int (*EnsureLink)(bool scan);
  int (*GetLinkState)();
  // Fetches one frame into a buffer of WifiFrameBufferBytes.
  bool (*GetFrame)(std::uint8_t* buffer, int& length);
  int (*GetKeyStatus)();
  // The USB main camera answers (a Wi-Fi camera is not lost meanwhile).
  bool (*MainCamIsResponsive)();
  void (*LoadWifiSettings)();
  // Sleeps ms milliseconds on the calling worker thread.
  void (*SleepMs)(int ms);
};

// The calls in use. Any thread.
const TWifiCamCalls& WifiCamCalls();
// Replaces them; only while no Wi-Fi camera thread runs.
void SetWifiCamCalls(const TWifiCamCalls& calls);
TWifiCamCalls DefaultWifiCamCalls();
