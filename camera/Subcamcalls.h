#pragma once
// The second-camera calls and the clock the second-camera threads run on. By
// default they are the USB camera API's SubCam_ functions and real sleeps;
// tests put a camera of their own and a clock they step behind them.
#include <cstdint>
#include <functional>

struct TSubCamCalls {
  std::function<bool()> Create;
  std::function<bool()> Open;
  std::function<bool()> Close;
  std::function<void()> Destroy;
  std::function<bool()> IsOpen;
  std::function<bool()> Resume;
  std::function<bool()> LoadResolutions;
  std::function<std::int32_t(std::int32_t)> GetResolutionWidth;
  std::function<std::int32_t(std::int32_t)> GetResolutionHeight;
  std::function<bool(std::int32_t)> SetResolution;
  // The slot of the frame taken, -1 when none; data and length describe it
  // until ReleaseFrame(slot).
  std::function<std::int32_t(std::uint8_t*& data, std::int32_t& length)> TakeFrame;
  std::function<void(std::int32_t)> ReleaseFrame;
  // Sleeps ms milliseconds on the calling worker thread.
  std::function<void(int)> SleepMs;
};

// The calls in use. Any thread.
const TSubCamCalls& SubCamCalls();
// Replaces them; only while no second-camera thread runs. GUI thread.
void SetSubCamCalls(const TSubCamCalls& calls);
// The USB camera API's SubCam_ functions and real sleeps.
TSubCamCalls DefaultSubCamCalls();
