#pragma once
// What the benchmarks that drive the frame thread by hand share: a camera
// frame with detail, and a frame thread fed one raw frame at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "liveview/Framethread.h"

// A w x h camera frame with detail (bottom-up BGR24): gradients and a fine
// grid, so encoders and blends work as hard as on a page under the camera.
inline std::vector<std::uint8_t> DetailedCameraFrame(int w, int h) {
  std::vector<std::uint8_t> f(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &f[(static_cast<std::size_t>(y) * w + x) * 3];
      const bool line = (x % 37) < 2 || (y % 29) < 2;
      p[0] = line ? 20 : static_cast<std::uint8_t>(x * 255 / w);
      p[1] = line ? 20 : static_cast<std::uint8_t>(y * 255 / h);
      p[2] = line ? 20 : static_cast<std::uint8_t>((x ^ y) & 0xff);
    }
  return f;
}

// The frame thread's processing without its loop: each Feed runs one raw
// frame through it on the calling thread.
class BenchFrameThread : public TFrameThread {
 public:
  ~BenchFrameThread() override { Stop(); }
  bool Feed(const std::uint8_t* data, int length) {
    RawFrame = data;
    RawFrameLength = length;
    const bool ok = ProcessFrame();
    RawFrame = nullptr;
    RawFrameLength = 0;
    return ok;
  }
  bool Feed(const std::vector<std::uint8_t>& frame) {
    return Feed(frame.data(), static_cast<int>(frame.size()));
  }
  // When set, the raw frame's buffer is taken over through it, as the USB
  // camera's loop has its frame slots do.
  std::function<bool(platform::FrameBytes&)> TakeOver;

 protected:
  void Execute() override {}
  bool TakeOverRawFrame(platform::FrameBytes& kept) override { return TakeOver && TakeOver(kept); }
};
