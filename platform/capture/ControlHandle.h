#pragma once
// A camera opened for its controls only: picture properties and extension
// units, no stream. It never takes the camera from a process that streams
// it, so the companion and the flash library can use a camera while the
// presenter shows it. Any thread; calls may run concurrently.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/capture/CaptureDevice.h"

namespace platform::capture {

class ControlHandle {
 public:
  // Opens one listed video input. Null when it is gone or cannot be opened.
  static std::unique_ptr<ControlHandle> Open(const DeviceInfo& info);
  // Opens the listed input whose device path equals `devicePath` (case
  // insensitive). Null when none does.
  static std::unique_ptr<ControlHandle> OpenByPath(const std::string& devicePath);

  // Unit id of the extension unit with this GUID, or -1.
  int FindExtensionUnit(const Guid& unitGuid);
  // SET_CUR of one selector of a unit. 0, or a negative errno-style code.
  int XuSet(int unit, uint8_t selector, const uint8_t* data, size_t len);
  // GET_CUR of one selector into data. 0, or a negative errno-style code.
  int XuGet(int unit, uint8_t selector, uint8_t* data, size_t len);

  // VideoProcAmp properties (Brightness 0, Contrast 1, Saturation 3,
  // BacklightCompensation 8). 0, or a negative result
  // (E_PROP_ID_UNSUPPORTED for other numbers or a camera without it).
  HRESULT GetVideoProcAmp(long property, long& value, long& flags);
  HRESULT SetVideoProcAmp(long property, long value, long flags);
  HRESULT GetVideoProcAmpRange(long property, ControlRange& range);
  // CameraControl properties (Exposure 4 in log2 seconds, Focus 6). Same results.
  HRESULT GetCameraControl(long property, long& value, long& flags);
  HRESULT SetCameraControl(long property, long value, long flags);
  HRESULT GetCameraControlRange(long property, ControlRange& range);

  const DeviceInfo& Info() const { return info_; }

 private:
  ControlHandle(DeviceInfo info, std::unique_ptr<CaptureDevice> device)
      : info_(std::move(info)), device_(std::move(device)) {}

  DeviceInfo info_;
  std::unique_ptr<CaptureDevice> device_;  // never streamed through this handle
};

}  // namespace platform::capture
