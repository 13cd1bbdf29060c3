// The cameras of this machine through the capture layer: its video inputs in
// enumeration order, each opened for its controls only (a camera the
// presenter streams stays usable).
#include <cerrno>

#include "flashlib/DeviceList.h"
#include "platform/capture/ControlHandle.h"
#include "platform/capture/VendorRegisters.h"

namespace flashlib {

namespace {

using platform::capture::ControlHandle;
using platform::capture::DeviceInfo;

// Owns one control handle and passes extension-unit transfers straight to it. Results follow the
// DeviceHandle callers' convention: 0 for a successful transfer, negative for a unit that was not
// found.
class CaptureDeviceHandle : public DeviceHandle {
 public:
  explicit CaptureDeviceHandle(std::unique_ptr<ControlHandle> handle) : handle_(std::move(handle)) {}

  int FindExtensionUnit(const std::string& guid) override {
    auto parsed = platform::capture::ParseGuid(guid);
    if (!parsed) return -EINVAL;
    int unit = handle_->FindExtensionUnit(*parsed);
    // Any negative result becomes -ENOENT, which keeps a missing unit apart from the -EINVAL of an
    // unreadable GUID.
    return unit >= 0 ? unit : -ENOENT;
  }
  int XuSet(int unit, uint8_t selector, const uint8_t* data, size_t len) override {
    return handle_->XuSet(unit, selector, data, len);
  }
  int XuGet(int unit, uint8_t selector, uint8_t* data, size_t len) override {
    return handle_->XuGet(unit, selector, data, len);
  }
  int PropertyGet(int set, int propertyId, uint8_t* block, size_t len) override {
    // Vendor registers are reached by the camera's device info, not through the open control
    // handle.
    return platform::capture::VendorRegisterGet(handle_->Info(), set, propertyId, block, len);
  }
  int PropertySet(int set, int propertyId, const uint8_t* block, size_t len) override {
    return platform::capture::VendorRegisterSet(handle_->Info(), set, propertyId, block, len);
  }

 private:
  std::unique_ptr<ControlHandle> handle_;
};

class CaptureDeviceList : public DeviceList {
 public:
  // Entries keep the order of the capture layer, because their position is the index that Open
  // takes. An error leaves the list empty.
  int Enumerate(std::vector<DeviceEntry>* devices) override {
    devices->clear();
    std::vector<DeviceInfo> infos;
    if (!platform::capture::EnumerateVideoInputs(infos)) return -ENODEV;
    for (const auto& info : infos) devices->push_back({info.friendlyName, info.devicePath});
    return 0;
  }

  // Enumerates again, so an index from an earlier Enumerate fits only while the set of cameras is
  // unchanged. An index past the new list gives null.
  std::unique_ptr<DeviceHandle> Open(size_t index) override {
    std::vector<DeviceInfo> infos;
    platform::capture::EnumerateVideoInputs(infos);
    if (index >= infos.size()) return nullptr;
    auto handle = ControlHandle::Open(infos[index]);
    if (!handle) return nullptr;
    return std::make_unique<CaptureDeviceHandle>(std::move(handle));
  }
};

}  // namespace

// The caller owns the list and sees only the interface.
std::unique_ptr<DeviceList> MakeSystemDeviceList() { return std::make_unique<CaptureDeviceList>(); }

}  // namespace flashlib
