#pragma once
// One camera as the backends present it: its controls, its extension units,
// its stream formats and a raw frame stream. The filter graph and the
// controls-only handle are built on it; camera code never sees it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/CaptureTypes.h"

namespace platform::capture {

// One offered stream format, in the order the driver lists them.
struct StreamFormat {
  Guid subtype{};  // MEDIASUBTYPE_MJPG or MEDIASUBTYPE_YUY2
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 30;
};

// Raw frame from the device: the bytes as the camera sent them (JPEG or
// YUYV rows top-down) with the format they were captured in. Called on the
// backend's streaming thread; the bytes are valid only during the call.
using RawFrameHandler =
    std::function<void(const uint8_t* data, size_t length, const StreamFormat& format)>;

// A video input as enumeration lists it.
struct DeviceInfo {
  std::string friendlyName;  // empty: the device has none
  bool hasFriendlyName = false;
  std::string devicePath;    // "usb#vid_xxxx&pid_yyyy&mi_nn#...", lower case for USB devices
  std::string location;      // backend address: /dev/videoN or the simulated camera's folder
};

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;

  // Controls. Any thread; calls on one device may run concurrently.
  // Get: 0 with the value and Flags_Auto/Flags_Manual, or a negative result
  // (E_PROP_ID_UNSUPPORTED when the camera lacks it, errno-style otherwise).
  virtual HRESULT GetControl(ControlId id, long& value, long& flags) = 0;
  // Set: 0, or a negative result. Flags_Auto switches the control to automatic
  // where the camera can; the value is then ignored by cameras that do.
  virtual HRESULT SetControl(ControlId id, long value, long flags) = 0;
  virtual HRESULT GetControlRange(ControlId id, ControlRange& range) = 0;

  // Extension units. Unit id, or -1 when the camera has no unit of that GUID.
  virtual int FindExtensionUnit(const Guid& unitGuid) = 0;
  // SET_CUR / GET_CUR of one selector. 0, or a negative errno-style code.
  virtual int XuSet(int unit, uint8_t selector, const uint8_t* data, size_t len) = 0;
  virtual int XuGet(int unit, uint8_t selector, uint8_t* data, size_t len) = 0;

  // Stream formats in driver order (MJPG and YUYV only).
  virtual std::vector<StreamFormat> Formats() = 0;
  // Starts delivering frames of `format` to `handler` on a streaming thread.
  // 0, or a negative result (HResultFromErrno(EBUSY) when another process
  // streams the camera). Not re-entrant; one stream at a time per device.
  virtual HRESULT StartStreaming(const StreamFormat& format, RawFrameHandler handler) = 0;
  // Stops the stream; when it returns, the handler is not running and will
  // not be called again. Idempotent. Not from the streaming thread.
  virtual void StopStreaming() = 0;
};

// Lists the video inputs of the active backend in a stable order (two calls
// with the same cameras give the same order). The simulated backend is active
// when ORBIVUE_SIMCAM_DIR is set. Returns false when nothing can be listed at
// all (no video device folder); an empty list is then also given.
bool EnumerateVideoInputs(std::vector<DeviceInfo>& out);

// Opens the device of one listed input for controls and streaming. Null when
// it is gone or cannot be opened. Opening does not take the camera from a
// process that streams it; only StartStreaming can fail for that.
std::unique_ptr<CaptureDevice> OpenCaptureDevice(const DeviceInfo& info);

}  // namespace platform::capture
