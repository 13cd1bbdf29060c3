/*
 * Passes control calls to one opened CaptureDevice and starts no stream on it. Open or OpenByPath
 * makes the handle, which then owns the device. Picture and camera properties are first mapped
 * from their number to a ControlId, while extension-unit calls go to the device as given. There is
 * no lock here, so concurrent calls meet in the device itself.
 */
#include "platform/capture/ControlHandle.h"

#include <strings.h>

#include <vector>

namespace platform::capture {

std::unique_ptr<ControlHandle> ControlHandle::Open(const DeviceInfo& info) {
  auto device = OpenCaptureDevice(info);
  if (!device) return nullptr;
  return std::unique_ptr<ControlHandle>(new ControlHandle(info, std::move(device)));
}

// The first match decides: when that input is listed but cannot be opened, the result is null and
// later entries are not tried.
std::unique_ptr<ControlHandle> ControlHandle::OpenByPath(const std::string& devicePath) {
  std::vector<DeviceInfo> infos;
  EnumerateVideoInputs(infos);
  for (const auto& info : infos) {
    if (strcasecmp(info.devicePath.c_str(), devicePath.c_str()) == 0) return Open(info);
  }
  return nullptr;
}

int ControlHandle::FindExtensionUnit(const Guid& unitGuid) { return device_->FindExtensionUnit(unitGuid); }

int ControlHandle::XuSet(int unit, uint8_t selector, const uint8_t* data, size_t len) {
  return device_->XuSet(unit, selector, data, len);
}

int ControlHandle::XuGet(int unit, uint8_t selector, uint8_t* data, size_t len) {
  return device_->XuGet(unit, selector, data, len);
}

// A number the mapping does not know ends here without asking the device, leaving value and flags
// as the caller set them. The other property methods follow the same pattern.
HRESULT ControlHandle::GetVideoProcAmp(long property, long& value, long& flags) {
  auto id = ControlFromVideoProcAmp(property);
  return id ? device_->GetControl(*id, value, flags) : E_PROP_ID_UNSUPPORTED;
}

HRESULT ControlHandle::SetVideoProcAmp(long property, long value, long flags) {
  auto id = ControlFromVideoProcAmp(property);
  return id ? device_->SetControl(*id, value, flags) : E_PROP_ID_UNSUPPORTED;
}

HRESULT ControlHandle::GetVideoProcAmpRange(long property, ControlRange& range) {
  auto id = ControlFromVideoProcAmp(property);
  return id ? device_->GetControlRange(*id, range) : E_PROP_ID_UNSUPPORTED;
}

HRESULT ControlHandle::GetCameraControl(long property, long& value, long& flags) {
  auto id = ControlFromCameraControl(property);
  return id ? device_->GetControl(*id, value, flags) : E_PROP_ID_UNSUPPORTED;
}

HRESULT ControlHandle::SetCameraControl(long property, long value, long flags) {
  auto id = ControlFromCameraControl(property);
  return id ? device_->SetControl(*id, value, flags) : E_PROP_ID_UNSUPPORTED;
}

HRESULT ControlHandle::GetCameraControlRange(long property, ControlRange& range) {
  auto id = ControlFromCameraControl(property);
  return id ? device_->GetControlRange(*id, range) : E_PROP_ID_UNSUPPORTED;
}

}  // namespace platform::capture
