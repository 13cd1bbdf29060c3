/*
 * Plays a camera from its folder: the description is read once at opening, while the live state is
 * read from disk again whenever a call needs it, so a change or an unplug made by another process
 * shows at the next call. Streaming runs on one thread per device, which sends the same prepared
 * picture at the format's pace until it is told to stop or finds the camera unplugged. The
 * stream.lock descriptor is held from StartStreaming to StopStreaming.
 */
#include "platform/capture/SimDevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/capture/SimCamStore.h"
#include "platform/capture/SimChip.h"
#include "platform/capture/TestCard.h"

namespace platform::capture {

namespace {

// Unplug is noticed by a streaming camera within this many frames.
constexpr int kPlugCheckFrames = 5;

class SimDevice final : public CaptureDevice {
 public:
  SimDevice(std::string dir, sim::SimCameraDesc desc) : dir_(std::move(dir)), desc_(std::move(desc)) {}
  // The streaming thread uses this object's members, so it must be joined before they are
  // destroyed.
  ~SimDevice() override { StopStreaming(); }

  HRESULT GetControl(ControlId id, long& value, long& flags) override {
    if (!Find(id)) return E_PROP_ID_UNSUPPORTED;
    sim::SimCameraState s;
    if (!ReadSimState(dir_, s) || !s.plugged) return HResultFromErrno(ENODEV);
    value = s.values[static_cast<int>(id)];
    flags = s.flags[static_cast<int>(id)];
    return S_OK;
  }

  // Checks the request against the range first, then writes under the state lock. For a focus
  // range of 0 to 1023, a manual 5000 is refused, while an automatic 5000 switches the mode and
  // keeps the stored value.
  HRESULT SetControl(ControlId id, long value, long flags) override {
    const sim::SimControl* c = Find(id);
    if (!c) return E_PROP_ID_UNSUPPORTED;
    bool wantAuto = flags & Flags_Auto;
    bool inRange = value >= c->range.min && value <= c->range.max;
    if (wantAuto && !(c->range.capsFlags & Flags_Auto)) return E_INVALIDARG;
    // An automatic control takes a value within range as its starting point
    // and ignores any other.
    if (!wantAuto && !inRange) return E_INVALIDARG;
    // UpdateSimState succeeds even when the function below declines to change anything, so the
    // unplugged case needs its own flag. Testing it inside the function puts the test and the
    // write under one lock.
    bool plugged = true;
    bool ok = sim::UpdateSimState(dir_, [&](sim::SimCameraState& s) {
      plugged = s.plugged;
      if (!plugged) return;
      int i = static_cast<int>(id);
      if (inRange) s.values[i] = value;
      s.flags[i] = wantAuto ? Flags_Auto : Flags_Manual;
    });
    if (!ok || !plugged) return HResultFromErrno(ENODEV);
    return S_OK;
  }

  HRESULT GetControlRange(ControlId id, ControlRange& range) override {
    const sim::SimControl* c = Find(id);
    if (!c) return E_PROP_ID_UNSUPPORTED;
    if (!Plugged()) return HResultFromErrno(ENODEV);
    range = c->range;
    return S_OK;
  }

  int FindExtensionUnit(const Guid& unitGuid) override {
    return unitGuid == SimChipUnitGuid && desc_.xuUnit >= 0 ? desc_.xuUnit : -1;
  }

  int XuSet(int unit, uint8_t selector, const uint8_t* data, size_t len) override {
    // The test for a negative unit matters: a camera without the unit has xuUnit -1, which would
    // match the -1 that FindExtensionUnit returned.
    if (desc_.xuUnit < 0 || unit != desc_.xuUnit) return -ENOENT;
    if (!Plugged()) return -ENODEV;
    return SimChipXuSet(dir_, selector, data, len);
  }

  int XuGet(int unit, uint8_t selector, uint8_t* data, size_t len) override {
    if (desc_.xuUnit < 0 || unit != desc_.xuUnit) return -ENOENT;
    if (!Plugged()) return -ENODEV;
    return SimChipXuGet(dir_, selector, data, len);
  }

  std::vector<StreamFormat> Formats() override { return desc_.formats; }

