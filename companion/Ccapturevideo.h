#pragma once
// The companion's view of the USB document cameras: a controls-only handle on
// every matching camera, used for nothing but the key channel. It never
// streams, so it can watch a camera that the presenter shows.
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/ControlHandle.h"

namespace qixcom {

// The watcher holds no more cameras than this.
constexpr int kMaxWatchedCameras = 16;

// A video input whose device path (lower-cased) names a USB camera of one of
// the known makers.
bool IsWatchedCamera(const std::string& devicePath);

class CCaptureVideo {
 public:
  CCaptureVideo();
  virtual ~CCaptureVideo();
  CCaptureVideo(const CCaptureVideo&) = delete;
  CCaptureVideo& operator=(const CCaptureVideo&) = delete;

  // Binds every matching camera that answers for its brightness range, in
  // the order the system lists them, up to kMaxWatchedCameras. Returns how
  // many are held, or -1 when the cameras cannot be listed at all.
  int OpenAll();

  // True when the matching cameras now listed differ (in number or names)
  // from those held.
  bool DeviceListChanged();

  // The key channel of camera `index` into *code. False (no key) for an index
  // out of range, a camera without the channel, or a failed read.
  bool GetKeyCode(int index, long* code);
  // Sets the key channel of camera `index` when it differs from `value`.
  void SetKeyCode(int index, long value);

  int Count() const { return static_cast<int>(cameras_.size()); }

 private:
  // Matching cameras' names in list order, at most kMaxWatchedCameras. False
  // when the cameras cannot be listed.
  static bool MatchingNames(std::vector<std::string>* names);

  std::vector<std::unique_ptr<platform::capture::ControlHandle>> cameras_;
  std::vector<std::string> names_;  // friendly names, in the order of cameras_
};

}  // namespace qixcom
