// The cameras of this machine. Until the capture layer lists them, there are none.
#include "flashlib/DeviceList.h"

namespace flashlib {

namespace {

class CaptureDeviceList : public DeviceList {
 public:
  int Enumerate(std::vector<DeviceEntry>* devices) override {
    devices->clear();
    return 0;
  }
  std::unique_ptr<DeviceHandle> Open(size_t) override { return nullptr; }
};

}  // namespace

std::unique_ptr<DeviceList> MakeSystemDeviceList() { return std::make_unique<CaptureDeviceList>(); }

}  // namespace flashlib