  HRESULT StartStreaming(const StreamFormat& format, RawFrameHandler handler) override {
    // Must come first: it frees this device's own stream lock, which would otherwise make the
    // flock below fail, and joins the old thread before thread_ is assigned again.
    StopStreaming();
    // The rate is not compared; the caller's fps sets the pace in Loop.
    bool offered = false;
    for (const auto& f : desc_.formats)
      if (f.subtype == format.subtype && f.width == format.width && f.height == format.height)
        offered = true;
    if (!offered) return E_INVALIDARG;
    if (!Plugged()) return HResultFromErrno(ENODEV);
    int fd = ::open((dir_ + "/stream.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return HResultFromErrno(errno);
    // Refuses at once instead of waiting. A second handle in the same process is refused too,
    // since it opens the file anew.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return HResultFromErrno(EBUSY);
    }
    streamLock_ = fd;
    auto frame = format.subtype == MEDIASUBTYPE_YUY2 ? TestCardYuyv(format.width, format.height)
                                                     : StoredTestCardMjpeg(dir_, format.width, format.height);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // StopStreaming left this true; the new thread would end before its first frame.
      stop_ = false;
    }
    thread_ = std::thread([this, format, frame, handler = std::move(handler)] {
      Loop(format, *frame, handler);
    });
    return S_OK;
  }

  // Returns once the last handler call is over, and does nothing harmful when no stream runs. A
  // handler must not call it, as the thread would join itself.
  void StopStreaming() override {
    {
      // Setting the flag under the mutex keeps the notification from falling between Loop's test
      // of stop_ and its wait.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Closed after the join, so no other handle can start while this one still sends. A stream
    // that ended by unplugging keeps the lock until this point.
    if (streamLock_ >= 0) {
      ::close(streamLock_);
      streamLock_ = -1;
    }
  }

 private:
  const sim::SimControl* Find(ControlId id) const {
    for (const auto& c : desc_.controls)
      if (c.id == id) return &c;
    return nullptr;
  }

  bool Plugged() const {
    sim::SimCameraState s;
    return ReadSimState(dir_, s) && s.plugged;
  }

  void Loop(StreamFormat format, const std::vector<uint8_t>& frame, const RawFrameHandler& handler) {
    using clock = std::chrono::steady_clock;
    // 30 fps gives 33333 microseconds; a rate of 0 or less counts as 1 fps.
    const auto period = std::chrono::microseconds(1000000 / std::max(1, format.fps));
    auto next = clock::now();
    for (int n = 0;; ++n) {
      {
        // The mutex is released before the handler runs, so StopStreaming can set the flag during
        // a slow call.
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
      }
      // Counts from the planned time, not from now, so the handler's own run time does not slow
      // the rate.
      next += period;
      // An unplugged camera sends nothing more, as a real one would.
      if (n % kPlugCheckFrames == 0 && !Plugged()) return;
      handler(frame.data(), frame.size(), format);
      if (clock::now() > next + period) next = clock::now();  // do not catch up after a stall
    }
  }

  const std::string dir_;
  // A copy from the time of opening; later edits of camera.txt do not reach an open device.
  const sim::SimCameraDesc desc_;
  std::mutex mutex_;  // guards stop_
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
  int streamLock_ = -1;  // fd holding the camera's stream flock while streaming
};

}  // namespace

bool EnumerateSimInputs(const std::string& root, std::vector<DeviceInfo>& out) {
  out.clear();
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return false;
  for (const auto& cam : sim::ListSimCameras(root)) {
    std::string dir = root + "/" + cam.id;
    sim::SimCameraState state;
    if (!ReadSimState(dir, state) || !state.plugged) continue;
    DeviceInfo info;
    info.hasFriendlyName = cam.hasFriendlyName;
    info.friendlyName = cam.friendlyName;
    info.devicePath = sim::SimDevicePath(cam);
    // OpenSimDevice finds the camera again through this folder.
    info.location = dir;
    out.push_back(std::move(info));
  }
  return true;
}

std::unique_ptr<CaptureDevice> OpenSimDevice(const DeviceInfo& info) {
  auto desc = sim::ReadSimCamera(info.location);
  if (!desc) return nullptr;
  sim::SimCameraState state;
  if (!ReadSimState(info.location, state) || !state.plugged) return nullptr;
  return std::make_unique<SimDevice>(info.location, std::move(*desc));
}

}  // namespace platform::capture
